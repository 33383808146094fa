#pragma once
// 库存预警: the current project's items below their minimum stock or above their maximum, with
// the shortfall, the last storage-in, the average use of the last 30 days and the days left.
#include "UFrmListBase.h"

class TFrmStockWarnings : public TFrmListBase {
    Q_OBJECT
public:
    explicit TFrmStockWarnings(QWidget* owner = nullptr);

    static std::vector<GridColumn> WarningColumns();

    QPushButton* btnclose;

protected:
    QStringList printTitleLines() const override;
    void readList(const TListSearch& search) override;
};
