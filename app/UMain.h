#pragma once
#include "UDM_Session.h"
#include "UDM_Warnings.h"
// The main window: tool bar to every other window, the stock overview page, the status bar.
// The program entry constructs it hidden and calls runLoginGate() before showing anything.
#include "QueryTableModel.h"

#include <QMainWindow>
#include <memory>
#include <unordered_map>

class DataGrid;
class QAction;
class QComboBox;
class QMenu;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TLogFile;
class TSettingsStore;

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    // settings: the remembered login; logFolder empty: Log/ beside the executable.
    explicit TFrmMain(TSettingsStore& settings, const QString& logFolder = QString(),
                      QWidget* parent = nullptr);
    // Frees the run log.
    ~TFrmMain() override;

    // Creates the run log and shows the login dialog modally. After a login: fixes the run's
    // date and time formats, loads the current project into its label and fills the stock
    // overview, and returns true (the window is visible by then). After a cancelled login:
    // returns false and the window has never been shown.
    bool runLoginGate();

    // "当前使用项目：" + number + "/" + name + two blanks, from the run globals. Whoever
    // changes the current project or its name calls this.
    void RefreshProjectLabel();
    // Reads the current project stored in the file (ProjectNow) and its name into the run
    // globals, and shows them in the label.
    void LoadCurrentProject();
    // The status bar's date and time, also refreshed every half second.
    void refreshClock();
    // Title and status pane: the edition, the server, "只读" when the server takes no writes.
    void showConnection();

    // Each tool-bar button opens its window modally, owned by this one.
    void BtnPrjClick();
    void BtnSInClick();
    void BtnSExpClick();
    void BtnSBaseClick();
    void BtnKCPDClick();
    void BtnReportsClick();
    void BtnWarningsClick();
    void BtnPlansClick();
    void BtnuppwdClick();
    void BtnMaintainClick();
    void BtnUsersClick();
    void BtnOperationLogClick();
    void BtnRecycleBinClick();
    void BtnSuppliersClick();
    void BtnTeamsClick();
    void BtnReceiptDocClick();
    void BtnIssueDocClick();
    void BtnExitClick();

    // Stock overview of the current project; its grid's columns.
    static std::vector<GridColumn> StockListColumns();
    void btnSearchClick();
    void BtnRefClick();
    void DBGridEh_StockListCellClick();
    void KCZL_DELClick();
    // Limits of the chosen rows (or the remembered one) in a small dialog.
    void KCZL_YJClick();
    void BtnExportClick();
    void BtnPrintClick();

    // Tool bar
    QToolBar* ToolBar;
    QToolButton* BtnPrj;
    QToolButton* BtnSIn;
    QToolButton* BtnSExp;
    QToolButton* BtnSBase;
    QToolButton* BtnKCPD;
    QToolButton* BtnReports;
    QToolButton* BtnWarnings;
    QToolButton* BtnPlans;
    QToolButton* Btnuppwd;
    QToolButton* BtnMaintain;
    QToolButton* BtnUsers;
    QToolButton* BtnOperationLog;
    QToolButton* BtnRecycleBin;
    QToolButton* BtnParties; // 往来单位: its menu opens the suppliers' or the teams' list
    QToolButton* BtnReceiptDoc;
    QToolButton* BtnIssueDoc;
    QToolButton* BtnExit;

    // Page "库存总览" and its search panel
    QTabWidget* PageControl;
    QWidget* TabSheet_KCZL;
    QWidget* Panel_Search;
    QComboBox* cbblist;
    QLineEdit* edtSearch;
    QPushButton* btnSearch;
    QPushButton* BtnRef;
    QPushButton* BtnExport;
    QPushButton* BtnPrint;
    QLabel* LbUSXMXX;
    QLabel* LbXH;    // hidden: SLXH of the row last clicked
    QLabel* LbMC;    // hidden: SBMC of that row
    QLabel* LbJCKXH; // hidden: SLJCKXH of that row

    // The rest of the page below the search panel.
    QWidget* gridHost() const { return m_gridHost; }
    QVBoxLayout* overviewLayout() const { return m_overviewLayout; }
    DataGrid* DBGridEh_StockList;
    // The overview's own list (none without a data module).
    TQuery* StockList() const { return m_stockList; }
    QMenu* PopupMenu_KCZL;
    QAction* KCZL_DEL = nullptr; // pop-up "删除"
    QAction* KCZL_YJ = nullptr;  // pop-up "设置库存预警…"
    // Background of overview rows below their minimum, and above their maximum.
    static QColor BelowMinimumColour();
    static QColor AboveMaximumColour();

    // Status bar panes
    QLabel* StatusPane_Title = nullptr;
    QLabel* StatusPane_Clock;
    // How many items of the current project are below their minimum; hidden when none. A
    // click opens the 库存预警 list.
    QPushButton* StatusPane_Warnings = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose(QCloseEvent* event);
    void createOverviewGrid();
    // Reads the overview of the current project with the search it shows.
    void readOverview();
    // The overview follows what the data module tells of, keeping its search.
    void followChanges();
    void showWarningCount(int belowMinimum);

    TSettingsStore& m_settings;
    QString m_logFolder;
    std::unique_ptr<TLogFile> m_logFile;
    QWidget* m_gridHost;
    QVBoxLayout* m_overviewLayout;
    QTimer* m_clockTimer;
    TQuery* m_stockList = nullptr;
    TListSearch m_search;      // the search the overview shows; none for the whole list
    QString m_overviewProject; // the project whose rows the overview shows
    // The limits of the overview's project, read with it, for the rows' colours.
    std::unordered_map<qint64, TWarningData::TStockLimit> m_limits;
};
