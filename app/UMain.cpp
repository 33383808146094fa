/*
 * The main window. Its tool bar opens each working dialog modally, the 库存总览 page puts a search
 * panel above a windowed stock grid, and the status bar holds the title, the warning count and a
 * clock. runLoginGate must run before the event loop: it creates the run log, runs the login and,
 * once accepted, loads the current project and reads the overview. readOverview reads the stock
 * limits before the rows, and followChanges re-reads the overview on the data module's notices.
 * The hidden labels LbXH, LbMC and LbJCKXH keep the clicked row that deleting and setting limits
 * act on.
 */
#include "UMain.h"

#include "ReadOnlyGuard.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "GridExport.h"
#include "HandlerGuard.h"
#include "KeyboardFlow.h"
#include "SettingsStore.h"
#include "SearchPanel.h"
#include "ToolIcons.h"
#include "UDM.h"
#include "GridPrinter.h"
#include "UFrmKCPD.h"
#include "UFrmReports.h"
#include "UFrmMaintain.h"
#include "UFrmStockBase.h"
#include "UFrmStockLimits.h"
#include "UFrmStockWarnings.h"
#include "UFrmMaterialPlans.h"
#include "UFrmUpPwd.h"
#include "UFrmOperationLog.h"
#include "UFrmRecycleBin.h"
#include "UFrmUsers.h"
#include "UFrmParties.h"
#include "UFrmDocument.h"
#include "UPrjExport.h"
#include "UPrjStorage.h"
#include "UProject.h"
#include "ULogin.h"
#include "UPublic.h"
#include "uProgLog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("TallyvaneV1.0【单机版】");
const QString kServerTitle = QStringLiteral("TallyvaneV1.0【网络版】");

// Counts as the network edition both when connected and while the connection still waits for the
// login, so the title says 网络版 before the server is reached.
bool onServer() {
    return DMProject && (DMProject->ASQLite3DB.isServer() || DMProject->AwaitsServerLogin());
}

} // namespace

