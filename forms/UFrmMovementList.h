#pragma once
// What the storage-in and export-out lists share: the current project's records of one kind,
// newest first, searched by name or model, and Add, Edit and Delete through the kind's
// editor and data-module operations. The overview of the main window follows every delete.
#include "UDM.h"
#include "UFrmListBase.h"

#include <memory>
#include <optional>

class TFrmMovementEditor;

struct TMovementListSetup {
    QString objectName; // "FrmPrjStorage"
    QString word;       // "入库" / "出库"
    QString gridName;   // "DBGridEh_PrjStorage"
    QString table;      // "StockStorage"
    QString view;       // "V_StockStorage"
    QString key;        // "SSXH"
    QString quantity;   // "SSRKSL"
    QString date;       // "SSRKRQ"
    QString remark;     // "SSBZ"
    QString project;    // "SSHTBH"
    QString item;       // "SSJCKXH"
};

class TFrmMovementList : public TFrmListBase {
    Q_OBJECT
public:
    TFrmMovementList(QWidget* owner, const TMovementListSetup& setup, TQuery* query);

    void BtnAddClick() override;
    void BtnEditClick() override;
    void BtnDelClick() override;
    // "打印入库单" / "打印领料单": the highlighted record's day in the project on one sheet.
    void BtnPrintDocClick();

    QPushButton* BtnPrintDoc;

protected:
    QStringList printTitleLines() const override;
    QString wholeListFragment() const override;
    QString searchFragment(int kind, const QString& text) const override;

    virtual std::unique_ptr<TFrmMovementEditor> createEditor() = 0;
    virtual QString deleteRecord(const QString& recordNo, const QString& quantity) = 0;
    // Why the record must not be deleted ("" when it may); asked before the confirmation.
    virtual QString deleteRefusal(const QString& recordNo) {
        Q_UNUSED(recordNo);
        return QString();
    }
    // The record's field as the list's view has it.
    QString recordField(const QString& recordNo, const QString& field) const;

private:
    QString oneRecord(const QString& recordNo) const;
    std::optional<TDMProject::TTransferPartner> transferPartner(const QString& recordNo);
    bool askTransferPair(const QString& recordNo, const TDMProject::TTransferPartner& partner,
                         const QString& action);
    bool storageIn() const { return m_kind.table == QLatin1String("StockStorage"); }

    TMovementListSetup m_kind;
};
