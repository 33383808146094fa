#pragma once
// 操作日志: who changed what and when, newest first; a double click shows the record before and
// after the change side by side.
#include "UFrmListBase.h"

class TFrmOperationLog : public TFrmListBase {
    Q_OBJECT
public:
    explicit TFrmOperationLog(QWidget* owner = nullptr);

    // The selected line's values before and after, one field a line.
    void ShowChange();

protected:
    void readList(const TListSearch& search) override;
};