TFrmMain::TFrmMain(TSettingsStore& settings, const QString& logFolder, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_logFolder(logFolder) {
    setObjectName(QStringLiteral("FrmMain"));
    showConnection();

    // ---- tool bar
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // 40-pixel buttons in a bar about 44 high: the style's wider item margin would clip them.
    ToolBar->layout()->setContentsMargins(2, 2, 2, 2);
    ToolBar->setFixedHeight(44);
    addToolBar(Qt::TopToolBarArea, ToolBar);
    // The tool bar in one table: button, name, caption, picture, handler; a row without a
    // button is a separator.
    struct ToolEntry {
        QToolButton** button;
        const char* name;
        const char* caption;
        ToolIcon icon;
        void (TFrmMain::*handler)();
    };
    // Each handler runs inside Guarded when its button is clicked; the two rows with a null button
    // become separators, which splits the bar into three groups.
    const ToolEntry toolEntries[] = {
        {&BtnPrj, "BtnPrj", "项目管理", ToolIcon::Projects, &TFrmMain::BtnPrjClick},
        {&BtnSIn, "BtnSIn", "项目入库", ToolIcon::StockIn, &TFrmMain::BtnSInClick},
        {&BtnSExp, "BtnSExp", "项目出库", ToolIcon::StockOut, &TFrmMain::BtnSExpClick},
        {&BtnReceiptDoc, "BtnReceiptDoc", "入库单", ToolIcon::StockIn, &TFrmMain::BtnReceiptDocClick},
        {&BtnIssueDoc, "BtnIssueDoc", "领料单", ToolIcon::StockOut, &TFrmMain::BtnIssueDocClick},
        {&BtnSBase, "BtnSBase", "基础库", ToolIcon::Catalogue, &TFrmMain::BtnSBaseClick},
        {&BtnParties, "BtnParties", "往来单位", ToolIcon::Users, &TFrmMain::BtnSuppliersClick},
        {&BtnKCPD, "BtnKCPD", "库存盘点", ToolIcon::StockCount, &TFrmMain::BtnKCPDClick},
        {&BtnReports, "BtnReports", "报表查询", ToolIcon::Reports, &TFrmMain::BtnReportsClick},
        {&BtnWarnings, "BtnWarnings", "库存预警", ToolIcon::Warnings, &TFrmMain::BtnWarningsClick},
        {&BtnOperationLog, "BtnOperationLog", "操作日志", ToolIcon::OperationLog, &TFrmMain::BtnOperationLogClick},
        {&BtnPlans, "BtnPlans", "材料计划", ToolIcon::Reports, &TFrmMain::BtnPlansClick},
        {nullptr, nullptr, nullptr, ToolIcon::Exit, nullptr},
        {&Btnuppwd, "Btnuppwd", "修改密码", ToolIcon::Password, &TFrmMain::BtnuppwdClick},
        {&BtnMaintain, "BtnMaintain", "数据维护", ToolIcon::Maintenance, &TFrmMain::BtnMaintainClick},
        {&BtnUsers, "BtnUsers", "用户管理", ToolIcon::Users, &TFrmMain::BtnUsersClick},
        {&BtnRecycleBin, "BtnRecycleBin", "回收站", ToolIcon::Delete, &TFrmMain::BtnRecycleBinClick},
        {nullptr, nullptr, nullptr, ToolIcon::Exit, nullptr},
        {&BtnExit, "BtnExit", "退出系统", ToolIcon::Exit, &TFrmMain::BtnExitClick},
    };
    for (const ToolEntry& entry : toolEntries) {
        if (!entry.button) {
            ToolBar->addSeparator();
            continue;
        }
        *entry.button = AddToolButton(ToolBar, QLatin1String(entry.name),
                                      QString::fromUtf8(entry.caption), entry.icon);
        // The handler pointer is captured by value, so each button calls its own member function
        // even though the loop variable moves on.
        connect(*entry.button, &QToolButton::clicked, this,
                [this, handler = entry.handler] { Guarded(this, [this, handler] { (this->*handler)(); }); });
    }
    // One button for both lists keeps the bar within the window's width.
    auto* parties = new QMenu(BtnParties);
    parties->setObjectName(QStringLiteral("MenuParties"));
    parties->addAction(QStringLiteral("供应商"), this, [this] { Guarded(this, [this] { BtnSuppliersClick(); }); });
    parties->addAction(QStringLiteral("领料班组/单位"), this, [this] { Guarded(this, [this] { BtnTeamsClick(); }); });
    BtnParties->setMenu(parties);
    // With InstantPopup a click on BtnParties opens the menu at once, and suppliers or teams are
    // chosen from it.
    BtnParties->setPopupMode(QToolButton::InstantPopup);

    // ---- page "库存总览": search panel above the overview
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    setCentralWidget(PageControl);
    TabSheet_KCZL = new QWidget(PageControl);
    TabSheet_KCZL->setObjectName(QStringLiteral("TabSheet_KCZL"));
    PageControl->addTab(TabSheet_KCZL, QStringLiteral("库存总览"));

    // The panel owns the search widgets; their pointers are copied into the window's fields so the
    // handlers reach them directly.
    auto* panel = new TSearchPanel({QStringLiteral("物品名称"), QStringLiteral("规格型号")},
                                   TabSheet_KCZL);
    Panel_Search = panel;
    cbblist = panel->cbblist;
    edtSearch = panel->edtSearch;
    btnSearch = panel->btnSearch;
    BtnRef = panel->BtnRef;
    BtnExport = panel->BtnExport;
    BtnPrint = panel->BtnPrint;

    LbUSXMXX = new QLabel(Panel_Search);
    LbUSXMXX->setObjectName(QStringLiteral("LbUSXMXX"));
    LbUSXMXX->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panel->row()->addWidget(LbUSXMXX, 1);
    // Hidden labels keep the clicked row's number, name and SLJCKXH value; deleting and setting
    // limits read them, and they are cleared wherever that row may no longer be valid.
    LbXH = panel->addHiddenLabel(QStringLiteral("LbXH"));
    LbMC = panel->addHiddenLabel(QStringLiteral("LbMC"));
    LbJCKXH = panel->addHiddenLabel(QStringLiteral("LbJCKXH"));

    // The grid sits in a host with its own layout, so createOverviewGrid can add it without
    // touching the page layout.
    m_gridHost = new QWidget(TabSheet_KCZL);
    m_gridHost->setObjectName(QStringLiteral("GridHost_KCZL"));
    m_overviewLayout = new QVBoxLayout(m_gridHost);
    m_overviewLayout->setContentsMargins(0, 0, 0, 0);
    m_overviewLayout->setSpacing(0);

    auto* page = new QVBoxLayout(TabSheet_KCZL);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(Panel_Search);
    page->addWidget(m_gridHost, 1);
    // Must come before the connections below, which use the grid and the pop-up actions that
    // createOverviewGrid creates.
    createOverviewGrid();

    // ---- status bar: title pane, clock pane at the right
    // On a server the pane says which one: two databases may look alike.
    StatusPane_Title = new QLabel(this);
    StatusPane_Title->setObjectName(QStringLiteral("StatusPane_Title"));
    StatusPane_Title->setAlignment(Qt::AlignCenter);
    StatusPane_Clock = new QLabel(this);
    StatusPane_Clock->setObjectName(QStringLiteral("StatusPane_Clock"));
    StatusPane_Clock->setAlignment(Qt::AlignCenter);
    StatusPane_Clock->setMinimumWidth(180);
    statusBar()->addWidget(StatusPane_Title, 1);
    StatusPane_Warnings = new QPushButton(this);
    StatusPane_Warnings->setObjectName(QStringLiteral("StatusPane_Warnings"));
    StatusPane_Warnings->setFlat(true);
    StatusPane_Warnings->setCursor(Qt::PointingHandCursor);
    StatusPane_Warnings->setStyleSheet(QStringLiteral("color: #b00000; text-decoration: underline;"));
    StatusPane_Warnings->setToolTip(QStringLiteral("打开库存预警列表"));
    StatusPane_Warnings->hide();
    statusBar()->addPermanentWidget(StatusPane_Warnings);
    statusBar()->addPermanentWidget(StatusPane_Clock);
    // A half-second tick keeps the displayed seconds within half a second of the real time.
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(500);
    // Called again now that the title pane exists, so the pane shows the title, the server and the
    // read-only note, and the writes are greyed.
    showConnection();
    connect(m_clockTimer, &QTimer::timeout, this, &TFrmMain::refreshClock);
    refreshClock();
    m_clockTimer->start();

    connect(btnSearch, &QPushButton::clicked, this, GUARDED(this, btnSearchClick));
    connect(BtnRef, &QPushButton::clicked, this, GUARDED(this, BtnRefClick));
    connect(BtnExport, &QPushButton::clicked, this, GUARDED(this, BtnExportClick));
    connect(BtnPrint, &QPushButton::clicked, this, GUARDED(this, BtnPrintClick));
    connect(edtSearch, &QLineEdit::returnPressed, this, GUARDED(this, btnSearchClick));
    connect(DBGridEh_StockList, &DataGrid::cellClicked, this,
            GUARDED(this, DBGridEh_StockListCellClick));
    connect(KCZL_DEL, &QAction::triggered, this, GUARDED(this, KCZL_DELClick));
    connect(KCZL_YJ, &QAction::triggered, this, GUARDED(this, KCZL_YJClick));
    connect(StatusPane_Warnings, &QPushButton::clicked, this, GUARDED(this, BtnWarningsClick));
    // Ctrl+1 … Ctrl+8 open the tool bar's windows in their order (shown in the tooltips); the
    // later 库存预警 takes Ctrl+9 so that the others keep theirs.
    int digit = 0;
    // The list order gives the digits: BtnPrj gets Ctrl+1, BtnMaintain Ctrl+8 and BtnWarnings
    // Ctrl+9, because digit counts up from 0 and Qt::Key_1 + 8 is Qt::Key_9.
    for (QToolButton* button :
         {BtnPrj, BtnSIn, BtnSExp, BtnSBase, BtnKCPD, BtnReports, Btnuppwd, BtnMaintain, BtnWarnings})
        BindShortcut(button, QKeySequence(QKeyCombination(Qt::ControlModifier,
                                                          Qt::Key(Qt::Key_1 + digit++))));

    // Client area 1340 × 740, centred on the desktop.
    const QRect desktop = QGuiApplication::primaryScreen()
                              ? QGuiApplication::primaryScreen()->availableGeometry()
                              : QRect(0, 0, 1340, 740);
    // For example, on a 1920 × 1040 available area the window starts at (290, 150); on a 1280 ×
    // 720 area alignedRect gives negative offsets, which the next step moves back to the desktop's
    // top-left corner.
    QRect area = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(1340, 740), desktop);
    // A desktop smaller than the window keeps the title bar reachable.
    area.moveTopLeft(
        QPoint(std::max(area.left(), desktop.left()), std::max(area.top(), desktop.top())));
    setGeometry(area);
}

