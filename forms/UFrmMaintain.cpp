/*
 * Builds the data maintenance dialog with three tabs: backups, restore and a stock check. The
 * backup and restore tabs show the same m_backupList. showBackups fills it either from inspected
 * local .db backups or from a plain listing of pg_dump archives on a server. Long steps run
 * through TWindowTask, which sets m_task and shows the progress panel while the window's event
 * loop keeps turning; reject() and closeEvent() check m_task to turn closing into a cancel
 * request. The check fills m_differences through the data module, and 重算库存 is enabled only while
 * that list has rows it can repair. On a server the restore tab shows only an explanatory text.
 */
#include "UFrmMaintain.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "GridExport.h"
#include "HandlerGuard.h"
#include "SearchPanel.h"
#include "ToolIcons.h"
#include "UDM.h"
#include "UDM_Maintenance.h"
#include "UPublic.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QUrl>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <thread>

namespace {

const QString kDbFilter = QStringLiteral("数据库文件 (*.db)|*.db");
const QString kDumpFilter = QStringLiteral("PostgreSQL 备份文件 (*.dump)|*.dump");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A tab: a row of buttons above a grid.
QHBoxLayout* tabPage(QWidget* tab, DataGrid* grid) {
    auto* panel = new QWidget(tab);
    panel->setFixedHeight(45);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    auto* page = new QVBoxLayout(tab);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(panel);
    page->addWidget(grid, 1);
    return row;
}

QLabel* addNote(QWidget* parent, QHBoxLayout* row, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    row->addSpacing(12);
    row->addWidget(label, 1);
    return label;
}

QString describe(const Maintenance::TDatabaseFileInfo& info) {
    return QStringLiteral("备份时间：%1；物品 %2 种，项目 %3 个，入库记录 %4 条，出库记录 %5 条")
        .arg(info.made.toString(kTimeFormat))
        .arg(info.items)
        .arg(info.projects)
        .arg(info.storageIns)
        .arg(info.exportOuts);
}

} // namespace

// Runs a long step on a worker thread while the window's own event loop keeps turning: the
// window paints, says what it is doing and offers "取消"; its other controls wait. A thread
// rather than events processed inside the step, because the engine's waits for a lock and
// its long single steps (a page copy, integrity_check) cannot process events.
class TFrmMaintain::TWindowTask : public Maintenance::TLongTask {
public:
    TWindowTask(TFrmMaintain& window, const QString& what) : m_window(window), m_what(what) {}

