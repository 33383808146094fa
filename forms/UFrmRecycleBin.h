#pragma once
// 回收站: the deletes that can still be brought back (a 材料员 sees their own), and 恢复.
#include "UFrmListBase.h"

class TFrmRecycleBin : public TFrmListBase {
    Q_OBJECT
public:
    explicit TFrmRecycleBin(QWidget* owner = nullptr);

    // Restores the selected delete after asking; 编辑's place on the tool bar and a double click.
    void BtnEditClick() override;

protected:
    void readList(const TListSearch& search) override;
};