// Each column gives a field, a caption and a width; the first three also carry footers (the text
// 共计：, the row count under 物品名称, and 条记录), so the footer reads like 共计： 12 条记录.
std::vector<GridColumn> TFrmMain::StockListColumns() {
    return {
        {QStringLiteral("SLXH"), QStringLiteral("序号"), 80, GridFooter::Text,
         QStringLiteral("共计："), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("SBMC"), QStringLiteral("物品名称"), 300, GridFooter::Count, QString(),
         Qt::AlignCenter},
        {QStringLiteral("SBGG"), QStringLiteral("规格型号"), 550, GridFooter::Text,
         QStringLiteral("条记录")},
        {QStringLiteral("SBDW"), QStringLiteral("单位"), 70},
        {QStringLiteral("SLKCL"), QStringLiteral("库存量"), 92},
        {QStringLiteral("SLZRKL"), QStringLiteral("总入库量"), 92},
        {QStringLiteral("SLZCKL"), QStringLiteral("总出库量"), 92},
    };
}

void TFrmMain::createOverviewGrid() {
    DBGridEh_StockList = new DataGrid(m_gridHost);
    DBGridEh_StockList->setObjectName(QStringLiteral("DBGridEh_StockList"));
    DBGridEh_StockList->setColumns(StockListColumns());
    DBGridEh_StockList->setRowIndicator(true);
    // Several rows may be chosen for their limits at once.
    DBGridEh_StockList->setMultiSelection(true);
    if (DMProject) {
        // Only with a data module: without one no query is made, and readOverview returns at once.
        m_stockList = new TQuery(DMProject->ASQLite3DB, this);
        // A project of any size opens at once: rows are read as they are scrolled to.
        m_stockList->setWindowed(true, QStringLiteral("SLXH"));
        connect(m_stockList, &TQuery::chunkFailed, this, [this](const QString& message) {
            ShowError(this, QStringLiteral("库存总览读取数据错误！") + message);
        });
        DBGridEh_StockList->setQuery(m_stockList);
        // A row is coloured only when its SLJCKXH value has a limit; its balance is then compared
        // with that limit.
        DBGridEh_StockList->model()->setRowBackground([this](int row) -> QVariant {
            // With no limits read, every row keeps the grid's own background and no lookup is
            // made.
            if (m_limits.empty())
                return QVariant();
            const TQuery& q = *m_stockList;
            const auto limit =
                m_limits.find(q.Value(row, q.FieldIndex(QStringLiteral("SLJCKXH"))).toLongLong());
            if (limit == m_limits.end())
                return QVariant();
            // The balance as the REAL column keeps it (its exact 15 digits), or as text.
            const QVariant& stored = q.Value(row, q.FieldIndex(QStringLiteral("SLKCL")));
            TDecimal stock;
            try {
                stock = stored.typeId() == QMetaType::Double
                            ? TDecimal::fromDouble(stored.toDouble())
                            : TDecimal::parseStored(TQuery::ValueToText(stored));
            } catch (const EConvertError&) {
                // A balance that cannot be converted leaves the row uncoloured rather than failing
                // the whole paint.
                return QVariant();
            }
            // A negative result picks BelowMinimumColour and a positive one AboveMaximumColour;
            // zero means the balance is within the limits and the row stays plain.
            const int where = limit->second.compare(stock);
            return where < 0 ? QVariant(BelowMinimumColour())
                             : where > 0 ? QVariant(AboveMaximumColour()) : QVariant();
        });
        // The notices come from DMProject->Notifier, so they are followed only when a data module
        // exists.
        followChanges();
    }
    m_overviewLayout->addWidget(DBGridEh_StockList);

    PopupMenu_KCZL = new QMenu(this);
    PopupMenu_KCZL->setObjectName(QStringLiteral("PopupMenu_KCZL"));
    KCZL_DEL = PopupMenu_KCZL->addAction(QStringLiteral("删除"));
    KCZL_DEL->setObjectName(QStringLiteral("KCZL_DEL"));
    KCZL_YJ = PopupMenu_KCZL->addAction(QStringLiteral("设置库存预警…"));
    KCZL_YJ->setObjectName(QStringLiteral("KCZL_YJ"));
    DBGridEh_StockList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh_StockList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                // The click that asks for the pop-up has already made its row the remembered
                // one, or forgotten it where there was no row.
                for (QAction* write : {KCZL_DEL, KCZL_YJ})
                    write->setEnabled(!LbXH->text().isEmpty());
                PopupMenu_KCZL->popup(DBGridEh_StockList->mapToGlobal(pos));
            });
}