    // m_task is saved and restored, so the Cancel button and the close handlers always reach the
    // innermost task that is running.
    void run(const std::function<void()>& work) override {
        TWindowTask* outer = m_window.m_task;
        m_window.m_task = this;
        m_window.setBusy(m_what);
        QEventLoop loop;
        std::exception_ptr failure;
        // The worker captures by reference. failure is written on the worker and read only after
        // join(), which orders the two accesses.
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            // A queued call makes quit() run on the GUI thread inside the loop. If the work ends
            // before exec() starts, the queued call waits in the event queue and still ends the
            // loop.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // While the loop turns, the Cancel button's handler can run and call requestCancel() on
        // this task.
        loop.exec();
        worker.join();
        m_window.m_task = outer;
        m_window.setBusy(QString());
        // The work's exception is rethrown on the GUI thread after the window is idle again, so
        // callers see it as if the work had run directly.
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    TFrmMaintain& m_window;
    QString m_what;
};

TFrmMaintain::TFrmMaintain(QWidget* owner, const QString& backupFolder)
    : QDialog(owner), m_backupFolder(backupFolder),
      m_onServer(DMProject && DMProject->ASQLite3DB.isServer()) {
    setObjectName(QStringLiteral("FrmMaintain"));
    setWindowTitle(QStringLiteral("数据维护"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(1120, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar->setFixedHeight(44);
    BtnClose = AddToolButton(ToolBar, QStringLiteral("BtnClose"), QStringLiteral("关闭"),
                             ToolIcon::Close);
    layout->addWidget(ToolBar);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);
    PnlProgress = new QWidget(this);
    PnlProgress->setObjectName(QStringLiteral("PnlProgress"));
    auto* progressRow = new QHBoxLayout(PnlProgress);
    progressRow->setContentsMargins(8, 4, 8, 4);
    LbProgress = new QLabel(PnlProgress);
    LbProgress->setObjectName(QStringLiteral("LbProgress"));
    progressRow->addWidget(LbProgress, 1);
    BtnCancel = new QPushButton(QStringLiteral("取消"), PnlProgress);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Auto-default is off, so pressing Enter in the dialog does not press Cancel.
    BtnCancel->setAutoDefault(false);
    progressRow->addWidget(BtnCancel);
    layout->addWidget(PnlProgress);
    // The progress row stays hidden until setBusy gets a non-empty text.
    PnlProgress->hide();

    const auto makeGrid = [](QWidget* tab, const QString& name,
                             const std::vector<GridColumn>& columns, TQuery* query) {
        auto* grid = new DataGrid(tab);
        grid->setObjectName(name);
        grid->setColumns(columns);
        // Each of these grids freezes only its first column.
        grid->setFrozenColumns(1);
        grid->setQuery(query);
        return grid;
    };

    // ---- "数据备份"
    TabSheet_Backup = new QWidget(PageControl);
    TabSheet_Backup->setObjectName(QStringLiteral("TabSheet_Backup"));
    PageControl->addTab(TabSheet_Backup, QStringLiteral("数据备份"));
    DBGridEh_Backup = makeGrid(TabSheet_Backup, QStringLiteral("DBGridEh_Backup"),
                               m_onServer ? ServerBackupColumns() : BackupColumns(),
                               &m_backupList);
    QHBoxLayout* row = tabPage(TabSheet_Backup, DBGridEh_Backup);
    BtnBackup = AddPanelButton(TabSheet_Backup, row, QStringLiteral("BtnBackup"),
                          QStringLiteral("立即备份"));
    BtnBackupRef = AddPanelButton(TabSheet_Backup, row, QStringLiteral("BtnBackupRef"),
                             QStringLiteral("刷新"));
    BtnBackupExport = AddPanelButton(TabSheet_Backup, row, QStringLiteral("BtnBackupExport"),
                                QStringLiteral("导出数据"));
    BtnOpenFolder = AddPanelButton(TabSheet_Backup, row, QStringLiteral("BtnOpenFolder"),
                                   QStringLiteral("打开数据文件夹"));
    BtnOpenFolder->setToolTip(QStringLiteral("数据文件夹：") +
                              QDir::toNativeSeparators(QDir(AppPath).absolutePath()));
    LbBackupFolder = addNote(TabSheet_Backup, row, QStringLiteral("LbBackupFolder"));
    LbBackupFolder->setText(
        QStringLiteral("每天首次启动时自动备份到“%1”，保留最近 %2 份")
            .arg(QDir::toNativeSeparators(backupFolder))
            .arg(Maintenance::kKeepBackups));
    if (m_onServer) {
        // The local folder holds no data of the server: the button leads to the backups.
        BtnOpenFolder->setText(QStringLiteral("打开备份文件夹"));
        BtnOpenFolder->setToolTip(QStringLiteral("备份文件夹：") +
                                  QDir::toNativeSeparators(backupFolder));
        LbBackupFolder->setText(
            QStringLiteral("网络版：“立即备份”用 PostgreSQL 的 pg_dump 把服务器上的数据备份为 .dump "
                           "文件，存放在“%1”")
                .arg(QDir::toNativeSeparators(backupFolder)));
        LbBackupFolder->setWordWrap(true);
    }

    // ---- "数据恢复": the same list, to pick from
    TabSheet_Restore = new QWidget(PageControl);
    TabSheet_Restore->setObjectName(QStringLiteral("TabSheet_Restore"));
    PageControl->addTab(TabSheet_Restore, QStringLiteral("数据恢复"));
    DBGridEh_Restore = makeGrid(TabSheet_Restore, QStringLiteral("DBGridEh_Restore"),
                                BackupColumns(), &m_backupList);
    row = tabPage(TabSheet_Restore, DBGridEh_Restore);
    BtnRestore = AddPanelButton(TabSheet_Restore, row, QStringLiteral("BtnRestore"),
                           QStringLiteral("恢复所选备份"));
    BtnRestoreFile = AddPanelButton(TabSheet_Restore, row, QStringLiteral("BtnRestoreFile"),
                               QStringLiteral("从文件恢复…"));
    addNote(TabSheet_Restore, row, QStringLiteral("LbRestoreNote"))
        ->setText(QStringLiteral("恢复前会先把当前数据备份到自动备份文件夹"));
    LbServerRestore = new QLabel(TabSheet_Restore);
    LbServerRestore->setObjectName(QStringLiteral("LbServerRestore"));
    LbServerRestore->setWordWrap(true);
    LbServerRestore->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LbServerRestore->setMargin(24);
    QFont noteFont = LbServerRestore->font();
    noteFont.setPixelSize(16);
    LbServerRestore->setFont(noteFont);
    LbServerRestore->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LbServerRestore->setText(TDMProject::ServerRestoreText());
    // The cast relies on tabPage having installed a QVBoxLayout on the tab. The note takes the
    // remaining height below the grid.
    static_cast<QVBoxLayout*>(TabSheet_Restore->layout())->addWidget(LbServerRestore, 1);
    if (m_onServer) {
        // Restoring a file would write into the local file, never the server's data.
        row->parentWidget()->hide(); // the restore's buttons and note
        DBGridEh_Restore->hide();
        BtnRestore->setEnabled(false);
        BtnRestoreFile->setEnabled(false);
    }
    LbServerRestore->setVisible(m_onServer);

    // ---- "库存核对"
    TabSheet_Check = new QWidget(PageControl);
    TabSheet_Check->setObjectName(QStringLiteral("TabSheet_Check"));
    PageControl->addTab(TabSheet_Check, QStringLiteral("库存核对"));
    if (DMProject)
        m_differences = new TQuery(DMProject->ASQLite3DB, this);
    DBGridEh_Check = makeGrid(TabSheet_Check, QStringLiteral("DBGridEh_Check"), CheckColumns(),
                              m_differences);
    row = tabPage(TabSheet_Check, DBGridEh_Check);
    BtnCheck = AddPanelButton(TabSheet_Check, row, QStringLiteral("BtnCheck"),
                         QStringLiteral("开始核对"));
    BtnRebuild = AddPanelButton(TabSheet_Check, row, QStringLiteral("BtnRebuild"),
                           QStringLiteral("重算库存"));
    BtnCheckExport = AddPanelButton(TabSheet_Check, row, QStringLiteral("BtnCheckExport"),
                               QStringLiteral("导出数据"));
    LbCheckResult = addNote(TabSheet_Check, row, QStringLiteral("LbCheckResult"));
    LbCheckResult->setText(QStringLiteral("核对每个项目的库存记录与其入库、出库记录是否一致"));
    // Rebuild stays disabled until a check has listed rows that can be repaired.
    BtnRebuild->setEnabled(false);

    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        if (m_task)
            m_task->requestCancel();
        // The label changes even when no task is running. The step itself decides when it stops.
        LbProgress->setText(QStringLiteral("正在取消…"));
    });
    connect(BtnClose, &QToolButton::clicked, this, GUARDED(this, BtnCloseClick));
    connect(BtnBackup, &QPushButton::clicked, this, GUARDED(this, BtnBackupClick));
    connect(BtnBackupRef, &QPushButton::clicked, this, GUARDED(this, BtnBackupRefClick));
    connect(BtnBackupExport, &QPushButton::clicked, this, GUARDED(this, BtnBackupExportClick));
    connect(BtnOpenFolder, &QPushButton::clicked, this, GUARDED(this, BtnOpenFolderClick));
    connect(BtnRestore, &QPushButton::clicked, this, GUARDED(this, BtnRestoreClick));
    connect(BtnRestoreFile, &QPushButton::clicked, this, GUARDED(this, BtnRestoreFileClick));
    connect(BtnCheck, &QPushButton::clicked, this, GUARDED(this, BtnCheckClick));
    connect(BtnRebuild, &QPushButton::clicked, this, GUARDED(this, BtnRebuildClick));
    connect(BtnCheckExport, &QPushButton::clicked, this, GUARDED(this, BtnCheckExportClick));
}

std::vector<GridColumn> TFrmMaintain::BackupColumns() {
    // The footer cells combine into one line such as "共计： 5 个备份": the text, the count of the time
    // column, then the text after it.
    return {
        {QStringLiteral("BFMC"), QStringLiteral("备份文件"), 220, GridFooter::Text,
         QStringLiteral("共计："), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("BFSJ"), QStringLiteral("备份时间"), 160, GridFooter::Count, QString(),
         Qt::AlignCenter},
        {QStringLiteral("BFDX"), QStringLiteral("大小(KB)"), 90, GridFooter::Text,
         QStringLiteral("个备份")},
        {QStringLiteral("BFWP"), QStringLiteral("物品数"), 80},
        {QStringLiteral("BFXM"), QStringLiteral("项目数"), 80},
        {QStringLiteral("BFRK"), QStringLiteral("入库记录数"), 100},
        {QStringLiteral("BFCK"), QStringLiteral("出库记录数"), 100},
        {QStringLiteral("BFZT"), QStringLiteral("状态"), 240},
    };
}

// The same footer as BackupColumns, with wider name and state columns and no count columns.
std::vector<GridColumn> TFrmMaintain::ServerBackupColumns() {
    return {
        {QStringLiteral("BFMC"), QStringLiteral("备份文件"), 300, GridFooter::Text,
         QStringLiteral("共计："), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("BFSJ"), QStringLiteral("备份时间"), 160, GridFooter::Count, QString(),
         Qt::AlignCenter},
        {QStringLiteral("BFDX"), QStringLiteral("大小(KB)"), 90, GridFooter::Text,
         QStringLiteral("个备份")},
        {QStringLiteral("BFZT"), QStringLiteral("状态"), 360},
    };
}

std::vector<GridColumn> TFrmMaintain::CheckColumns() {
    // The footer reads, for example, "共计： 7 处差异". The SL columns are the stored values and the JS
    // columns are the values computed from the movements.
    return {
        {QStringLiteral("HDLB"), QStringLiteral("差异类别"), 100, GridFooter::Text,
         QStringLiteral("共计："), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("SLHTBH"), QStringLiteral("合同编号"), 100, GridFooter::Count, QString(),
         Qt::AlignCenter},
        {QStringLiteral("SLJCKXH"), QStringLiteral("物品编号"), 70, GridFooter::Text,
         QStringLiteral("处差异")},
        {QStringLiteral("SBMC"), QStringLiteral("物品名称"), 140},
        {QStringLiteral("SBGG"), QStringLiteral("规格型号"), 140},
        {QStringLiteral("SLKCL"), QStringLiteral("库存量"), 80},
        {QStringLiteral("SLZRKL"), QStringLiteral("总入库量"), 80},
        {QStringLiteral("SLZCKL"), QStringLiteral("总出库量"), 80},
        {QStringLiteral("JSKCL"), QStringLiteral("应有库存量"), 90},
        {QStringLiteral("JSZRKL"), QStringLiteral("应有总入库量"), 100},
        {QStringLiteral("JSZCKL"), QStringLiteral("应有总出库量"), 100},
    };
}

void TFrmMaintain::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // As in the list windows, only a show made by the program refreshes; restoring a minimized
    // window does not.
    if (!event->spontaneous())
        Guarded(this, [this] { FormShow(); });
}

