#pragma once
// The export-out editor: takes items out of the current project's stock one record after
// another, or changes quantity, date and remark of one, never more than the stock shown.
#include "UFrmMovementEditor.h"

class TFrmPrjExportAU : public TFrmMovementEditor {
    Q_OBJECT
public:
    explicit TFrmPrjExportAU(QWidget* owner = nullptr);

    void loadStockForEdit() override;

protected:
    // For an editor of export-outs with its own captions (the transfer).
    TFrmPrjExportAU(QWidget* owner, const TMovementEditorSetup& setup);

    QString insertRecord(const QString& itemNo, const QString& quantity, const QString& date,
                         const QString& remark) override;
    QString updateRecord(const QString& recordNo, const QString& itemNo,
                         const QString& newQuantity,
                         const QString& date, const QString& remark) override;
    bool checkSaveStock() override;
    bool checkUpdateStock() override;
    void continueAdding() override;
    void itemChosen() override;

    // After a saved export-out: says so when the item's stock is now below its minimum (the
    // write stands; the storekeeper should know before the site runs out).
    void tellBelowMinimum(const QString& itemNo);

private:
    // True when the storekeeper still wants to issue `quantity` more of the chosen item though
    // it takes the project's use past plan plus loss (asked); items without a plan pass.
    bool issueBeyondPlan(const TDecimal& quantity);
    // The plain export-out is use against the plan; a transfer only moves the material.
    bool m_asksOverPlan = false;

    // False (after saying so) when the stock could not be read.
    bool stockKnown();
};