void TFrmMain::btnSearchClick() {
    // checkedSearchText returns empty when there is nothing to search for, and then the overview
    // is not re-read.
    const QString text = static_cast<TSearchPanel*>(Panel_Search)->checkedSearchText();
    if (text.isEmpty())
        return;
    QString column;
    // Only the combo's first two entries map to a column; any other index leaves the current
    // search unchanged.
    if (cbblist->currentIndex() == 0)
        column = QStringLiteral("SBMC");
    else if (cbblist->currentIndex() == 1)
        column = QStringLiteral("SBGG");
    else
        return;
    // The search is kept, so re-reads after later data changes keep the same filter until 刷新
    // clears it.
    m_search = {column, text};
    readOverview();
}

void TFrmMain::BtnRefClick() {
    // The overview is re-read unfiltered before the widgets are reset, and the remembered row is
    // forgotten, so deleting needs a new click.
    m_search = {};
    readOverview();
    edtSearch->clear();
    cbblist->setCurrentIndex(0);
    LbXH->clear();
    LbMC->clear();
    LbJCKXH->clear();
    edtSearch->setFocus();
}

void TFrmMain::readOverview() {
    if (!m_stockList)
        return;
    // Remembering which project the rows belong to lets a later project change tell that the
    // remembered row is stale.
    m_overviewProject = CurrentProjectNo;
    // The limits before the rows: the grid colours them as it resets.
    int below = 0;
    // A failed limits read leaves an empty map, so rows are still read but not coloured; below
    // receives the count shown in the status bar.
    m_limits = DMProject->Read_StockLimits(CurrentProjectNo, &below)
                   .value_or(std::unordered_map<qint64, TWarningData::TStockLimit>());
    DMProject->Read_KCZL_Info(*m_stockList, CurrentProjectNo, m_search);
    showWarningCount(below);
}

