#pragma once
// "导入预览": what the catalogue import will do with every row of the chosen workbook, shown
// before anything is stored. "确认导入" accepts the dialog, "取消" (or closing it) rejects it.
#include "UDM_ImportPlan.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

class TFrmImportPreview : public QDialog {
    Q_OBJECT
public:
    // The plan must outlive the dialog: the grid reads its rows in place.
    TFrmImportPreview(const TImportPlan& plan, const QString& fileName, QWidget* owner = nullptr);

    QLabel* LbFile;
    QLabel* LbSummary;
    QTableView* GridPreview; // 行号, the four values, 处理结果
    QPushButton* BtnConfirm;
    QPushButton* BtnCancel;
};
