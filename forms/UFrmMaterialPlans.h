#pragma once
// 材料计划: the current project's plan per item (planned quantity, loss rate) shown against
// what was received and issued, rows past plan plus loss coloured; add, change, delete, export
// and print.
#include "UFrmListBase.h"

#include <QColor>

class TFrmMaterialPlans : public TFrmListBase {
    Q_OBJECT
public:
    explicit TFrmMaterialPlans(QWidget* owner = nullptr);

    static std::vector<GridColumn> PlanColumns();
    // The colour of rows whose use passed plan plus loss.
    static QColor OverPlanColour();

    void BtnAddClick() override;
    void BtnEditClick() override;
    void BtnDelClick() override;

protected:
    QStringList printTitleLines() const override;
    void readList(const TListSearch& search) override;
};
