#pragma once
// Sets or clears the safety stock (最低库存, 最高库存) of one or several items of the current
// project, chosen in the stock overview.
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmStockLimits : public QDialog {
    Q_OBJECT
public:
    // itemNos: the chosen items; names: what the window calls them (the first, and how many).
    TFrmStockLimits(QWidget* owner, const QStringList& itemNos, const QString& firstName);

    QLabel* LbItems;
    QLineEdit* edtMin;
    QLineEdit* edtMax;
    QPushButton* btnSave;
    QPushButton* btnClear;
    QPushButton* btnClose;

    void btnSaveClick();
    void btnClearClick();

private:
    QStringList m_itemNos;
};