QColor TFrmMain::BelowMinimumColour() { return QColor(0xff, 0xd0, 0xd0); }
QColor TFrmMain::AboveMaximumColour() { return QColor(0xff, 0xee, 0xb0); }

void TFrmMain::showWarningCount(int below) {
    // Said in the status bar, never in a box: it would stand in the way at every start.
    StatusPane_Warnings->setVisible(below > 0);
    if (below > 0)
        StatusPane_Warnings->setText(QStringLiteral("库存预警：%1 项物品低于最低库存").arg(below));
}

void TFrmMain::followChanges() {
    TDataNotifier* notifier = &DMProject->Notifier;
    // Before the login (the window hidden, nothing read) there is nothing to follow.
    const auto again = [this] {
        GuardedFollowUp(this, [this] {
            if (m_stockList->Active() || isVisible())
                readOverview();
        });
    };
    // An empty project means the change may touch any project; otherwise only the current
    // project's changes cause a re-read.
    connect(notifier, &TDataNotifier::stockChanged, this, [this, again](const QString& project) {
        if (project.isEmpty() || project == CurrentProjectNo)
            again();
    });
    // Catalogue changes re-read unconditionally, since names and units shown in every project's
    // overview may have changed.
    connect(notifier, &TDataNotifier::catalogueChanged, this, again);
    const auto projectChosen = [this, again] {
        RefreshProjectLabel();
        // A row remembered from another project's overview must not be deleted in this one.
        if (m_overviewProject != CurrentProjectNo) {
            LbXH->clear();
            LbMC->clear();
            LbJCKXH->clear();
        }
        again();
    };
    connect(notifier, &TDataNotifier::currentProjectChanged, this, projectChosen);
    // A restore: the current project is the restored file's, read as at start-up.
    connect(notifier, &TDataNotifier::fileReplaced, this, [this, projectChosen] {
        // LoadCurrentProject runs as its own guarded step before projectChosen, so the label and
        // the stale-row check use the restored file's project.
        GuardedFollowUp(this, [this] { LoadCurrentProject(); });
        projectChosen();
    });
}

