#pragma once
// What the storage-in and export-out lists share: the current project's records of one kind,
// newest first, searched by name or model, and Add, Edit and Delete through the kind's
// editor and data-module operations. The list follows the stock's changes by itself.
#include "UDM.h"
#include "UFrmListBase.h"

#include <memory>
#include <optional>

class TFrmMovementEditor;

struct TMovementListSetup {
    QString objectName; // "FrmPrjStorage"
    QString word;       // "入库" / "出库"
    QString gridName;   // "DBGridEh_PrjStorage"
    bool storageIn;
    // The grid's fields of the record.
    QString key;      // "SSXH"
    QString quantity; // "SSRKSL"
    QString date;     // "SSRKRQ"
    QString remark;   // "SSBZ"
};

class TFrmMovementList : public TFrmListBase {
    Q_OBJECT
public:
    TFrmMovementList(QWidget* owner, const TMovementListSetup& setup);

    void BtnAddClick() override;
    void BtnEditClick() override;
    void BtnDelClick() override;
    // "打印入库单" / "打印领料单": the highlighted record's day in the project on one sheet.
    void BtnPrintDocClick();

    QPushButton* BtnPrintDoc;

protected:
    QStringList printTitleLines() const override;
    void readList(const TListSearch& search) override;

    virtual std::unique_ptr<TFrmMovementEditor> createEditor() = 0;
    virtual QString deleteRecord(const QString& recordNo) = 0;
    // Why the record must not be deleted ("" when it may); asked before the confirmation.
    virtual QString deleteRefusal(const QString& recordNo) {
        Q_UNUSED(recordNo);
        return QString();
    }
    // The record as the list shows it, read in one statement; no value when the read failed
    // (its message shown).
    std::optional<TDMProject::TMovementRecord> record(const QString& recordNo) const;

private:
    std::optional<TDMProject::TTransferPartner> transferPartner(const QString& recordNo);
    bool askTransferPair(const QString& recordNo, const TDMProject::TTransferPartner& partner,
                         const QString& action);
    bool storageIn() const { return m_kind.storageIn; }

    TMovementListSetup m_kind;
};
