#pragma once
// The reports: an item's ledger, the period summary of a project, and the day's documents
// (receipt and issue slips). Reads only.
#include "Decimal.h"
#include "UDM_Session.h"

#include <optional>
#include <vector>

class TReportData : public virtual TDbSession {
public:
    // Dates are "yyyy-MM-dd" texts, both ends of a range included; a stored date is compared
    // by its text, so one carrying a time still belongs to its day.
    struct TReportTotals {
        TDecimal opening, in, out, closing;
        TDecimal later; // ledger: what moved after the range (book stock = closing + later)
        int rows = 0;   // summary: items listed
        // summary: every row has the same unit (quantities of different units add to nothing)
        bool oneUnit = true;
        // What the material was worth: before the range, in and out within it, after it
        // (at the moving average, UDM_Costs.h).
        TDecimal openingAmount, inAmount, outAmount, closingAmount;
    };
    // Fills the window's list with the item's movements in the project within the range,
    // oldest first (storage-ins before export-outs of a day, then by record number), after a
    // first row "期初结存"; each row carries the running balance, and after the described
    // columns its amount in or out (RKJE, CKJE) and the running amount (JCJE). No value when
    // the read failed (its message shown).
    std::optional<TReportTotals> Read_ItemLedger(TQuery& list, const QString& projectNo,
                                                 const QString& itemNo, const QString& from,
                                                 const QString& to);
    // Fills the window's list with one row per item of the project that moved within the
    // range or has a non-zero opening balance, searched by name or model or whole; after the
    // described columns the amounts QCJE, BQRKJE, BQCKJE, QMJE. The totals are those of the
    // listed rows.
    std::optional<TReportTotals> Read_PeriodSummary(TQuery& list, const QString& projectNo,
                                                    const QString& from, const QString& to,
                                                    const TListSearch& search = {});
    // One line of a printed receipt or issue slip.
    struct TDocumentLine {
        qint64 recordNo = 0;
        QString name, model, unit, quantity, remark;
    };
    // Every storage-in (or export-out) of the project on the day of the given record, in
    // record order; the day is the record's. No value when the read failed.
    std::optional<std::vector<TDocumentLine>> Read_DayDocument(bool storageIn,
                                                               const QString& recordNo,
                                                               QString* day = nullptr);
    // "RK20241105-12": kind, day and the day's first record number; the same sheet printed
    // again gets the same number.
    static QString DocumentNumber(bool storageIn, const QString& day, qint64 firstRecordNo);

protected:
    TReportData() = default;
};
