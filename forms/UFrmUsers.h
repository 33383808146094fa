#pragma once
// 用户管理 (a 管理员's only): the users with role and state; add one, change a role or reset a
// password (编辑), disable or enable one.
#include "UFrmListBase.h"

class TFrmUsers : public TFrmListBase {
    Q_OBJECT
public:
    explicit TFrmUsers(QWidget* owner = nullptr);

    void BtnAddClick() override;
    void BtnEditClick() override;
    // Disables the selected user, or enables a disabled one.
    void BtnDelClick() override;

protected:
    void readList(const TListSearch& search) override;
};
