/*
 * The list supplies the storage-in editor and the Delete_XMRK call, plus a refusal that is checked
 * before the delete question.
 */
#pragma once
// The storage-in list of the current project.
#include "UFrmMovementList.h"

class TFrmPrjStorage : public TFrmMovementList {
    Q_OBJECT
public:
    explicit TFrmPrjStorage(QWidget* owner = nullptr);

protected:
    std::unique_ptr<TFrmMovementEditor> createEditor() override;
    QString deleteRecord(const QString& recordNo) override;
    QString deleteRefusal(const QString& recordNo) override;
};
