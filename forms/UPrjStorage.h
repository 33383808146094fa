#pragma once
// The storage-in list of the current project.
#include "UFrmMovementList.h"

class TFrmPrjStorage : public TFrmMovementList {
    Q_OBJECT
public:
    explicit TFrmPrjStorage(QWidget* owner = nullptr);

protected:
    void readList(const QString& fragment) override;
    std::unique_ptr<TFrmMovementEditor> createEditor() override;
    QString deleteRecord(const QString& recordNo, const QString& quantity) override;
    QString deleteRefusal(const QString& recordNo) override;
};
