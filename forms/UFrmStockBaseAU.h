#pragma once
// The catalogue editor: one item added ("单个添加") or edited ("编辑") on the first tab, and
// the batch import of a workbook (.xls or .xlsx, with the template's or the catalogue
// export's heading) on "批量添加": a preview of every row first, then the import in one
// transaction; "撤销上次导入" takes the last import's items out again.
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

class TFrmStockBaseAU : public QDialog {
    Q_OBJECT
public:
    explicit TFrmStockBaseAU(QWidget* owner = nullptr);

    QTabWidget* PageControl;
    QWidget* TabSheet1;
    QLineEdit* EdtXH;
    QLineEdit* EdtWPMC;
    QLineEdit* EdtGGXH;
    QLineEdit* EdtDW;
    QLineEdit* EdtBZ;
    QPushButton* btnupdate;
    QPushButton* btnsave;
    // The values as loaded in edit mode.
    QLabel* Lbmc;
    QLabel* Lbgg;
    QLabel* Lbdw;
    QLabel* Lbbz;

    QWidget* TabSheet2;
    QLineEdit* EdtExcelPath;
    QToolButton* SBtnExcelPath;
    QPushButton* BtnPL;
    QPushButton* BtnUndoPL; // 撤销上次导入
    QLabel* LbNote;
    QGroupBox* GrBoxPL;
    QLabel* Lb_Info;
    QProgressBar* ProgressPL; // rows done, shown for large files
    int ProgressFromRows = 2000; // "large": more data rows than this

    QPushButton* btnclose;

    void FormShow();
    void btnsaveClick();
    void btnupdateClick();
    void btncloseClick();
    void SBtnExcelPathClick();
    void BtnPLClick();
    void BtnUndoPLClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool commonChecks();
    void importFailed(const QString& reason);
    void showImportState();
    void updateImportButtons();

    bool m_importing = false;
};
