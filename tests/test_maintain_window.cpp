// The "数据维护" window driven through its controls, and its use from the main window.
#include "GridClicks.h"
#include "CommandLine.h"
#include "ForeignLock.h"
#include "DataGrid.h"
#include "GbkCodec.h"
#include "ShellFixture.h"
#include "Startup.h"
#include "UDM_Maintenance.h"
#include "UFrmMaintain.h"
#include "UMain.h"
#include "uProgLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sqlite3.h>

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two items in stock in HT-1, balances that agree with the movements.
const char* const kStock =
    "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'螺纹钢','HRB400','吨'),"
    "(2,'水泥','P.O 42.5','袋');"
    "insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一号楼'),('HT-2','二号楼');"
    "update ProjectNow set CurrentHTBH='HT-1' where id=1;"
    "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values"
    "(1,'7.5','2024-01-01','HT-1'),(2,'3','2024-01-02','HT-1');"
    "insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) values(1,'2.5','2024-02-01','HT-1');"
    "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values"
    "(1,5,7.5,2.5,'HT-1'),(2,3,3,0,'HT-1');";

class MaintainWindowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        exec(QString::fromUtf8(kStock));
        backupFolder = dir.filePath(QStringLiteral("Backup"));
    }
    void clickRow(DataGrid* grid, int row) { ClickGridRow(grid, row); }
    QString backupNow() {
        sqlite3* db = Maintenance::OpenWorkingFile(dbPath);
        QString made;
        EXPECT_EQ(Maintenance::BackupIntoFolder(db, backupFolder, QDateTime::currentDateTime(), &made),
                  QString());
        sqlite3_close_v2(db);
        return made;
    }

    QString backupFolder;
};

TEST_F(MaintainWindowTest, CheckListsDifferencesRebuildRepairsThemAndTheListExports) {
    exec(QStringLiteral("update StockList set SLKCL=9 where SLJCKXH=1;"
                        "delete from StockList where SLJCKXH=2;"));
    TFrmMaintain w(nullptr, backupFolder);
    w.show();
    int changes = 0;
    QObject::connect(&dm->Notifier, &TDataNotifier::stockChanged, [&] { ++changes; });
    w.PageControl->setCurrentWidget(w.TabSheet_Check);
    EXPECT_FALSE(w.BtnRebuild->isEnabled());
    QTest::mouseClick(w.BtnCheck, Qt::LeftButton);

    DataGrid* grid = w.DBGridEh_Check;
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(w.LbCheckResult->text(), QStringLiteral("发现 2 处差异"));
    const QStringList first = {QStringLiteral("库存数不符"), QStringLiteral("HT-1"),
                               QStringLiteral("1"), QStringLiteral("螺纹钢"),
                               QStringLiteral("HRB400"), QStringLiteral("9"), QStringLiteral("7.5"),
                               QStringLiteral("2.5"), QStringLiteral("5"), QStringLiteral("7.5"),
                               QStringLiteral("2.5")};
    for (int c = 0; c < first.size(); ++c)
        EXPECT_EQ(grid->cellText(0, c), first[c]) << c;
    EXPECT_EQ(grid->cellText(1, 0), QStringLiteral("缺少库存记录"));
    EXPECT_EQ(grid->cellText(1, 5), QString());
    EXPECT_EQ(grid->footerCellText(1), QStringLiteral("2"));

    const QString xls = dir.filePath(QStringLiteral("核对"));
    dialogs.saveNames = {xls};
    QTest::mouseClick(w.BtnCheckExport, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo(xls + QStringLiteral(".xls")).size() > 0);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("库存核对结果已经保存到 ") + xls + QStringLiteral(".xls"));

    // No: nothing is written.
    ASSERT_TRUE(w.BtnRebuild->isEnabled());
    dialogs.clear();
    QTest::mouseClick(w.BtnRebuild, Qt::LeftButton);
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNo);
    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("StockList"), QStringLiteral("SLKCL"),
                                 QStringLiteral(" where SLJCKXH=1")),
              QStringLiteral("9"));
    EXPECT_EQ(changes, 0);

    dialogs.answers = {MsgResult::Yes};
    QTest::mouseClick(w.BtnRebuild, Qt::LeftButton);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("重算库存完成，共修改 2 条库存记录！"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(w.LbCheckResult->text(), QStringLiteral("库存数据一致，没有发现差异"));
    EXPECT_FALSE(w.BtnRebuild->isEnabled());
    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("StockList"), QStringLiteral("SLKCL"),
                                 QStringLiteral(" where SLJCKXH=2")),
              QStringLiteral("3"));
}