void TFrmMain::DBGridEh_StockListCellClick() {
    const QString rowNo = DBGridEh_StockList->currentFieldText(QStringLiteral("SLXH"));
    // An empty SLXH means the click hit no row; all three labels are cleared so that deleting
    // finds nothing chosen.
    if (rowNo.isEmpty()) {
        LbXH->clear();
        LbMC->clear();
        LbJCKXH->clear();
        return;
    }
    LbXH->setText(rowNo);
    LbMC->setText(DBGridEh_StockList->currentFieldText(QStringLiteral("SBMC")));
    LbJCKXH->setText(DBGridEh_StockList->currentFieldText(QStringLiteral("SLJCKXH")));
}

void TFrmMain::KCZL_DELClick() {
    if (LbXH->text().isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择需要删除的内容！"));
        return;
    }
    const QString row = QStringLiteral("序号为：") + LbXH->text() + QStringLiteral("；名称为：") +
                        LbMC->text();
    // The number of movements is read first for the question; an empty result means the read
    // failed, and the method ends without asking or deleting.
    const std::optional<int> records = DMProject->Count_KCZL_Records(CurrentProjectNo, LbJCKXH->text());
    if (!records)
        return;
    // The opening quotation mark stands between 删 and 除 in the question as it always has.
    if (AskYesNo(this, QStringLiteral("是否要删“除") + row +
                           QStringLiteral("”的库存总览信息？\r 删除后所有出入库信息也一并删除！ ") +
                           QStringLiteral("\r将删除该物品在本项目中的全部%1条出入库记录，删除后可在“回收站”中恢复。")
                               .arg(*records))) {
        const QString error =
            DMProject->Delete_KCZL_Info(CurrentProjectNo, LbXH->text(), LbJCKXH->text());
        if (error.isEmpty())
            ShowInfo(this, QStringLiteral("“") + row + QStringLiteral("”的库存总览信息已经删除！"));
        else
            ShowFollowUpError(this, QStringLiteral("“") + row + QStringLiteral("”的库存总览信息删除失败！"));
    }
    // Reached after either answer: the overview is re-read and the remembered row forgotten in
    // both cases.
    BtnRefClick();
}

