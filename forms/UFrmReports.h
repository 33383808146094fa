#pragma once
// "报表查询": the current project's item ledger (one item's movements in a date range with the
// running balance) and its period summary (opening, in, out and closing per item). Both export
// and print like every list; a double click on a summary row opens that item's ledger.
#include "QueryTableModel.h"
#include "UDM_Session.h"

#include <QDialog>
#include <optional>

class DataGrid;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TSearchPanel;

class TFrmReports : public QDialog {
    Q_OBJECT
public:
    explicit TFrmReports(QWidget* owner = nullptr);

    static std::vector<GridColumn> LedgerColumns();
    static std::vector<GridColumn> SummaryColumns();

    // ---- ledger
    void EdtWPMCJSChange();
    void CbbWPMCSelect();
    void CbbGGXHSelect();
    void btnTZSearchClick();
    void BtnTZExportClick();
    void BtnTZPrintClick();
    // Chooses the item the ledger shows (as a double click on the summary does).
    void chooseItem(const QString& itemNo, const QString& name, const QString& model,
                    const QString& unit);
    QString chosenItemNo() const;

    // ---- summary
    void btnSFCQueryClick();
    void btnSearchClick();
    void BtnRefClick();
    void BtnSFCExportClick();
    void BtnSFCPrintClick();
    void SummaryDoubleClick();

    QTabWidget* PageControl;
    QWidget* TabSheet_TZ;
    QLineEdit* EdtWPMCJS;
    QComboBox* CbbWPMC;
    QComboBox* CbbGGXH;
    QComboBox* CbbDW; // item numbers as item data
    QDateEdit* DTPTZFrom;
    QDateEdit* DTPTZTo;
    QPushButton* btnTZSearch;
    QPushButton* BtnTZExport;
    QPushButton* BtnTZPrint;
    QLabel* LbTZCheck; // the closing balance against the item's balance row
    DataGrid* DBGridEh_TZ;

    QWidget* TabSheet_SFC;
    QDateEdit* DTPSFCFrom;
    QDateEdit* DTPSFCTo;
    QPushButton* btnSFCQuery;
    TSearchPanel* Panel_Search;
    QPushButton* BtnSFCPrint;
    DataGrid* DBGridEh_SFC;

private:
    bool loadModels();
    QString rangeLine(const QDateEdit* from, const QDateEdit* to) const;
    // The lines under a printed or exported title.
    QStringList ledgerTitleLines() const;
    QStringList summaryTitleLines() const;
    void readSummary(const TListSearch& search);
    TListSearch m_summarySearch;
    // The window's own lists.
    TQuery* m_ledger;
    TQuery* m_summary;
};