// Stock below zero, as its movements say: found by the check, never "consistent", and no
// rebuild is offered for it.
TEST_F(MaintainWindowTest, CheckFindsNegativeStockAndOffersNoRebuildForIt) {
    exec(QStringLiteral("insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) values(2,'3.04','2024-02-02','HT-1');"
                        "update StockList set SLKCL=-0.0399999999999991, SLZCKL=3.04 where SLJCKXH=2;"));
    TFrmMaintain w(nullptr, backupFolder);
    w.show();
    w.PageControl->setCurrentWidget(w.TabSheet_Check);
    QTest::mouseClick(w.BtnCheck, Qt::LeftButton);
    ASSERT_EQ(w.DBGridEh_Check->rowCount(), 1);
    EXPECT_EQ(w.DBGridEh_Check->cellText(0, 0), QStringLiteral("库存为负"));
    EXPECT_EQ(w.DBGridEh_Check->cellText(0, 8), QStringLiteral("-0.04"));
    EXPECT_EQ(w.LbCheckResult->text(),
              QStringLiteral("发现 1 处差异，其中 1 处涉及已删除的物品或项目或为负库存，不能按出入库记录重算"));
    EXPECT_FALSE(w.BtnRebuild->isEnabled());
}

TEST_F(MaintainWindowTest, BackupNowAndTheListOfAutomaticBackups) {
    const QString older = backupNow();
    QFile::rename(older, QDir(backupFolder).filePath(QStringLiteral("XMDB-20260101-080000.db")));
    backupNow();
    TFrmMaintain w(nullptr, backupFolder);
    w.show();
    DataGrid* grid = w.DBGridEh_Backup;
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->cellText(1, 0), QStringLiteral("XMDB-20260101-080000.db"));
    EXPECT_EQ(grid->cellText(1, 1), QStringLiteral("2026-01-01 08:00:00"));
    EXPECT_EQ(grid->cellText(1, 3), QStringLiteral("2")); // items
    EXPECT_EQ(grid->cellText(1, 5), QStringLiteral("2")); // storage-ins
    EXPECT_EQ(grid->cellText(1, 7), QStringLiteral("可用"));

    const QString target = dir.filePath(QStringLiteral("今天的备份"));
    dialogs.saveNames = {target};
    QTest::mouseClick(w.BtnBackup, Qt::LeftButton);
    EXPECT_EQ(dialogs.lastFilter, QStringLiteral("数据库文件 (*.db)|*.db"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("数据已经备份到 ") + target + QStringLiteral(".db"));
    const auto info = Maintenance::InspectDatabaseFile(target + QStringLiteral(".db"), true);
    EXPECT_EQ(info.problem, QString());
    EXPECT_EQ(info.exportOuts, 1);

    // The same name again: replaced only after a Yes.
    const QString made = target + QStringLiteral(".db");
    QFile::resize(made, 1024); // marks the earlier copy
    dialogs.clear();
    dialogs.saveNames = {target};
    dialogs.answers = {MsgResult::No};
    QTest::mouseClick(w.BtnBackup, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(),
              QStringList{QStringLiteral("文件“") + made + QStringLiteral("”已经存在，是否替换？")});
    EXPECT_EQ(QFileInfo(made).size(), 1024);
    dialogs.saveNames = {target};
    dialogs.answers = {MsgResult::Yes};
    QTest::mouseClick(w.BtnBackup, Qt::LeftButton);
    EXPECT_EQ(Maintenance::InspectDatabaseFile(made, true).problem, QString());

    // Cancelled: nothing happens.
    dialogs.clear();
    QTest::mouseClick(w.BtnBackup, Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MaintainWindowTest, RestoreFromTheMainWindowRereadsTheCurrentProject) {
    const QString saved = backupNow();
    // After the backup the current project changes and an item is taken out of it.
    exec(QStringLiteral("update ProjectNow set CurrentHTBH='HT-2' where id=1;"
                        "delete from StockList where SLJCKXH=2;"));
    TFrmMain frm(*settings, dir.filePath(QStringLiteral("Log")));
    frm.show();
    CurrentProjectNo = QStringLiteral("HT-2");
    CurrentProjectName = QStringLiteral("二号楼");
    frm.RefreshProjectLabel();
    AppPath = dir.path() + QStringLiteral("/");

    const QString text = dir.filePath(QStringLiteral("notes.db"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("材料清单\n").repeated(500));
    }
    const QByteArray live = bytesOf(dbPath);
    dialogs.modalHook = [&](QDialog* dialog) {
        auto* w = qobject_cast<TFrmMaintain*>(dialog);
        EXPECT_NE(w, nullptr);
        w->show();
        w->PageControl->setCurrentWidget(w->TabSheet_Restore);
        // A text file is refused before any question.
        dialogs.openNames = {text};
        QTest::mouseClick(w->BtnRestoreFile, Qt::LeftButton);
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Error);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("“") + text +
                                           QStringLiteral("”不能用于恢复：所选文件不是本系统的数据库文件"));
        EXPECT_EQ(bytesOf(dbPath), live);

        // Nor the working file itself.
        dialogs.openNames = {dbPath};
        QTest::mouseClick(w->BtnRestoreFile, Qt::LeftButton);
        EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("不能用于恢复：所选文件就是正在使用的数据库文件")));

        // Nothing chosen yet.
        QTest::mouseClick(w->BtnRestore, Qt::LeftButton);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("请先选择需要恢复的备份！"));

        clickRow(w->DBGridEh_Restore, 0);
        dialogs.answers = {MsgResult::Yes};
        QTest::mouseClick(w->BtnRestore, Qt::LeftButton);
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(frm.BtnMaintain, Qt::LeftButton);
    EXPECT_EQ(dialogs.modalDialogs, QStringList{QStringLiteral("FrmMaintain")});

    const QStringList texts = dialogs.texts();
    ASSERT_GE(texts.size(), 2);
    const QString question = texts[texts.size() - 2];
    EXPECT_TRUE(question.startsWith(QStringLiteral("是否要用“") + saved)) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("物品 2 种，项目 2 个，入库记录 2 条，出库记录 1 条")));
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("数据已经恢复！恢复前的数据已备份到 ")));

    EXPECT_EQ(CurrentProjectNo, QStringLiteral("HT-1"));
    EXPECT_EQ(frm.LbUSXMXX->text(), QStringLiteral("当前使用项目：HT-1/一号楼  "));
    EXPECT_EQ(frm.DBGridEh_StockList->rowCount(), 2);
    EXPECT_EQ(Maintenance::AutomaticBackups(backupFolder).size(), 2);
}