void TFrmMain::KCZL_YJClick() {
    QStringList items = DBGridEh_StockList->chosenFieldTexts(QStringLiteral("SLJCKXH"));
    // names' first entry becomes the name passed to the dialog, falling back to LbMC when nothing
    // is chosen in the grid.
    const QStringList names = DBGridEh_StockList->chosenFieldTexts(QStringLiteral("SBMC"));
    // With no rows chosen in the grid, the remembered clicked row stands in as the only item.
    if (items.isEmpty() && !LbJCKXH->text().isEmpty())
        items << LbJCKXH->text();
    if (items.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择需要设置库存预警的物品！"));
        return;
    }
    // The overview re-reads (and recolours) itself when the data module tells of the change.
    TFrmStockLimits dialog(this, items, names.value(0, LbMC->text()));
    Dialogs().runModal(&dialog);
}

void TFrmMain::BtnExportClick() {
    ExportGridToXls(this, DBGridEh_StockList, QStringLiteral("项目库存总览列表已经保存到 "),
                    QStringLiteral("库存总览"), {ProjectTitleLine()});
}

// Clears the global LogFile only while it still points at this window's log; m_logFile itself is
// destroyed after this body runs.
TFrmMain::~TFrmMain() {
    // Nothing writes to the run log after the main window is gone.
    if (LogFile == m_logFile.get())
        LogFile = nullptr;
}

bool TFrmMain::runLoginGate() {
    // The window stays hidden during the login; the login's callback shows it once the connection
    // is made.
    hide();
    // The log is created only once per window, so a second call keeps the existing one and does
    // not write the kept entries again.
    if (!m_logFile) {
        m_logFile = m_logFolder.isEmpty()
                        ? std::make_unique<TLogFile>()
                        : std::make_unique<TLogFile>(m_logFolder, QStringLiteral("Tallyvane"));
        LogFile = m_logFile.get();
        // What went wrong before the log existed (the schema additions at the opening).
        WriteKeptLog(*m_logFile);
    }
    bool accepted = false;
    {
        // A server is connected only by the login: its name and mode are known from then on.
        TFrmLogin login(m_settings, [this] {
            showConnection();
            show();
        });
        // Acceptance alone is not enough: a login that asks for termination counts as refused.
        accepted = Dialogs().runModal(&login) == QDialog::Accepted && !login.terminateRequested();
    }
    if (!accepted) {
        // Hidden again, because the login's callback may already have shown the window.
        hide();
        return false;
    }
    // Formats, project and overview are read under one guard after the login, when the connection
    // and the user are known.
    Guarded(this, [this] {
        ApplyRunFormats();
        LoadCurrentProject();
        readOverview();
    });
    return true;
}

// A failed read (a lock held by another program) keeps the project the program had: a
// movement is never recorded under an empty project.
void TFrmMain::LoadCurrentProject() {
    // A failed read keeps the project the program had (none at start-up), and the label
    // shows it in its usual form.
    if (const auto project = DMProject->Read_CurrentProject()) {
        CurrentProjectNo = project->first;
        CurrentProjectName = project->second;
    }
    RefreshProjectLabel();
}

void TFrmMain::RefreshProjectLabel() {
    LbUSXMXX->setText(QStringLiteral("当前使用项目：") + CurrentProjectNo + QStringLiteral("/") +
                      CurrentProjectName + QStringLiteral("  "));
}