void TFrmMaintain::FormShow() { BtnBackupRefClick(); }

namespace {

// One line of the backup list, newest first when shown.
struct BackupLine {
    QString path, made, state;
    qint64 kilobytes = 0;
    std::optional<std::array<qint64, 4>> counts; // items, projects, storage-ins, export-outs
};

// The list's rows as a result of their own: they describe files, not the stock database.
void showBackups(TQuery& list, std::vector<BackupLine> lines) {
    // With the yyyy-MM-dd HH:mm:ss format, text order equals time order, so comparing strings puts
    // the newest first. Lines with equal times keep their incoming order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const BackupLine& a, const BackupLine& b) { return a.made > b.made; });
    const auto field = [](const char* name, FieldType type) {
        return FieldDef{QString::fromLatin1(name),
                        QString::fromLatin1(type == FieldType::Integer ? "INTEGER" : "TEXT"), type};
    };
    std::vector<FieldDef> fields{field("BFLJ", FieldType::Text),    field("BFMC", FieldType::Text),
                                 field("BFSJ", FieldType::Text),    field("BFDX", FieldType::Integer),
                                 field("BFWP", FieldType::Integer), field("BFXM", FieldType::Integer),
                                 field("BFRK", FieldType::Integer), field("BFCK", FieldType::Integer),
                                 field("BFZT", FieldType::Text)};
    // The cells are filled row by row, nine per line, in the order of fields: path, file name,
    // time, size, four counts and state.
    TCellStore cells = list.TakeCells();
    for (const BackupLine& l : lines) {
        cells.emplace_back(l.path);
        cells.emplace_back(QFileInfo(l.path).fileName());
        cells.emplace_back(l.made);
        cells.emplace_back(l.kilobytes);
        for (int i = 0; i < 4; ++i)
            cells.emplace_back(l.counts ? QVariant((*l.counts)[size_t(i)]) : QVariant());
        cells.emplace_back(l.state);
    }
    list.OpenRows(std::move(fields), std::move(cells));
}

} // namespace

