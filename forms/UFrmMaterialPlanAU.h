#pragma once
// Adds or changes one item's plan: the item by its catalogue number (fixed when changing),
// the planned quantity, the loss rate in percent and a remark.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmMaterialPlanAU : public QDialog {
    Q_OBJECT
public:
    // itemNo "" to add; otherwise the plan of that item, shown with its values.
    TFrmMaterialPlanAU(QWidget* owner, const QString& itemNo, const QString& quantity,
                       const QString& lossRate, const QString& remark);

    QLineEdit* edtItem;
    QLabel* LbItem; // the item's name, model and unit as the number is typed
    QLineEdit* edtQuantity;
    QLineEdit* edtLoss;
    QLineEdit* edtRemark;
    QPushButton* btnSave;
    QPushButton* btnClose;

    void btnSaveClick();

private:
    void showItem();
};