void TFrmMain::showConnection() {
    // With no data module yet, the window counts as writable.
    const bool readOnly = DMProject && DMProject->ReadOnly();
    const QString mode = readOnly ? QStringLiteral("【只读】") : QString();
    setWindowTitle((onServer() ? kServerTitle : kTitle) + mode);
    // Before the status bar exists, only the window title is set.
    if (!StatusPane_Title)
        return;
    const QString server = onServer() ? DMProject->ASQLite3DB.serverName() : QString();
    StatusPane_Title->setText(
        windowTitle() + (server.isEmpty() ? QString() : QStringLiteral("    服务器：") + server) +
        (readOnly ? QStringLiteral("    只读：服务器不接受修改") : QString()));
    // Every write the connection or the user's role does not allow is greyed rather than
    // failing at its first save.
    GreyWritesNotAllowed();
    // Writing is barred either by a read-only connection or by a user without the movements right.
    const bool mayNotWrite = readOnly || (DMProject && !DMProject->May(TRight::Movements));
    // The readOnly property marks actions that are already barred, so repeated calls after each
    // connection do not add more handlers.
    if (mayNotWrite && KCZL_DEL && !KCZL_DEL->property("readOnly").toBool()) {
        for (QAction* write : {KCZL_DEL, KCZL_YJ}) {
            write->setProperty("readOnly", true);
            write->setEnabled(false);
            // Anything that enables these actions later, such as the pop-up enabling them for a
            // chosen row, is undone at once through the changed signal.
            connect(write, &QAction::changed, this, [write] {
                if (write->isEnabled())
                    write->setEnabled(false);
            });
        }
    }
}

void TFrmMain::refreshClock() {
    const QDateTime now = QDateTime::currentDateTime();
    StatusPane_Clock->setText(DateToText(now.date()) + QStringLiteral(" ") +
                              TimeToText(now.time()));
}

void TFrmMain::BtnPrjClick() {
    TFrmProject window(this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnSInClick() {
    TFrmPrjStorage w(this);
    Dialogs().runModal(&w);
}

void TFrmMain::BtnSExpClick() {
    TFrmPrjExport w(this);
    Dialogs().runModal(&w);
}

void TFrmMain::BtnSBaseClick() {
    TFrmStockBase w(this);
    Dialogs().runModal(&w);
}

void TFrmMain::BtnKCPDClick() {
    TFrmKCPD window(this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnReportsClick() {
    TFrmReports window(this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnWarningsClick() {
    TFrmStockWarnings window(this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnPlansClick() {
    TFrmMaterialPlans window(this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnPrintClick() {
    PrintTable(this, GridPrintTable(DBGridEh_StockList, QStringLiteral("库存总览"), {ProjectTitleLine()}));
}

void TFrmMain::BtnuppwdClick() {
    TFrmUpPwd dialog(this);
    Dialogs().runModal(&dialog);
}

void TFrmMain::BtnMaintainClick() {
    // A restore or a rebuild is told by the data module: the overview follows it by itself.
    TFrmMaintain window(this, AppPath + QStringLiteral("Backup"));
    Dialogs().runModal(&window);
}

void TFrmMain::BtnOperationLogClick() {
    TFrmOperationLog window(this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnReceiptDocClick() {
    TFrmDocument window(TDocumentKind::Receipt, this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnIssueDocClick() {
    TFrmDocument window(TDocumentKind::Issue, this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnSuppliersClick() {
    TFrmParties window(TPartyKind::Supplier, this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnTeamsClick() {
    TFrmParties window(TPartyKind::Team, this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnUsersClick() {
    TFrmUsers window(this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnRecycleBinClick() {
    TFrmRecycleBin window(this);
    Dialogs().runModal(&window);
}

void TFrmMain::BtnExitClick() {
    close();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    event->ignore(); // only a confirmed exit closes
    // FormClose accepts only on a yes; because the event starts out ignored, an exception inside
    // the guard leaves the window open.
    Guarded(this, [&] { FormClose(event); });
}

void TFrmMain::FormClose(QCloseEvent* event) {
    if (AskYesNo(this, QStringLiteral("是否要退出\"Tallyvane\"？"), QStringLiteral("退出系统")))
        event->accept();
    else
        event->ignore();
}
