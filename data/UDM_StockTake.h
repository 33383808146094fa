#pragma once
// The stock count (盘点; legacy names KCPD, PD, PDLS): the project's items in stock as the
// count lists them, the count in progress with its counted quantities, its post as
// adjustments, and the history of posted counts with their sheets (UDM_StockTakeSheet.cpp).
#include "UDM_Session.h"

#include <optional>
#include <vector>

class TStockCountData : public virtual TDbSession {
public:
    // Fills the count window's list with the project's items in stock, searched or whole.
    void Read_KCZLPD_Info(TQuery& list, const QString& projectNo, const TListSearch& search = {});
    // Whether the file has the tables of counts in progress (older files opened read-only by
    // an earlier version may not).
    bool CountTablesPresent();

    // A count in progress (at most one per project) keeps the counted quantities until it is
    // posted or discarded; the book quantity is always the stock as it stands.
    struct TStockTakeRow {
        QString itemNo, name, model, unit;
        QString book;    // the balance row's stock
        QString counted; // as typed; "" while not counted
    };
    struct TStockTake {
        QString countNo; // "" when no count is in progress
        QString date;    // the count's date, yyyy-MM-dd
        std::vector<TStockTakeRow> rows; // items in stock, and items counted, in list order
    };
    struct TStockTakeResult {
        QString date;
        int rows = 0, surplus = 0, shortage = 0; // counted, posted as storage-in / export-out
    };
    // No value when the read failed (its message shown).
    std::optional<TStockTake> Read_StockTake(const QString& projectNo);
    // The counted sheet kept with a posted count (a line of 盘点记录, PDLSXH): each counted
    // item as it was named, its book quantity before the post and its count, in counting
    // order (UDM_StockTakeSheet.cpp). Empty for counts posted before sheets were kept; no
    // value when the read failed (its message shown).
    std::optional<std::vector<TStockTakeRow>> Read_StockCountSheet(const QString& historyNo);
    // Keeps the counted quantity of an item ("" forgets it); the first one opens the count with
    // the date given, or joins the count another user opened meanwhile. countNo: the count the
    // caller shows ("" for none); a quantity for a count posted or discarded since is refused.
    // Error text.
    QString Save_StockTakeCount(const QString& projectNo, const QString& itemNo,
                                const QString& counted, const QString& date,
                                const QString& countNo = QString());
    QString Save_StockTakeDate(const QString& projectNo, const QString& date);
    QString Discard_StockTake(const QString& projectNo);
    // In one transaction: each surplus a storage-in, each shortage an export-out of the item,
    // dated the count's date with the remark "盘点调整（date）"; then the count is closed and
    // a line of it goes to the history. Error text.
    QString Post_StockTake(const QString& projectNo, TStockTakeResult* result = nullptr);
    // Fills the window's list with the project's posted counts, newest first.
    void Read_StockTakeHistory(TQuery& list, const QString& projectNo);
    // Why a counted quantity cannot be kept ("" when it can): the quantities of the editors,
    // and 0.
    static QString StockTakeCountProblem(const QString& text);

protected:
    TStockCountData() = default;

private:
    // Inside the post's transaction: the sheet before any adjustment, then its history line.
    void KeepCountSheet(const QString& countNo, const QString& projectNo);
    void AttachCountSheet(const QString& countNo, const QString& projectNo);
};
