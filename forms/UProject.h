#pragma once
// The project list: keeps the projects, opens the editor, deletes a project with all its data
// (never the current one) and makes the selected project the current one.
#include "UFrmListBase.h"

class TFrmProject : public TFrmListBase {
    Q_OBJECT
public:
    explicit TFrmProject(QWidget* owner = nullptr);

    static std::vector<GridColumn> ProjectColumns();

    void FormShow() override;
    void BtnaddClick();
    void BtnEditClick() override;
    void BtnDelClick() override;
    // "保存": makes the selected project the current one, for this run and the next.
    void btnsaveClick();

    QLabel* LbUSXMBH;
    QPushButton* btnsave;

protected:
    void BtnAddClick() override { BtnaddClick(); }
    void readList(const TListSearch& search) override;
};
