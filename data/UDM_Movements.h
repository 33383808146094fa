#pragma once
// Storage-in (StockStorage) and export-out (StockExport) of a project, the balance row of
// each item they keep in step (StockList, the stock overview), and transfers between
// projects (UDM_Transfers.cpp).
#include "UDM_Session.h"

#include <optional>

class TMovementData : public virtual TDbSession {
public:
    // ---- stock overview --------------------------------------------------------------
    // Fills the window's list with the project's balance rows, searched or whole.
    void Read_KCZL_Info(TQuery& list, const QString& projectNo, const TListSearch& search = {});
    QString Delete_KCZL_Info(const QString& projectNo, const QString& rowNo,
                             const QString& itemNo);
    // How many storage-in and export-out records the delete above removes; no value when the
    // read failed (its message shown).
    std::optional<int> Count_KCZL_Records(const QString& projectNo, const QString& itemNo);

    // ---- storage-in and export-out (UDM_Movements.cpp) --------------------------------
    // Each write changes the movement and the item's balance row of the project in one
    // transaction, returns "" or the failure's text and, saved, tells stockChanged.
    // The lists: the project's records of the kind, newest first, searched or whole.
    void Read_XMRK_Info(TQuery& list, const QString& projectNo, const TListSearch& search = {});
    QString Insert_XMRK(const QString& itemNo, const QString& quantity, const QString& date,
                        const QString& projectNo, const QString& remark);
    QString Update_XMRK(const QString& recordNo, const QString& itemNo,
                        const QString& newQuantity, const QString& date, const QString& remark);
    QString Delete_XMRK(const QString& recordNo);
    void Read_XMCK_Info(TQuery& list, const QString& projectNo, const TListSearch& search = {});
    QString Insert_XMCK(const QString& itemNo, const QString& quantity, const QString& date,
                        const QString& projectNo, const QString& remark);
    QString Update_XMCK(const QString& recordNo, const QString& itemNo,
                        const QString& newQuantity, const QString& date, const QString& remark);
    QString Delete_XMCK(const QString& recordNo);

    // One stored record with its item, as its editor shows it; recordNo "" when there is no
    // such record. No value when the read failed (its message shown).
    struct TMovementRecord {
        QString recordNo, itemNo, name, model, unit, quantity, date, remark, projectNo;
    };
    std::optional<TMovementRecord> Read_MovementRecord(bool storageIn, const QString& recordNo);
    // The editors choose an item by its number: the catalogue items of a name and model (in
    // number order) with their units. False when the read failed (its message shown).
    bool Read_ItemUnits(const QString& name, const QString& model, QStringList& units,
                        QStringList& itemNos);
    // The item's stock in the project as stored, "" without a balance row; no value when the
    // read failed (its message shown).
    std::optional<QString> Read_ItemStock(const QString& itemNo, const QString& projectNo);
    // Whether the project already has a storage-in of the item with the same quantity (by
    // value: "5" and "5.0" are the same) dated that day (UDM_SameReceipt.cpp); no value when
    // the read failed (its message shown).
    std::optional<bool> Has_SameStorage(const QString& itemNo, const QString& quantity,
                                        const QString& day, const QString& projectNo);

    // ---- transfers between projects (UDM_Transfers.cpp) ------------------------------
    // The two halves (an export-out here, a storage-in there) are linked: a change of quantity
    // or date, or a delete, of either half through Update_/Delete_XMRK/XMCK acts on both.
    struct TTransferPartner {
        QString recordNo;  // "" when the record is no half of a transfer
        QString projectNo; // the other half's project
    };
    // False when the read failed (its message shown).
    bool Read_TransferPartner(bool storageIn, const QString& recordNo, TTransferPartner& partner);
    // The projects material may go to: all but exceptProject, by contract number.
    bool Read_TransferTargets(const QString& exceptProject, QStringList& numbers,
                              QStringList& names);
    // In one transaction: an export-out from fromProject ("调拨至 <toProject>"), a storage-in
    // to toProject ("由 <fromProject> 调入") and their link. Error text.
    QString Insert_Transfer(const QString& itemNo, const QString& quantity, const QString& date,
                            const QString& fromProject, const QString& toProject);

protected:
    TMovementData() = default;
};