TEST_F(MaintainWindowTest, DailyBackupFailureIsLoggedAndTheStartGoesOn) {
    const QString logFolder = dir.filePath(QStringLiteral("Log"));
    {
        QFile blocker(backupFolder); // a file where the folder should be stops root too
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    dm.reset(); // the run makes its own data module
    TStartupOptions options;
    options.dbFile = dbPath;
    options.lockFolder = dir.path();
    options.settingsFile = dir.filePath(QStringLiteral("run.ini"));
    options.logFolder = logFolder;
    options.backupFolder = backupFolder;
    bool loginShown = false;
    dialogs.modalHook = [&](QDialog* dialog) {
        loginShown = dialog->objectName() == QStringLiteral("FrmLogin");
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(dialogs.messages.empty()); // nothing shown to the user
    TLogFile log(logFolder, QStringLiteral("Tallyvane"));
    QFile file(log.fileNameFor(QDate::currentDate()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString logged = gbk::decode(file.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("TDailyBackup"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("无法创建备份文件夹")));

    QFile::remove(backupFolder);
    TDailyBackup fine(dbPath, backupFolder, logFolder);
    EXPECT_TRUE(fine.wait().made);
}

TEST_F(MaintainWindowTest, BackupNowUnderALockStaysUsableAndEndsInTime) {
    TFrmMaintain w(nullptr, backupFolder);
    w.show();
    const QString target = dir.filePath(QStringLiteral("now"));
    TForeignLock other(dbPath);

    // While the copy waits, the window's events keep turning: it says what it does, its other
    // controls wait, and "取消" ends the wait.
    bool seenBusy = false;
    dialogs.saveNames = {target};
    QTimer::singleShot(0, &w, [&] {
        seenBusy = w.PnlProgress->isVisible() && !w.PageControl->isEnabled() &&
                   w.LbProgress->text().startsWith(QStringLiteral("正在备份到"));
        QTest::mouseClick(w.BtnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(w.BtnBackup, Qt::LeftButton);
    EXPECT_TRUE(seenBusy);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("数据备份失败！备份到“") + target +
                                           QStringLiteral(".db”失败：操作已取消")});
    EXPECT_FALSE(w.PnlProgress->isVisible());
    EXPECT_TRUE(w.PageControl->isEnabled());

    // Left alone, the wait ends by itself with the reason.
    dialogs.clear();
    dialogs.saveNames = {target};
    QTest::mouseClick(w.BtnBackup, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Error);
    EXPECT_TRUE(dialogs.last().text.endsWith(Maintenance::LockedText()));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("now*")}).isEmpty());
}

TEST_F(MaintainWindowTest, AMissingDatabaseNamedOnTheCommandLineIsNeverCreated) {
    dm.reset();
    TStartupOptions options;
    options.dbFile = dir.filePath(QStringLiteral("XMBD.db"));
    options.dbMustExist = true;
    options.lockFolder = dir.path();
    options.settingsFile = dir.filePath(QStringLiteral("run.ini"));
    options.logFolder = dir.filePath(QStringLiteral("Log"));
    options.backupFolder = backupFolder;
    dialogs.modalHook = [&](QDialog* dialog) {
        ADD_FAILURE() << "no window expected: " << dialog->objectName().toStdString();
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(RunProgram(options), 2);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("数据库文件“") + options.dbFile +
                                           QStringLiteral("”不存在，程序将退出。")});
    EXPECT_FALSE(QFileInfo::exists(options.dbFile));

    // What reaches the parser once QApplication took its own options.
    const TCommandLine command =
        ParseCommandLine({QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--db"),
                          QStringLiteral("a.db")});
    EXPECT_EQ(command.error, QString());
    EXPECT_FALSE(command.batch());
    EXPECT_TRUE(command.dbGiven);
    EXPECT_EQ(command.dbFile, QStringLiteral("a.db"));
}

// The window on a server's database: the check and the rebuild as on a file; the backup is
// pg_dump's archive in the backup folder; the restore is left to pg_restore, and the local
// file and its backups are neither touched nor shown as the data.
class ServerMaintainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunGlobals();
        if (TestServer().isEmpty())
            GTEST_SKIP() << "no test server (TALLYVANE_TEST_PG); scripts/test starts one";
        server = std::make_unique<TServerSchema>(TServerSchema::Database);
        dm = std::make_unique<TDMProject>(TServerConnection{server->connInfo()},
                                          dir.path() + QStringLiteral("/"));
        ASSERT_TRUE(DbConnected);
        DMProject = dm.get();
        dm->ShowErrorMessage = [](const QString& text) { ShowError(nullptr, text); };
        server->exec(QString::fromUtf8(kStock));
        backupFolder = dir.filePath(QStringLiteral("Backup"));
    }
    void TearDown() override {
        dm.reset();
        server.reset();
        ResetRunGlobals();
    }
    QString stored(const QString& column, const QString& item) {
        return dm->ReadFieldValue(QStringLiteral("StockList"), column,
                                  QStringLiteral(" where SLJCKXH=") + item);
    }

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TServerSchema> server;
    std::unique_ptr<TDMProject> dm;
    QString backupFolder;
};

