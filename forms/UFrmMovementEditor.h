#pragma once
// What the storage-in and export-out editors share: the item chosen by name, then model (the
// unit follows), the quantity that takes only digits and points, the date, the remark, the
// checks of Save and Update in their fixed order and the re-reads after every write. The
// two editors add their own stock checks and what "continue adding" keeps.
#include <QDialog>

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
    void btnsaveClick();
    void btnupdateClick();
    void btncloseClick();

    // Refills the model list with the models of the name shown; false when the read failed.
    bool loadModels();
    // Sets the date picker from a stored yyyy-MM-dd text; throws EConvertError otherwise.
    void setDateText(const QString& text);
    // Fills what only one of the twins shows when a record is opened for a change.
    virtual void loadStockForEdit() {}

    // ---- fragments ----------------------------------------------------------------------
    // Name, model and unit of the item as shown, untrimmed.
    QString itemFragment() const;
    // The item's balance row in the current project (view V_StockList).
    QString stockFragment() const;

    // ---- controls -----------------------------------------------------------------------
    QLineEdit* EdtXH;
    QComboBox* CbbWPMC;
    QLineEdit* EdtWPMCJS;
    QComboBox* CbbGGXH;
    QLineEdit* EdtDW;
    QLineEdit* EdtSL;          // EdtRKSL / EdtCKSL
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
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The kind's own writes and list.
    virtual QString insertRecord(const QString& itemNo, const QString& quantity,
                                 const QString& date, const QString& remark) = 0;
    virtual QString updateRecord(const QString& recordNo, const QString& itemNo,
                                 const QString& newQuantity, const QString& oldQuantity,
                                 const QString& date, const QString& remark) = 0;
    virtual void readList() = 0;
    // Stock checks after the common input checks; false stops the handler.
    virtual bool checkSaveStock() { return true; }
    virtual bool checkUpdateStock() = 0;
    // Yes to "是否继续添加？": ready for the next record.
    virtual void continueAdding();
    // After a model choice has set the unit.
    virtual void modelChosen() {}

    // The message helpers of every check: text, then the focus where it belongs.
    void refuse(const QString& text, QWidget* focus);
    void refuseError(const QString& text, QWidget* focus);
    // Value rounded to one decimal place, in tenths, as the stock checks compare.
    static double tenths(const QString& text);

    const TMovementEditorSetup m_setup;

private:
    bool checkQuantity();
    void rereadLists();
};
