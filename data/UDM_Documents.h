#pragma once
// Documents (单据): the lines of one delivery, issue or return written together, each line a
// storage-in or export-out row as every movement, and what the material cost: receipts at
// their price, issues and shortages at the moving weighted average of the item in the project
// (UDM_Costs.h). Documents, prices and costs live in added tables keyed by the movement's
// number (MaterialDocument, MovementCost); a movement entered in the movement editors belongs
// to no document.
#include "UDM_Session.h"

#include <optional>
#include <vector>

struct TDocumentLine {
    QString itemNo;
    QString quantity;
    QString unitPrice;     // receipts and 退货: "" = no price (a receipt counts at 0); others: ignored
    QString amount;        // out: the line's amount (receipts) or cost (issues), to the 分
    qint64 movementNo = 0; // out: SSXH (receipts, 退料) or SEXH (issues, 退货)
    // Returns: the movement the line gives back (an issue's SEXH for 退料, a receipt's SSXH for
    // 退货); 0 = the line of the same item in the document returnOf.
    qint64 returnsMovement = 0;
};

enum class TDocumentKind { Receipt /*入库 RK*/, Issue /*领料 LL*/, TeamReturn /*退料 TL*/, SupplierReturn /*退货 TH*/ };

struct TDocument {
    qint64 id = 0;
    TDocumentKind kind = TDocumentKind::Receipt;
    QString number; // out: "RK20261213-001", per project and day, never changes
    QString projectNo, date, supplier, deliveryNote, deliveredBy, team, takenBy, placeOfUse, remark;
    qint64 returnOf = 0; // returns: the document given back (a 领料单 or 入库单)
    std::vector<TDocumentLine> lines;
    QString printedAt; // out: when first printed, "" never
};

// The kind's letters in the number and in DJLX ("RK", "LL", "TL", "TH"), and its name ("入库单").
QString DocumentKindCode(TDocumentKind kind);
QString DocumentKindName(TDocumentKind kind);
// Whether the kind's lines are storage-in rows (receipts and 退料).
bool DocumentKindIsStorageIn(TDocumentKind kind);

class TDocumentData : public virtual TDbSession {
public:
    // One transaction: the movements through MovementWrites and its guards (a line that would
    // take the stock below zero refuses the whole document, naming it: "第N行：…"), the
    // document, each line's price and amount or cost, and the later issues of its items
    // re-costed. A document with an id replaces its lines (its number stays). Shows and logs a
    // failure and returns false; on success fills number, id, movement numbers and amounts and
    // tells stockChanged.
    bool Save_Document(TDocument& doc);
    // False when the read failed or there is no such document (its message shown).
    bool Read_Document(qint64 id, TDocument& out);
    // The document a movement is a line of, 0 for none (a movement of the movement editors).
    std::optional<qint64> Read_DocumentOf(bool storageIn, qint64 movementNo);
    // Records the first print (the number is fixed from then on anyway); later prints keep it.
    bool Mark_DocumentPrinted(qint64 id);
    // The moving average cost per unit of an item in a project after the movements of `date`
    // (for the editor's preview of an issue's cost); nullopt when it has no stock or the read
    // failed (its message shown).
    std::optional<TDecimal> Read_AverageCost(const QString& projectNo, const QString& itemNo,
                                             const QString& date);
    // A price added to or changed on a storage-in (a document's receipt or one of the movement
    // editors, "" removes it): re-costs the later issues of that item and project, in the same
    // transaction. Shows and logs a failure and returns false.
    bool Set_ReceiptPrice(qint64 storageNo, const QString& unitPrice);

protected:
    TDocumentData() = default;
};