void TFrmMaintain::BtnBackupRefClick() {
    // The old list is closed first, so while the files are read the grids show nothing stale.
    m_backupList.Close();
    if (m_onServer) {
        listServerBackups();
        return;
    }
    // The files are read on the worker: each within its budget, and never their own code.
    std::vector<Maintenance::TDatabaseFileInfo> infos;
    TWindowTask task(*this, QStringLiteral("正在读取备份列表…"));
    task.run([&] {
        for (const QString& path : Maintenance::AutomaticBackups(m_backupFolder)) {
            // Cancelling stops before the next file, and the files already read are still listed.
            if (task.cancelRequested())
                break;
            infos.push_back(Maintenance::InspectDatabaseFile(
                path, false, {0, Maintenance::TLongTask::poller(&task)}));
        }
    });
    std::vector<BackupLine> lines;
    for (const auto& info : infos)
        lines.push_back({info.path, info.made.toString(kTimeFormat),
                         info.problem.isEmpty() ? QStringLiteral("可用") : info.problem,
                         (info.size + 1023) / 1024,
                         std::array<qint64, 4>{qint64(info.items), qint64(info.projects),
                                               qint64(info.storageIns), qint64(info.exportOuts)}});
    showBackups(m_backupList, std::move(lines));
}

// The archives are listed, not opened: only pg_restore reads them.
void TFrmMaintain::listServerBackups() {
    std::vector<BackupLine> lines;
    for (const auto& info : Maintenance::ServerBackups(m_backupFolder))
        lines.push_back({info.path, info.made.toString(kTimeFormat),
                         info.archive ? QStringLiteral("pg_dump 备份，用 pg_restore 恢复")
                                      : QStringLiteral("不是 pg_dump 的备份文件"),
                         (info.size + 1023) / 1024, std::nullopt});
    showBackups(m_backupList, std::move(lines));
}