TEST_F(ServerMaintainWindowTest, CheckRebuildAndBackupWorkOnTheServerRestoreNamesItsTools) {
    // A local file and its automatic backup, as an earlier standalone use left them.
    const QString localFile = CreateFreshDatabase(dir);
    QDir().mkpath(backupFolder);
    ASSERT_TRUE(QFile::copy(localFile, QDir(backupFolder).filePath(QStringLiteral("XMDB-20260101-080000.db"))));
    const QByteArray localBytes = bytesOf(localFile);

    server->exec(QStringLiteral("update StockList set SLKCL=9 where SLJCKXH=1;"
                                "delete from StockList where SLJCKXH=2;"));
    TFrmMaintain w(nullptr, backupFolder);
    w.show();
    int changes = 0;
    QObject::connect(&dm->Notifier, &TDataNotifier::stockChanged, [&] { ++changes; });

    // 数据恢复: one note instead of the file restore.
    w.PageControl->setCurrentWidget(w.TabSheet_Restore);
    EXPECT_TRUE(w.LbServerRestore->isVisible());
    for (const char* tool : {"pg_dump", "pg_restore", "README"})
        EXPECT_TRUE(w.LbServerRestore->text().contains(QLatin1String(tool))) << tool;
    for (QWidget* fileRestore : {static_cast<QWidget*>(w.BtnRestore),
                                 static_cast<QWidget*>(w.BtnRestoreFile),
                                 static_cast<QWidget*>(w.DBGridEh_Restore)})
        EXPECT_FALSE(fileRestore->isVisible());
    EXPECT_FALSE(w.BtnRestore->isEnabled());
    EXPECT_FALSE(w.BtnRestoreFile->isEnabled());

    // 库存核对: the planted differences found, then mended.
    w.PageControl->setCurrentWidget(w.TabSheet_Check);
    QTest::mouseClick(w.BtnCheck, Qt::LeftButton);
    DataGrid* grid = w.DBGridEh_Check;
    ASSERT_EQ(grid->rowCount(), 2) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w.LbCheckResult->text(), QStringLiteral("发现 2 处差异"));
    const QStringList first = {QStringLiteral("库存数不符"), QStringLiteral("HT-1"),
                               QStringLiteral("1"), QStringLiteral("螺纹钢"),
                               QStringLiteral("HRB400"), QStringLiteral("9"), QStringLiteral("7.5"),
                               QStringLiteral("2.5"), QStringLiteral("5"), QStringLiteral("7.5"),
                               QStringLiteral("2.5")};
    for (int c = 0; c < first.size(); ++c)
        EXPECT_EQ(grid->cellText(0, c), first[c]) << c;
    EXPECT_EQ(grid->cellText(1, 0), QStringLiteral("缺少库存记录"));
    ASSERT_TRUE(w.BtnRebuild->isEnabled());

    // Another user changed a balance since the rebuild's snapshot: the server refuses the
    // write (SQLSTATE 40001, raised here by a trigger) and nothing is written.
    server->exec(QStringLiteral(
        "create function busy_f() returns trigger language plpgsql as $$ begin "
        "raise exception 'concurrent update' using errcode = '40001'; end $$;"
        "create trigger busy before update on StockList for each row execute function busy_f();"));
    dialogs.answers = {MsgResult::Yes};
    QTest::mouseClick(w.BtnRebuild, Qt::LeftButton);
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("重算库存失败！其他用户刚刚修改了库存，本次没有修改任何库存记录，"
                             "请重新核对后再重算。"));
    EXPECT_EQ(stored(QStringLiteral("SLKCL"), QStringLiteral("1")), QStringLiteral("9"));
    EXPECT_EQ(stored(QStringLiteral("SLKCL"), QStringLiteral("2")), QString());
    EXPECT_EQ(grid->rowCount(), 2); // checked again: the rebuild is still offered
    EXPECT_TRUE(w.BtnRebuild->isEnabled());
    server->exec(QStringLiteral("drop trigger busy on StockList;"));

    changes = 0;
    dialogs.answers = {MsgResult::Yes};
    QTest::mouseClick(w.BtnRebuild, Qt::LeftButton);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("重算库存完成，共修改 2 条库存记录！"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(w.LbCheckResult->text(), QStringLiteral("库存数据一致，没有发现差异"));
    EXPECT_EQ(stored(QStringLiteral("SLKCL"), QStringLiteral("1")), QStringLiteral("5"));
    EXPECT_EQ(stored(QStringLiteral("SLKCL"), QStringLiteral("2")), QStringLiteral("3"));

    // 数据备份: pg_dump's archive, offered in the backup folder and listed there; the local
    // file's backup is not the server's and is not listed.
    w.PageControl->setCurrentWidget(w.TabSheet_Backup);
    EXPECT_TRUE(w.LbBackupFolder->text().contains(QStringLiteral("pg_dump")));
    EXPECT_EQ(w.DBGridEh_Backup->rowCount(), 0);
    dialogs.clear();
    const QString target = QDir(backupFolder).filePath(QStringLiteral("月底"));
    dialogs.saveNames = {target};
    QTest::mouseClick(w.BtnBackup, Qt::LeftButton);
    EXPECT_EQ(dialogs.lastFilter, QStringLiteral("PostgreSQL 备份文件 (*.dump)|*.dump"));
    EXPECT_EQ(QFileInfo(dialogs.lastInitialName).absolutePath(), QDir(backupFolder).absolutePath());
    EXPECT_TRUE(dialogs.lastInitialName.endsWith(QStringLiteral(".dump")));
    const QString made = target + QStringLiteral(".dump");
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("数据已经备份到 ") + made});
    EXPECT_TRUE(Maintenance::IsServerBackupFile(made));
    ASSERT_EQ(w.DBGridEh_Backup->rowCount(), 1);
    EXPECT_EQ(w.DBGridEh_Backup->cellText(0, 0), QStringLiteral("月底.dump"));
    EXPECT_EQ(w.DBGridEh_Backup->cellText(0, 3), QStringLiteral("pg_dump 备份，用 pg_restore 恢复"));

    EXPECT_EQ(bytesOf(localFile), localBytes);
}

} // namespace
