#pragma once
// Safety stock (库存预警): a minimum and an optional maximum per item and project, the list of
// the project's items outside them with their use of the last 30 days, and how many are below
// their minimum (the status bar's count after login).
#include "Decimal.h"
#include "UDM_Session.h"

#include <QDate>
#include <optional>
#include <unordered_map>

class TWarningData : public virtual TDbSession {
public:
    struct TStockLimit {
        TDecimal minimum;
        std::optional<TDecimal> maximum;
        // Where the stock stands against them: -1 below the minimum, 1 above the maximum.
        int compare(const TDecimal& stock) const {
            return stock < minimum ? -1 : (maximum && stock > *maximum ? 1 : 0);
        }
    };
    // The days of use the list's average covers, today included.
    static constexpr int kUseDays = 30;

    // Why the limits as typed cannot be kept ("" when they can): the minimum is a quantity or
    // 0, the maximum is empty or a quantity not below the minimum.
    static QString StockLimitProblem(const QString& minimum, const QString& maximum);
    // Gives the items of the project (their balance rows) the same limits, in one
    // transaction; tells stockChanged. Error text.
    QString Save_StockLimits(const QString& projectNo, const QStringList& itemNos,
                             const QString& minimum, const QString& maximum);
    QString Clear_StockLimits(const QString& projectNo, const QStringList& itemNos);
    // The limits of the project's items that have them, by item number, and how many of those
    // items are below their minimum (the status bar's count); no value when the read failed
    // (its message shown).
    std::optional<std::unordered_map<qint64, TStockLimit>>
    Read_StockLimits(const QString& projectNo, int* belowMinimum = nullptr);
    // The item's limits in the project; an empty inner value when it has none.
    std::optional<std::optional<TStockLimit>> Read_StockLimit(const QString& projectNo,
                                                              const QString& itemNo);
    // Fills the window's list with the project's items below their minimum (those first) or
    // above their maximum, searched or whole: item, stock, limits, shortfall or excess, last
    // storage-in, the average daily export-out of the kUseDays days up to today and the whole
    // days of stock left at that use ("" without use). False when the read failed (its
    // message shown).
    bool Read_StockWarnings(TQuery& list, const QString& projectNo, const TListSearch& search = {},
                            const QDate& today = QDate::currentDate());

protected:
    TWarningData() = default;
};