void TFrmMaintain::BtnBackupClick() {
    const QDateTime now = QDateTime::currentDateTime();
    // On a server the archive goes into the backup folder by default, where the list is.
    if (m_onServer)
        QDir().mkpath(m_backupFolder);
    const QString ending = m_onServer ? Maintenance::kServerBackupSuffix : QStringLiteral(".db");
    QString file = TrimText(Dialogs().saveFileName(
        this, m_onServer ? kDumpFilter : kDbFilter,
        m_onServer ? QDir(m_backupFolder).filePath(Maintenance::ServerBackupName(now))
                   : Maintenance::AutomaticBackupName(now)));
    if (file.isEmpty())
        return;
    // The check ignores case: "x.DB" is kept as it is, while "x" becomes "x.db" (or gets the
    // server suffix).
    if (!file.endsWith(ending, Qt::CaseInsensitive))
        file += ending;
    // The save dialog does not ask (the list exports rely on that), and the ending may have
    // been added just now: an older backup is replaced only after a Yes.
    if (QFileInfo::exists(file) &&
        !AskYesNo(this, QStringLiteral("文件“") + QDir::toNativeSeparators(file) +
                            QStringLiteral("”已经存在，是否替换？")))
        return;
    TWindowTask task(*this, QStringLiteral("正在备份到“%1”…").arg(QDir::toNativeSeparators(file)));
    // A non-empty return is the error text. In that case neither the success message nor the
    // refresh happens.
    if (!DMProject->Backup_Database(file, &task).isEmpty())
        return; // the data module has shown why
    ShowInfo(this, QStringLiteral("数据已经备份到 ") + QDir::toNativeSeparators(file));
    // The list is read again so the new backup appears in it.
    BtnBackupRefClick();
}

