#pragma once
// "调拨": material leaves the current project for another one in one step. The item, quantity
// (never above the stock shown) and date are chosen as in the export-out editor, whose checks
// it keeps; the target project takes the remark's row, since both remarks are fixed
// ("调拨至 …" / "由 … 调入").
#include "UPrjExportAU.h"

class TFrmTransfer : public TFrmPrjExportAU {
    Q_OBJECT
public:
    explicit TFrmTransfer(QWidget* owner = nullptr);

    // False when there is no other project to transfer to (or they could not be read).
    bool hasTargets() const;

    QComboBox* CbbDRXM; // the target project; its data is the contract number

protected:
    QString insertRecord(const QString& itemNo, const QString& quantity, const QString& date,
                         const QString& remark) override;
    bool checkSaveStock() override;
};
