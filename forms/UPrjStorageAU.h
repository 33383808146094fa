#pragma once
// The storage-in editor: adds storage-ins of the current project one after another, or
// changes quantity, date and remark of one; a reduction may not exceed the item's stock.
#include "UFrmMovementEditor.h"

class TFrmPrjStorageAU : public TFrmMovementEditor {
    Q_OBJECT
public:
    explicit TFrmPrjStorageAU(QWidget* owner = nullptr);

protected:
    QString insertRecord(const QString& itemNo, const QString& quantity, const QString& date,
                         const QString& remark) override;
    QString updateRecord(const QString& recordNo, const QString& itemNo,
                         const QString& newQuantity,
                         const QString& date, const QString& remark) override;
    bool checkSaveStock() override;
    bool checkUpdateStock() override;
};