void TFrmMaintain::BtnOpenFolderClick() {
    // On a server the backup folder is created so that there is something to open.
    if (m_onServer)
        QDir().mkpath(m_backupFolder);
    const QString folder = QDir(m_onServer ? m_backupFolder : AppPath).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        ShowInfo(this, QStringLiteral("无法打开文件夹，数据文件夹为：") + QDir::toNativeSeparators(folder));
}

void TFrmMaintain::BtnBackupExportClick() {
    ExportGridToXls(this, DBGridEh_Backup, QStringLiteral("备份列表已经保存到 "), QStringLiteral("备份列表"));
}

void TFrmMaintain::BtnRestoreClick() {
    // BFLJ holds the full path. It is a field of the query but not a column of the grid, which
    // shows only the file name.
    const QString file = DBGridEh_Restore->currentFieldText(QStringLiteral("BFLJ"));
    if (file.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择需要恢复的备份！"));
        return;
    }
    restoreFrom(file);
}

void TFrmMaintain::BtnRestoreFileClick() {
    const QString file = TrimText(Dialogs().openFileName(this, kDbFilter));
    if (!file.isEmpty())
        restoreFrom(file);
}

void TFrmMaintain::restoreFrom(const QString& file) {
    const QString name = QDir::toNativeSeparators(file);
    // The file is tested, the user is asked, and only then is it restored; each step can stop the
    // next.
    TWindowTask test(*this, QStringLiteral("正在检查“%1”…").arg(name));
    const auto info = DMProject->Test_RestoreFile(file, &test);
    // Cancelling is checked before the problem text, so a cancelled test is reported as a cancel
    // and not as a faulty file.
    if (test.cancelRequested()) {
        ShowInfo(this, QStringLiteral("已取消，未作任何修改。"));
        return;
    }
    if (!info.problem.isEmpty()) {
        ShowError(this, QStringLiteral("“%1”不能用于恢复：%2").arg(name, info.problem));
        return;
    }
    const QString rebuild =
        info.balancesToRebuild > 0
            ? QStringLiteral("\r备份中有 %1 条库存记录与出入库记录不符，恢复时将按出入库记录重算。")
                  .arg(info.balancesToRebuild)
            : QString();
    if (!AskYesNo(this,
                  QStringLiteral("是否要用“%1”恢复数据？\r%2%3\r恢复前会先备份当前数据，"
                                 "恢复后当前数据将被这个备份替换！")
                      .arg(name, describe(info), rebuild),
                  QStringLiteral("数据恢复")))
        return;
    QString safetyCopy;
    TWindowTask restore(*this, QStringLiteral("正在恢复数据…"));
    // The windows showing the stock read the restored file when the data module tells them.
    const QString error = DMProject->Restore_Database(file, m_backupFolder, &safetyCopy, &restore);
    // The list is refreshed before the error check, so it is current whether or not the restore
    // succeeded.
    BtnBackupRefClick();
    if (!error.isEmpty())
        return; // the data module has shown why
    // The differences shown were checked against the data that has now been replaced, so
    // rebuilding from them is no longer offered.
    BtnRebuild->setEnabled(false);
    ShowInfo(this, QStringLiteral("数据已经恢复！恢复前的数据已备份到 ") +
                       QDir::toNativeSeparators(safetyCopy));
}

