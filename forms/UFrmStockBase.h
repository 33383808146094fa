#pragma once
// The catalogue list "基础库管理": every catalogue item, search by name or model, add and edit
// through the editor dialog, delete of an item no stock record uses, export.
#include "UFrmListBase.h"

class QLabel;

class TFrmStockBase : public TFrmListBase {
    Q_OBJECT
public:
    explicit TFrmStockBase(QWidget* owner = nullptr);

    void BtnAddClick() override;
    void BtnEditClick() override;
    void BtnDelClick() override;

    DataGrid* DBGridEh_SBase;
    QLabel* LbSBXH; // number of the item last clicked
    QLabel* LbSBMC; // its name

protected:
    void readList(const TListSearch& search) override;
};
