#pragma once
// The export-out list of the current project.
#include "UFrmMovementList.h"

class TFrmPrjExport : public TFrmMovementList {
    Q_OBJECT
public:
    explicit TFrmPrjExport(QWidget* owner = nullptr);

    // "调拨": the current project's material to another project (forms/UFrmTransfer).
    void BtnTransferClick();

    QPushButton* BtnTransfer;

protected:
    std::unique_ptr<TFrmMovementEditor> createEditor() override;
    QString deleteRecord(const QString& recordNo) override;
};