void TFrmMaintain::BtnCheckClick() {
    const auto differences = DMProject->Check_KCHD(*m_differences);
    // A result is shown only when the check returned a count; otherwise the label and buttons stay
    // as they were.
    if (differences)
        showCheckResult(*differences);
}

void TFrmMaintain::showCheckResult(int differences) {
    // Rebuild is enabled only by repairable rows. For example, 5 differences with 3 repairable
    // reads "发现 5 处差异，其中 2 处…".
    const int repairable = repairableRows();
    BtnRebuild->setEnabled(repairable > 0);
    if (differences == 0) {
        LbCheckResult->setText(QStringLiteral("库存数据一致，没有发现差异"));
        return;
    }
    QString text = QStringLiteral("发现 %1 处差异").arg(differences);
    if (repairable < differences)
        text += QStringLiteral("，其中 %1 处涉及已删除的物品或项目或为负库存，不能按出入库记录重算")
                    .arg(differences - repairable);
    LbCheckResult->setText(text);
}

int TFrmMaintain::repairableRows() const {
    const TQuery& q = *m_differences;
    const int kind = q.FieldIndex(QStringLiteral("HDLB"));
    // With no open list, or a list without the HDLB field, nothing counts as repairable.
    if (!q.Active() || kind < 0)
        return 0;
    int count = 0;
    for (int row = 0; row < q.RecordCount(); ++row)
        if (Maintenance::RepairableKindText(q.ValueText(row, kind)))
            ++count;
    return count;
}

void TFrmMaintain::BtnRebuildClick() {
    const int repairable = repairableRows();
    if (repairable == 0) {
        ShowInfo(this, QStringLiteral("没有可以重算的库存记录！"));
        return;
    }
    if (!AskYesNo(this,
                  QStringLiteral("是否要按出入库记录重算所列的 %1 条库存记录？\r"
                                 "修改的内容将记入运行日志。")
                      .arg(repairable),
                  QStringLiteral("重算库存")))
        return;
    int changed = 0;
    // The differences query is passed in, so the rebuild works on the rows this window listed.
    const QString error = DMProject->Rebuild_KCHD(&changed, m_differences);
    if (!error.isEmpty()) {
        // The data module has shown why. The list it let go of is read again, so the window
        // never offers a rebuild of rows it no longer shows.
        BtnCheckClick();
        return;
    }
    // After a rebuild, the rows still listed are counted again, which also decides whether Rebuild
    // stays enabled.
    if (m_differences->Active())
        showCheckResult(m_differences->RecordCount());
    ShowInfo(this, QStringLiteral("重算库存完成，共修改 %1 条库存记录！").arg(changed));
}

void TFrmMaintain::BtnCheckExportClick() {
    ExportGridToXls(this, DBGridEh_Check, QStringLiteral("库存核对结果已经保存到 "),
                    QStringLiteral("库存核对结果"));
}

void TFrmMaintain::BtnCloseClick() { close(); }

void TFrmMaintain::setBusy(const QString& what) {
    // An empty text means idle: the page and tool bar are enabled again and the progress panel is
    // hidden.
    const bool busy = !what.isEmpty();
    PageControl->setEnabled(!busy);
    ToolBar->setEnabled(!busy);
    LbProgress->setText(what);
    BtnCancel->setEnabled(true);
    PnlProgress->setVisible(busy);
}

// The window stays while a step runs: Esc or the title bar's close ask the step to stop.
void TFrmMaintain::reject() {
    // While a step runs, Esc asks it to stop and the dialog stays open.
    if (m_task) {
        m_task->requestCancel();
        return;
    }
    QDialog::reject();
}

void TFrmMaintain::closeEvent(QCloseEvent* event) {
    if (m_task) {
        m_task->requestCancel();
        // The close is ignored while a step runs; the step is asked to stop instead.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
