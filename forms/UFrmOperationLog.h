#pragma once
// 操作日志: who changed what and when, newest first, narrowed by days, user, action, project
// and item; a double click shows the record before and after the change side by side.
#include "UFrmListBase.h"

class QDateEdit;
class QLineEdit;

class TFrmOperationLog : public TFrmListBase {
    Q_OBJECT
public:
    explicit TFrmOperationLog(QWidget* owner = nullptr);

    // The selected line's values before and after, one field a line.
    void ShowChange();
    // Reads the lines the filter row and the search describe.
    void BtnFilterClick();
    // Empties the filter row too.
    void BtnRefClick() override;

    // The filter row: a date at its minimum reads "不限" (that end open).
    QDateEdit* DtpFrom;
    QDateEdit* DtpTo;
    QLineEdit* EdtUser;
    QComboBox* CbbAction;
    QLineEdit* EdtProject;
    QLineEdit* EdtItem;
    QPushButton* BtnFilter;
    QPushButton* BtnCloseLog;

protected:
    void readList(const TListSearch& search) override;
};
