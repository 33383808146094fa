#pragma once
// What the storage-in and export-out editors share: the item chosen by name, then model (the
// unit follows, or is chosen where several items share name and model), the quantity that
// takes only digits and points, the date, the remark, the checks of Save and Update in their
// fixed order and the re-reads after every write. The item is held by its number from the
// moment it is decided. The two editors add their own stock checks and what "continue
// adding" keeps.
#include "Decimal.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

struct TMovementEditorSetup {
    QString objectName;      // "FrmPrjStorageAU"
    QString designCaption;   // replaced by the opener
    QString word;            // "入库" / "出库"
    QString quantityName;    // "EdtRKSL"
    QString dateName;        // "DTPRKRQ"
    QString dateFormat;      // display format of the date picker
    QString oldQuantityName; // "LbRkslOld"
    QString logSource;       // "TFrmPrjStorageAU"
    bool stockLabel = false; // the export-out editor shows the item's current stock
};

class TFrmMovementEditor : public QDialog {
    Q_OBJECT
public:
    TFrmMovementEditor(QWidget* owner, const TMovementEditorSetup& setup);

    // ---- handlers ---------------------------------------------------------------------
    void EdtWPMCJSChange();
    void CbbWPMCSelect();
    void CbbGGXHSelect();
    void CbbDWSelect();
    void btnsaveClick();
    void btnupdateClick();
    void btncloseClick();

    // Refills the model list with the models of the name shown; false when the read failed.
    bool loadModels();
    // Sets the date picker from a stored yyyy-MM-dd text; throws EConvertError otherwise.
    void setDateText(const QString& text);
    // Fills what only one of the twins shows when a record is opened for a change.
    virtual void loadStockForEdit() {}
    // A stored record's own item: its number decides, the texts are only shown (a name
    // that differs only in letter case is another item).
    void showRecordItem(const QString& itemNo, const QString& name, const QString& model,
                        const QString& unit);
    // The number of the item chosen; "" while none is decided.
    const QString& itemNo() const { return m_itemNo; }
    // The chosen item's stock in the current project: "" without a balance row, no value when
    // the read failed (its message shown).
    std::optional<QString> readStock() const;

    // ---- controls -----------------------------------------------------------------------
    QLineEdit* EdtXH;
    QComboBox* CbbWPMC;
    QLineEdit* EdtWPMCJS;
    QComboBox* CbbGGXH;
    QLineEdit* EdtDW;
    QComboBox* CbbDW;          // in EdtDW's place while several items share name and model
    QLineEdit* EdtSL;          // EdtRKSL / EdtCKSL
    QLabel* LbSLHint;          // why a pasted piece did not go into the quantity
    QDateEdit* DTPRQ;          // DTPRKRQ / DTPCKRQ
    QLineEdit* EdtBZ;
    QLabel* LbSlOld;           // LbRkslOld / LbCkslOld
    QLabel* LbKCSYLTip = nullptr;
    QLabel* LbKCSYL = nullptr;
    QPushButton* btnupdate;
    QPushButton* btnsave;
    QPushButton* btnclose;

    static constexpr int kSaveLeft = 469;

protected:
    void showEvent(QShowEvent* event) override;
    // The kind's own writes.
    virtual QString insertRecord(const QString& itemNo, const QString& quantity,
                                 const QString& date, const QString& remark) = 0;
    virtual QString updateRecord(const QString& recordNo, const QString& itemNo,
                                 const QString& newQuantity, const QString& date,
                                 const QString& remark) = 0;
    // Stock checks after the common input checks; false stops the handler.
    virtual bool checkSaveStock() { return true; }
    virtual bool checkUpdateStock() = 0;
    // Yes to "是否继续添加？": ready for the next record.
    virtual void continueAdding();
    // After the item has been decided (by its model, or by its unit among several).
    virtual void itemChosen() {}

    // The message helpers of every check: text, then the focus where it belongs.
    void refuse(const QString& text, QWidget* focus);
    void refuseError(const QString& text, QWidget* focus);
    // A quantity or stock text as an exact decimal (stored stocks may carry old artefacts).
    static TDecimal amount(const QString& text);

    const TMovementEditorSetup m_setup;

private:
    bool checkQuantity();
    void setItem(const QString& itemNo, const QString& unit);

    QString m_itemNo;
};
