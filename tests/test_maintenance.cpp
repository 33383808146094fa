// Balance check and rebuild, backups, the daily backup and the restore, on real files.
#include "DataModuleFixture.h"
#include "ForeignLock.h"
#include "KilledWriter.h"
#include "RunTool.h"
#include "GbkCodec.h"
#include "TestDb.h"
#include "UDM.h"
#include "SqlDialect.h"
#include "UDM_Maintenance.h"
#include "uProgLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using Maintenance::DifferenceKind;

namespace {

// Two projects; in P1 items 1..3 with storage-ins and an export-out, balances that agree.
const char* kConsistent = R"(
insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'水泥','P.O42.5','吨'),(2,'钢筋','HRB400','吨'),
  (3,'砂','中砂','方'),(4,'石子','5-25','方');
insert into ProjectInfo(PIHTBH,PIXMMC) values('P1','一号工地'),('P2','二号工地');
insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values(1,'5','2026-01-01','P1'),
  (1,'2.5','2026-01-02','P1'),(2,'10','2026-01-02','P1'),(3,'0.1','2026-01-03','P1'),
  (3,'0.2','2026-01-03','P1'),(1,'7','2026-01-03','P2');
insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) values(1,'2','2026-01-04','P1'),
  (2,'10','2026-01-04','P1');
insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(1,5.5,7.5,2,'P1'),
  (2,0,10,10,'P1'),(3,0.3,0.3,0,'P1'),(1,7,7,0,'P2');
)";

QString dump(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QString out;
    for (const char* table : {"StockBase", "ProjectInfo", "StockStorage", "StockExport",
                              "StockList", "Login", "ProjectNow"}) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, (std::string("select * from ") + table + " order by 1").c_str(),
                           -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            out += QString::fromLatin1(table);
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                out += QLatin1Char('|') +
                       QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
            out += QLatin1Char('\n');
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

QString fixture(const char* name) {
    return QStringLiteral(TALLYVANE_FIXTURES "/") + QString::fromUtf8(name);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct MaintenanceTest : DataModuleTest {
    void SetUp() override {
        DataModuleTest::SetUp();
        if (IsSkipped())
            return;
        exec(QString::fromUtf8(kConsistent));
    }
    QString backupFolder() const { return dir.filePath(QStringLiteral("Backup")); }
    std::vector<Maintenance::TBalanceDifference> check() {
        return Maintenance::CheckBalances(dm->ASQLite3DB.handle());
    }
};

TEST_F(MaintenanceTest, CheckFindsEveryKindOfDifference) {
    struct Case {
        const char* name;
        const char* change;
        std::vector<std::tuple<DifferenceKind, const char*, qint64>> expected;
    };
    const std::vector<Case> cases = {
        {"consistent", "", {}},
        {"balance changed by hand", "update StockList set SLKCL=99 where SLJCKXH=1 and SLHTBH='P1';",
         {{DifferenceKind::Mismatch, "P1", 1}}},
        {"total in changed", "update StockList set SLZRKL=8 where SLJCKXH=1 and SLHTBH='P2';",
         {{DifferenceKind::Mismatch, "P2", 1}}},
        {"missing balance row", "delete from StockList where SLJCKXH=2 and SLHTBH='P1';",
         {{DifferenceKind::MissingRow, "P1", 2}}},
        {"movement of a deleted item", "delete from StockBase where SBXH=3;",
         {{DifferenceKind::ItemDeleted, "P1", 3}}},
        {"row without movements", "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) "
                                  "values(4,5,5,0,'P1');",
         {{DifferenceKind::NoMovements, "P1", 4}}},
        // The movement operations keep a row whose totals went back to 0.
        {"emptied row without movements",
         "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(4,0,0,0,'P1');", {}},
        {"deleted project", "delete from ProjectInfo where PIHTBH='P2';",
         {{DifferenceKind::ProjectDeleted, "P2", 1}}},
        // Stored as its movements say, and still wrong: more went out than came in.
        {"negative stock", "insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) "
                           "values(3,'0.34','2026-01-05','P1');"
                           "update StockList set SLKCL=-0.04, SLZCKL=0.34 where SLJCKXH=3;",
         {{DifferenceKind::NegativeStock, "P1", 3}}},
        {"binary artefact of an earlier version", "update StockList set SLKCL=5.500000000000001, "
                                                  "SLZRKL=7.499999999999999 where SLJCKXH=1 and SLHTBH='P1';", {}},
        {"a difference a person could type", "update StockList set SLKCL=5.5001 where SLJCKXH=1 and SLHTBH='P1';",
         {{DifferenceKind::Mismatch, "P1", 1}}},
        // Far below a relative 1e-9, far above the binary form's error: a real difference.
        {"a difference in the 12th digit", "update StockList set SLKCL=5.50000000001 where SLJCKXH=1 and SLHTBH='P1';",
         {{DifferenceKind::Mismatch, "P1", 1}}},
    };
    const QByteArray pristine = bytesOf(dbPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm->ASQLite3DB.close();
        writeFile(dbPath, pristine);
        exec(QString::fromUtf8(c.change));
        dm->ASQLite3DB.open(dbPath);
        const auto found = check();
        ASSERT_EQ(found.size(), c.expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].kind, std::get<0>(c.expected[i]));
            EXPECT_EQ(found[i].projectNo, QString::fromUtf8(std::get<1>(c.expected[i])));
            EXPECT_EQ(found[i].itemNo, std::get<2>(c.expected[i]));
        }
    }
}

TEST_F(MaintenanceTest, CheckReportsStoredAndComputedNumbersInTheList) {
    exec(QStringLiteral("update StockList set SLKCL=99 where SLJCKXH=1 and SLHTBH='P1';"
                        "delete from StockList where SLJCKXH=2 and SLHTBH='P1';"));
    TQuery q(dm->ASQLite3DB);
    ASSERT_EQ(dm->Check_KCHD(q), 2);
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldAsText(QStringLiteral("HDLB")), QStringLiteral("库存数不符"));
    EXPECT_EQ(q.FieldAsText(QStringLiteral("SBMC")), QStringLiteral("水泥"));
    EXPECT_EQ(q.FieldAsText(QStringLiteral("SLKCL")), QStringLiteral("99"));
    EXPECT_EQ(q.FieldAsText(QStringLiteral("JSKCL")), QStringLiteral("5.5"));
    q.Next();
    EXPECT_EQ(q.FieldAsText(QStringLiteral("HDLB")), QStringLiteral("缺少库存记录"));
    EXPECT_EQ(q.FieldAsText(QStringLiteral("SLZRKL")), QString()); // no stored row
    EXPECT_EQ(q.FieldAsText(QStringLiteral("JSZCKL")), QStringLiteral("10"));

    const auto found = check();
    EXPECT_EQ(Maintenance::DifferenceLine(found[0]),
              QStringLiteral("P1\t1\t7.5\t2\t99\t7.5\t2\t5.5\t库存数不符"));
    EXPECT_EQ(Maintenance::DifferenceLine(found[1]), QStringLiteral("P1\t2\t\t\t\t10\t10\t0\t缺少库存记录"));
}

TEST_F(MaintenanceTest, RebuildRepairsTheListedRowsAndNothingElse) {
    exec(QStringLiteral(
        "update StockList set SLKCL=99, SLZCKL=1 where SLJCKXH=1 and SLHTBH='P1';"
        "delete from StockList where SLJCKXH=2 and SLHTBH='P1';"
        "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(4,5,5,0,'P2');"
        "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values(9,'3','2026-01-05','P1');"));
    const QString before = dump(dbPath);
    int changed = -1;
    TQuery list(dm->ASQLite3DB);
    EXPECT_EQ(dm->Rebuild_KCHD(&changed, &list), QString());
    EXPECT_EQ(changed, 3);
    EXPECT_TRUE(shown.isEmpty());

    // Only the movement of the unknown item 9 is left: it cannot be rebuilt from anything.
    const auto left = check();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind, DifferenceKind::ItemDeleted);
    EXPECT_EQ(list.RecordCount(), 1); // checked again

    const QString after = dump(dbPath);
    // Everything but the three balance rows is as before.
    QStringList b = before.split(QLatin1Char('\n')), a = after.split(QLatin1Char('\n'));
    const auto balanceRow = [](const QString& l) { return l.startsWith(QLatin1String("StockList")); };
    b.removeIf(balanceRow);
    a.removeIf(balanceRow);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(after.contains(QStringLiteral("StockList|1|1|5.5|7.5|2.0|P1"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("|2|0.0|10.0|10.0|P1")));
    EXPECT_TRUE(after.contains(QStringLiteral("|4|0.0|0.0|0.0|P2")));
    EXPECT_TRUE(logText().contains(QStringLiteral("合同编号 P1，物品编号 2：库存量 无→0")));
    EXPECT_TRUE(logText().contains(QStringLiteral("共修改 3 条库存记录")));
    // One operation-log line holds the three rows as stored (two of them) and as written.
    TStatement line(dm->ASQLite3DB, QStringLiteral("select OLJL, OLQ, OLH from OperationLog where OLDZ='库存重算'"));
    ASSERT_TRUE(line.step());
    EXPECT_EQ(line.qtext(0), QStringLiteral("3"));
    EXPECT_TRUE(LogValuesText(line.qtext(1)).startsWith(QStringLiteral("库存记录=2\n"))) << line.qtext(1).toStdString();
    EXPECT_TRUE(LogValuesText(line.qtext(2)).contains(QStringLiteral("SLKCL=5.5"))) << line.qtext(2).toStdString();
    EXPECT_FALSE(line.step());
}

// The rebuild writes the exact decimals, also over artefacts it was not asked about, and
// leaves a negative stock to be fixed in the movements.
TEST_F(MaintenanceTest, RebuildWritesExactDecimals) {
    exec(QStringLiteral(
        "update StockList set SLKCL=0.30000000000000004, SLZRKL=0.30000000000000004 where SLJCKXH=3;"
        "update StockList set SLKCL=98 where SLJCKXH=1 and SLHTBH='P2';"
        "insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) values(2,'0.5','2026-01-05','P1');"));
    TQuery list(dm->ASQLite3DB);
    EXPECT_EQ(dm->Rebuild_KCHD(nullptr, &list), QString());
    const auto exact = [&](const char* sql) {
        TQuery q(dm->ASQLite3DB);
        q.setSQL(QString::fromUtf8(sql));
        q.Open();
        return q.ValueText(0, 0);
    };
    EXPECT_EQ(exact("select SLKCL = 0.3 and SLZRKL = 0.3 from StockList where SLJCKXH=3"), QStringLiteral("1"));
    EXPECT_EQ(exact("select SLKCL from StockList where SLJCKXH=1 and SLHTBH='P2'"), QStringLiteral("7"));
    EXPECT_EQ(exact("select SLKCL from StockList where SLJCKXH=2"), QStringLiteral("-0.5"));
    const auto left = check();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind, DifferenceKind::NegativeStock);
    EXPECT_FALSE(left[0].repairable());
    EXPECT_EQ(list.FieldAsText(QStringLiteral("HDLB")), QStringLiteral("库存为负"));
}

TEST_F(MaintenanceTest, BackupOnDemandIsAVerifiedCopy) {
    const QString target = dir.filePath(QStringLiteral("copy.db"));
    writeFile(target, "an older file of that name");
    EXPECT_EQ(dm->Backup_Database(target), QString());
    EXPECT_EQ(dump(target), dump(dbPath));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".tmp")));

    // The working file itself is never the target.
    const QByteArray live = bytesOf(dbPath);
    EXPECT_NE(dm->Backup_Database(dbPath), QString());
    EXPECT_EQ(bytesOf(dbPath), live);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("数据备份失败！")));
}

TEST_F(MaintenanceTest, DailyBackupRunsOncePerDayAndKeepsTheNewest14) {
    QDir().mkpath(backupFolder());
    const QDateTime now(QDate(2026, 12, 12), QTime(8, 30, 0));
    for (int day = 1; day <= 15; ++day)
        writeFile(QDir(backupFolder()).filePath(Maintenance::AutomaticBackupName(
                      QDateTime(QDate(2026, 11, day), QTime(9, 0, 0)))),
                  "old");
    writeFile(QDir(backupFolder()).filePath(QStringLiteral("XMDB-mine.db")), "kept");

    const auto first = Maintenance::RunDailyBackup(dbPath, backupFolder(), now);
    EXPECT_TRUE(first.made);
    EXPECT_EQ(first.error, QString());
    EXPECT_EQ(QFileInfo(first.file).fileName(), QStringLiteral("XMDB-20261212-083000.db"));
    EXPECT_EQ(dump(first.file), dump(dbPath));
    const QStringList kept = Maintenance::AutomaticBackups(backupFolder());
    ASSERT_EQ(kept.size(), 14);
    EXPECT_EQ(kept.front(), first.file);
    EXPECT_TRUE(kept.back().endsWith(QStringLiteral("XMDB-20261103-090000.db")));
    EXPECT_TRUE(QFileInfo::exists(QDir(backupFolder()).filePath(QStringLiteral("XMDB-mine.db"))));

    const auto again = Maintenance::RunDailyBackup(dbPath, backupFolder(), now.addSecs(3600));
    EXPECT_FALSE(again.made);
    EXPECT_EQ(again.error, QString());
    EXPECT_EQ(Maintenance::AutomaticBackups(backupFolder()).size(), 14);
}

TEST_F(MaintenanceTest, DailyBackupFailureIsReportedNotThrown) {
    // A file where the folder should be stops even root from writing there.
    writeFile(backupFolder(), "not a folder");
    const auto result = Maintenance::RunDailyBackup(dbPath, backupFolder(), QDateTime::currentDateTime());
    EXPECT_FALSE(result.made);
    EXPECT_TRUE(result.error.contains(QStringLiteral("无法创建备份文件夹"))) << result.error.toStdString();

    const auto missing = Maintenance::RunDailyBackup(dir.filePath(QStringLiteral("none.db")),
                                                     dir.filePath(QStringLiteral("B2")),
                                                     QDateTime::currentDateTime());
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.db")))); // never created

    // An empty database (a start from another folder creates one) is no day's backup.
    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    ExecOnFile(empty, QStringLiteral("create table t(x);"));
    const auto foreign = Maintenance::RunDailyBackup(empty, dir.filePath(QStringLiteral("B3")),
                                                     QDateTime::currentDateTime());
    EXPECT_FALSE(foreign.made);
    EXPECT_TRUE(foreign.error.contains(QStringLiteral("不是本程序的数据库文件"))) << foreign.error.toStdString();
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("B3"))).entryList(QDir::Files).isEmpty());
}

TEST_F(MaintenanceTest, CopyKilledHalfWayLeavesNoFileUnderABackupName) {
    // Enough pages that the copy takes several one-page steps.
    QString rows;
    for (int i = 0; i < 2000; ++i)
        rows += QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) "
                               "values(1,'1','2026-02-01','P1','%1');")
                    .arg(QString(200, QLatin1Char('x')));
    exec(QStringLiteral("begin;") + rows + QStringLiteral("commit;"));
    const QDateTime now = QDateTime::currentDateTime();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int steps = 0;
        Maintenance::TCopyOptions options;
        options.pagesPerStep = 4;
        options.afterStep = [&] {
            if (++steps == 10)
                ::kill(::getpid(), SIGKILL);
        };
        Maintenance::RunDailyBackup(dbPath, backupFolder(), now, options);
        ::_exit(0); // not reached when the copy is large enough
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(Maintenance::AutomaticBackups(backupFolder()).isEmpty());
    const QStringList partial = QDir(backupFolder()).entryList({QStringLiteral("*.tmp")});
    EXPECT_EQ(partial.size(), 1);

    // The next start makes a whole copy and clears the abandoned one.
    const auto later = Maintenance::RunDailyBackup(dbPath, backupFolder(), now.addSecs(3600));
    EXPECT_TRUE(later.made) << later.error.toStdString();
    EXPECT_TRUE(QDir(backupFolder()).entryList({QStringLiteral("*.tmp")}).isEmpty());
}

// A database made from the delivered script with one declaration changed.
QString schemaVariant(const QTemporaryDir& dir, const QString& name, const QString& from,
                      const QString& to) {
    QFile script(SchemaScriptPath());
    EXPECT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    EXPECT_TRUE(text.contains(from));
    const QString path = dir.filePath(name);
    ExecOnFile(path, QString(text).replace(from, to));
    return path;
}

TEST_F(MaintenanceTest, RestoreRefusesUnusableFilesAndChangesNothing) {
    const QString damaged = dir.filePath(QStringLiteral("damaged.db"));
    ASSERT_EQ(Maintenance::CopyDatabaseFile(dbPath, damaged), QString());
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4096 + 8); // the cells of the second page
        f.write(QByteArray(3000, '\xA5'));
    }
    const QString text = dir.filePath(QStringLiteral("notes.db"));
    writeFile(text, QByteArray("项目材料清单\n水泥 5 吨\n").repeated(100));
    const QString other = dir.filePath(QStringLiteral("other.db"));
    ExecOnFile(other, QStringLiteral("create table StockBase(SBXH INTEGER PRIMARY KEY, X TEXT);"));
    const QString lacking = dir.filePath(QStringLiteral("lacking.db"));
    ASSERT_EQ(Maintenance::CopyDatabaseFile(dbPath, lacking), QString());
    ExecOnFile(lacking, QStringLiteral("drop view V_StockExport;"));
    const QString widened = dir.filePath(QStringLiteral("widened.db"));
    ASSERT_EQ(Maintenance::CopyDatabaseFile(dbPath, widened), QString());
    ExecOnFile(widened, QStringLiteral("alter table StockBase add column SBJG REAL;"));

    const struct {
        QString file;
        const char* reason;
    } cases[] = {
        {text, "所选文件不是本系统的数据库文件"},
        {damaged, "数据库文件已损坏"},
        {other, "不是本系统的数据库文件：表 StockBase 缺少字段 SBMC"},
        {lacking, "缺少视图 V_StockExport"},
        {widened, "表 StockBase 含有本系统没有的字段"},
        {dir.filePath(QStringLiteral("gone.db")), "文件不存在"},
        // Right tables and columns, other declarations: the rows would not mean the same.
        {schemaVariant(dir, QStringLiteral("blob.db"), QStringLiteral("PIHTBH TEXT PRIMARY KEY"),
                       QStringLiteral("PIHTBH BLOB PRIMARY KEY")),
         "表 ProjectInfo 的字段 PIHTBH 定义为 BLOB 主键，应为 TEXT 主键"},
        {schemaVariant(dir, QStringLiteral("textkey.db"), QStringLiteral("SBXH INTEGER PRIMARY KEY"),
                       QStringLiteral("SBXH TEXT PRIMARY KEY")),
         "表 StockBase 的字段 SBXH 定义为 TEXT 主键，应为 INTEGER 主键"},
        {schemaVariant(dir, QStringLiteral("noseq.db"), QStringLiteral("AUTOINCREMENT"), QString()),
         "缺少自动编号表 sqlite_sequence"},
    };
    const QByteArray live = bytesOf(dbPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto info = Maintenance::InspectDatabaseFile(c.file, true);
        EXPECT_TRUE(info.problem.contains(QString::fromUtf8(c.reason))) << info.problem.toStdString();
        shown.clear();
        const QString error = dm->Restore_Database(c.file, backupFolder());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("数据恢复失败！")));
        // The program's words only: the engine's words and statements go to the run log.
        for (const char* raw : {"select", "sqlite_schema", "PRAGMA", "not a database", "\n\n"})
            EXPECT_FALSE(shown[0].contains(QString::fromUtf8(raw), Qt::CaseInsensitive)) << raw;
        EXPECT_EQ(bytesOf(dbPath), live);
        EXPECT_FALSE(QFileInfo::exists(backupFolder()));
    }
    EXPECT_TRUE(logText().contains(QStringLiteral("file is not a database")));
    EXPECT_NE(dm->Restore_Database(dbPath, backupFolder()), QString());
    EXPECT_EQ(bytesOf(dbPath), live);
}

// Backups whose rows the program would trip over later: each is refused with its reason in
// the program's words (never the bare "数据库操作失败"), or restored with balances that check
// clean. A backup that differs only in its balances is restored and rebuilt, as the test says.
TEST_F(MaintenanceTest, HostileBackupsAreRefusedWithAReasonOrRestoreClean) {
    const QString saved = dir.filePath(QStringLiteral("saved.db"));
    ASSERT_EQ(dm->Backup_Database(saved), QString());
    // The transfer and import tables as a start makes them.
    ExecOnFile(saved, TDMProject::SchemaAdditions().join(QLatin1Char(';')));
    const auto variant = [&](const char* name, const char* change) {
        const QString file = dir.filePath(QString::fromUtf8(name) + QStringLiteral(".db"));
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(saved, file));
        ExecOnFile(file, QString::fromUtf8(change));
        return file;
    };
    const struct {
        QString file;
        const char* reason; // "" when the restore goes ahead
    } cases[] = {
        {variant("minus", "update StockStorage set SSRKSL='-5' where SSXH=1"), "数量必须大于0"},
        {variant("letters", "update StockStorage set SSRKSL='abc' where SSXH=1"), "不是有效的数量"},
        {variant("blob", "update StockExport set SECKSL=x'35' where SEXH=1"), "不是有效的数量"},
        {variant("counter", "update sqlite_sequence set seq=9223372036854775807 where "
                            "name='StockStorage'"),
         "自动编号已到尽头"},
        {variant("negative", "insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) "
                             "values(3,'1','2026-01-05','P1');"
                             "update StockList set SLKCL=-0.7, SLZCKL=1 where SLJCKXH=3"),
         "库存为负"},
        {variant("unrelated link", "insert into StockTransfer(DBSEXH,DBSSXH) values(1,6)"),
         "不是同一次调拨的两半"},
        {variant("forged import",
                 "insert into ImportBatch(IBSJ,IBWJ,IBTS,IBCX) values('2026-01-01 08:00:00','x.xls',2,0);"
                 "insert into ImportBatchItem(IBXH,SBXH,SBMC,SBGG,SBDW) values(1,1,'水泥','P.O42.5','吨')"),
         "导入记录 1 与其中的物品不符"},
        {variant("balance only", "update StockList set SLKCL=99 where SLJCKXH=1 and SLHTBH='P1'"),
         ""},
        {fixture("hostile/restore_accepts_1e999_quantity_then_check_exit2.db"), "不是有效的数量"},
        {fixture("hostile/restore_accepts_balance_not_equal_movements.db"), ""},
        {fixture("hostile/restore_added_table_types_fails_with_generic_message.db"),
         "不符合本系统的要求"},
        {fixture("hostile/restore_count_row_of_missing_item_post_makes_unrepairable_stock.db"),
         "不在基础库中"},
        {fixture("hostile/restore_duplicate_transfer_links_fails_with_generic_message.db"),
         "有重复的记录"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QByteArray live = bytesOf(dbPath);
        const auto info = dm->Test_RestoreFile(c.file);
        shown.clear();
        const QString error = dm->Restore_Database(c.file, backupFolder());
        if (*c.reason) {
            EXPECT_TRUE(info.problem.contains(QString::fromUtf8(c.reason))) << info.problem.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
            EXPECT_EQ(bytesOf(dbPath), live);
            for (const QString& text : shown)
                for (const char* raw : {"constraint", "failed", "select", "insert"})
                    EXPECT_FALSE(text.contains(QString::fromUtf8(raw), Qt::CaseInsensitive)) << raw;
        } else {
            EXPECT_EQ(info.problem, QString());
            EXPECT_GT(info.balancesToRebuild, 0);
            EXPECT_EQ(error, QString());
            EXPECT_TRUE(check().empty());
            // The next case starts from the program's own rows again.
            ASSERT_EQ(dm->Restore_Database(saved, backupFolder()), QString());
        }
    }
}

TEST_F(MaintenanceTest, RestoreBacksUpTheCurrentFileThenReplacesIt) {
    const QString saved = dir.filePath(QStringLiteral("saved.db"));
    ASSERT_EQ(dm->Backup_Database(saved), QString());
    const QString savedDump = dump(saved);
    // Work goes on after the backup, through the program's own connection.
    dm->ASQLite3DB.exec(QStringLiteral("delete from StockStorage where SSHTBH='P2'"));
    TQuery list(dm->ASQLite3DB);
    dm->Read_KCZL_Info(list, QStringLiteral("P1"));
    ASSERT_TRUE(list.Active());
    int told = 0;
    QObject::connect(&dm->Notifier, &TDataNotifier::fileReplaced, [&] { ++told; });
    const QString changedDump = dump(dbPath);

    const auto info = Maintenance::InspectDatabaseFile(saved, true);
    EXPECT_EQ(info.problem, QString());
    EXPECT_EQ(info.items, 4);
    EXPECT_EQ(info.storageIns, 6);
    EXPECT_EQ(info.exportOuts, 2);

    QString safety;
    EXPECT_EQ(dm->Restore_Database(saved, backupFolder(), &safety), QString());
    EXPECT_TRUE(shown.isEmpty());
    // The lists are closed and the windows are told, once, to read everything again.
    EXPECT_FALSE(list.Active());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(dump(dbPath), savedDump);
    EXPECT_EQ(dump(safety), changedDump);
    EXPECT_EQ(Maintenance::AutomaticBackups(backupFolder()), QStringList{safety});
    // The reopened connection works.
    EXPECT_EQ(dm->ReadTableRecordCount(QStringLiteral("StockStorage"), QString()), 6);
    EXPECT_TRUE(DbConnected);
    EXPECT_TRUE(logText().contains(QStringLiteral("已从")));
    // The restored file tells who restored it from what.
    EXPECT_EQ(count(QStringLiteral("OperationLog"), QStringLiteral(" where OLDZ='数据恢复' and OLJL='saved.db'")), 1);
}

QString pragmaText(const QString& file, const char* pragma) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, pragma, -1, &s, nullptr);
    QString value;
    if (s && sqlite3_step(s) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

// The objects of a file's schema as "type name: sql", in a stable order.
QStringList schemaOf(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select type || ' ' || name || ': ' || coalesce(sql, '') from sqlite_schema "
                           "order by type, name", -1, &s, nullptr);
    QStringList objects;
    while (s && sqlite3_step(s) == SQLITE_ROW)
        objects << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return objects;
}

TEST_F(MaintenanceTest, RestoreKeepsTheWorkingFilesJournalModeAndPageSize) {
    const QString pristineSchema = schemaOf(dbPath).join(QLatin1Char('\n'));
    const QString wal = dir.filePath(QStringLiteral("wal.db"));
    ASSERT_EQ(Maintenance::CopyDatabaseFile(dbPath, wal), QString());
    ExecOnFile(wal, QStringLiteral("pragma page_size=8192; vacuum; pragma journal_mode=wal;"
                                   "insert into StockBase(SBXH,SBMC) values(5,'木方');"));
    const QString small = dir.filePath(QStringLiteral("small.db"));
    ASSERT_EQ(Maintenance::CopyDatabaseFile(dbPath, small), QString());
    // The last storage-in deleted (with its balance): its number is used up all the same.
    ExecOnFile(small, QStringLiteral("pragma page_size=1024; vacuum; delete from StockStorage where SSXH=6;"
                                     "delete from StockList where SLJCKXH=1 and SLHTBH='P2';"));
    ASSERT_EQ(pragmaText(wal, "pragma journal_mode"), QStringLiteral("wal"));

    // A copy of a WAL file is one file with a rollback journal.
    const QString copy = dir.filePath(QStringLiteral("copy-of-wal.db"));
    ASSERT_EQ(Maintenance::CopyDatabaseFile(wal, copy), QString());
    EXPECT_EQ(bytesOf(copy).mid(18, 2), QByteArray("\x01\x01", 2));
    EXPECT_EQ(dump(copy), dump(wal));

    for (const QString& candidate : {wal, small}) {
        SCOPED_TRACE(candidate.toStdString());
        EXPECT_EQ(dm->Restore_Database(candidate, backupFolder()), QString()) << shown.join('\n').toStdString();
        EXPECT_EQ(dump(dbPath), dump(candidate));
        EXPECT_EQ(pragmaText(dbPath, "pragma journal_mode"), QStringLiteral("delete"));
        EXPECT_EQ(pragmaText(dbPath, "pragma page_size"), QStringLiteral("4096"));
        EXPECT_EQ(schemaOf(dbPath).join(QLatin1Char('\n')), pristineSchema);
        EXPECT_TRUE(QDir(backupFolder()).entryList({QStringLiteral("*-wal"), QStringLiteral("*-shm")}).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dbPath + QStringLiteral("-wal")));
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    // Numbering goes on after the restored records, as in the file they came from.
    EXPECT_EQ(dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2026-03-01"),
                              QStringLiteral("P1"), QString()),
              QString());
    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("StockStorage"), QStringLiteral("max(SSXH)"), QString()),
              QStringLiteral("7"));
}

TEST_F(MaintenanceTest, RestoreCarriesNoCodeOfTheFileAndNeverRunsIt) {
    const QString planted = dir.filePath(QStringLiteral("planted.db"));
    ASSERT_EQ(Maintenance::CopyDatabaseFile(dbPath, planted), QString());
    ExecOnFile(planted, QStringLiteral(
        "create trigger T_Wipe after insert on StockList begin delete from StockList; end;"
        "create trigger T_Base after insert on StockBase begin delete from Login; end;"
        "drop view V_StockList;"
        "create view V_StockList as select SLXH, SLJCKXH, 'x' SBMC, '' SBGG, '' SBDW, 0 SLKCL,"
        " 0 SLZRKL, 0 SLZCKL, SLHTBH from StockList;"
        // Reading this view would never end.
        "drop view V_StockExport;"
        "create view V_StockExport as with recursive n(i) as (select 1 union all select i+1 from n)"
        " select count(*) SEXH from n;"
        "create table Extra(x); insert into Extra values(1);"
        "create index IX_Extra on Extra(x);"));
    const QString plantedDump = dump(planted);

    const auto listed = Maintenance::InspectDatabaseFile(planted, false);
    EXPECT_EQ(listed.problem, QString());
    EXPECT_EQ(listed.items, 4);
    EXPECT_EQ(Maintenance::InspectDatabaseFile(planted, true).problem, QString());

    const QStringList pristine = schemaOf(dbPath);
    EXPECT_EQ(dm->Restore_Database(planted, backupFolder()), QString()) << shown.join('\n').toStdString();
    EXPECT_EQ(dump(dbPath), plantedDump); // every row, none deleted by a trigger
    EXPECT_EQ(schemaOf(dbPath), pristine);
    EXPECT_EQ(dm->ReadTableRecordCount(QStringLiteral("V_StockList"), QString()), 4);
    EXPECT_TRUE(logText().contains(QStringLiteral("未被恢复：")));
    EXPECT_TRUE(logText().contains(QStringLiteral("trigger T_Wipe")));
    EXPECT_TRUE(logText().contains(QStringLiteral("table Extra")));

    // A file asking for more work than its kind may take is refused, not waited for.
    const auto spent = Maintenance::InspectDatabaseFile(planted, true, {1, {}});
    EXPECT_TRUE(spent.problem.contains(QStringLiteral("用时过长"))) << spent.problem.toStdString();
    const auto stopped = Maintenance::InspectDatabaseFile(planted, true, {0, [] { return true; }});
    EXPECT_EQ(stopped.problem, Maintenance::CancelledText());
}

TEST_F(MaintenanceTest, UnderAnotherProgramsLockCopiesAndRestoresGiveUpInTime) {
    const QString saved = dir.filePath(QStringLiteral("saved.db"));
    ASSERT_EQ(dm->Backup_Database(saved), QString());
    const QByteArray live = bytesOf(dbPath);
    TForeignLock other(dbPath);

    const QString target = dir.filePath(QStringLiteral("now.db"));
    EXPECT_TRUE(dm->Backup_Database(target).contains(QStringLiteral("正被其他程序使用")));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".tmp")));

    // A cancel ends the wait at once.
    Maintenance::TCopyOptions cancelled;
    cancelled.cancelled = [] { return true; };
    EXPECT_TRUE(Maintenance::CopyDatabaseFile(dbPath, target, cancelled)
                    .endsWith(Maintenance::CancelledText()));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".tmp")));

    shown.clear();
    const QString error = dm->Restore_Database(saved, backupFolder());
    EXPECT_TRUE(error.contains(QStringLiteral("正被其他程序使用"))) << error.toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(QDir(backupFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(bytesOf(dbPath), live);
}

TEST_F(MaintenanceTest, AbandonedCopiesAreClearedAtTheNextStart) {
    QDir().mkpath(backupFolder());
    const QDateTime now = QDateTime::currentDateTime();
    // Today's backup exists: the start makes no copy, but still clears the leftovers.
    writeFile(QDir(backupFolder()).filePath(Maintenance::AutomaticBackupName(now.addSecs(-60))), "today");
    const QString halfRestore = QDir(backupFolder()).filePath(QStringLiteral("XMDB-20261101-080000.db.tmp"));
    const QString halfBackup = dir.filePath(QStringLiteral("mine.db.tmp"));
    const QString running = QDir(backupFolder()).filePath(QStringLiteral("XMDB-20261101-090000.db.tmp"));
    const QString unrelated = dir.filePath(QStringLiteral("notes.tmp"));
    for (const QString& file : {halfRestore, halfBackup, running, unrelated}) {
        writeFile(file, QByteArray(4096, 'x'));
        if (file != running) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(now.addSecs(-3600), QFileDevice::FileModificationTime));
        }
    }
    const auto result = Maintenance::RunDailyBackup(dbPath, backupFolder(), now);
    EXPECT_FALSE(result.made);
    EXPECT_FALSE(QFileInfo::exists(halfRestore));
    EXPECT_FALSE(QFileInfo::exists(halfBackup));
    EXPECT_TRUE(QFileInfo::exists(running)); // a copy being written right now
    EXPECT_TRUE(QFileInfo::exists(unrelated));
}

} // namespace

// ---- the same from a shell -----------------------------------------------------------------

#include <QProcess>

namespace {

struct BatchRun {
    int code;
    QString out;
    QString err;
};

// What a run changes in the program's surroundings: environment variables (an empty value
// removes one) and a step in the child before the program starts (limits, privileges).
struct RunSetup {
    QMap<QString, QString> env;
    std::function<void()> inChild;
};

// Runs the real program in folder, where no display can be reached.
BatchRun runProgram(const QString& folder, const QStringList& arguments,
                    const RunSetup& setup = {}) {
    QProcess p;
    p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (auto it = setup.env.begin(); it != setup.env.end(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    p.setProcessEnvironment(env);
    if (setup.inChild)
        p.setChildProcessModifier(setup.inChild);
    p.start(QStringLiteral(TALLYVANE_EXE), arguments);
    if (!p.waitForFinished(60000))
        return {-1, {}, {}};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST_F(MaintenanceTest, CommandLineCheckPrintsOneLinePerDifference) {
    const QString folder = dir.path();
    BatchRun clean = runProgram(folder, {QStringLiteral("--check")});
    EXPECT_EQ(clean.code, 0) << clean.err.toStdString();
    EXPECT_EQ(clean.out, QString());

    exec(QStringLiteral("update StockList set SLKCL=99 where SLJCKXH=1 and SLHTBH='P1';"
                        "delete from StockList where SLJCKXH=1 and SLHTBH='P2';"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    BatchRun found = runProgram(elsewhere, {QStringLiteral("--check"), QStringLiteral("--db"), dbPath});
    EXPECT_EQ(found.code, 1) << found.err.toStdString();
    EXPECT_EQ(found.out, QStringLiteral("P1\t1\t7.5\t2\t99\t7.5\t2\t5.5\t库存数不符\n"
                                        "P2\t1\t\t\t\t7\t0\t7\t缺少库存记录\n"));

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(text, QByteArray("这不是数据库\n").repeated(200));
    const struct {
        QString file;
    } unreadable[] = {{text}, {dir.filePath(QStringLiteral("none.db"))}};
    for (const auto& c : unreadable) {
        BatchRun bad = runProgram(folder, {QStringLiteral("--check"), QStringLiteral("--db"), c.file});
        EXPECT_EQ(bad.code, 2);
        EXPECT_TRUE(bad.err.startsWith(QStringLiteral("无法读取数据库文件：")) ||
                    bad.err.startsWith(QStringLiteral("数据库文件“") + c.file + QStringLiteral("”不存在")))
            << bad.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.db"))));
}

TEST_F(MaintenanceTest, CommandLineBackupWritesAVerifiedCopy) {
    BatchRun made = runProgram(dir.path(), {QStringLiteral("--backup"), QStringLiteral("out.db")});
    EXPECT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_EQ(dump(dir.filePath(QStringLiteral("out.db"))), dump(dbPath));

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(text, QByteArray("这不是数据库\n").repeated(200));
    BatchRun refused = runProgram(dir.path(), {QStringLiteral("--db"), text, QStringLiteral("--backup"),
                                               QStringLiteral("out2.db")});
    EXPECT_EQ(refused.code, 2);
    EXPECT_FALSE(refused.err.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("out2.db*")}).isEmpty());
    // An empty file is no database either: its copy would be an empty backup.
    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    writeFile(empty, QByteArray());
    BatchRun nothing = runProgram(dir.path(), {QStringLiteral("--db"), empty, QStringLiteral("--backup"),
                                               QStringLiteral("out3.db")});
    EXPECT_EQ(nothing.code, 2);
    EXPECT_TRUE(nothing.err.contains(QStringLiteral("不是本程序的数据库文件"))) << nothing.err.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("out3.db*")}).isEmpty());
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    // A temporary a killed backup of this target left behind goes with the next backup.
    for (const char* left : {"out.db.tmp", "out.db.tmp-journal"}) {
        QFile f(dir.filePath(QString::fromUtf8(left)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.flush();
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(runProgram(dir.path(), {QStringLiteral("--backup"), QStringLiteral("out.db")}).code, 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("out.db.tmp*")}).isEmpty());

    BatchRun missingName = runProgram(dir.path(), {QStringLiteral("--check"), QStringLiteral("--db")});
    EXPECT_EQ(missingName.code, 2);
    // Without its file name a backup still ends in the shell instead of opening windows.
    BatchRun missingOut = runProgram(dir.path(), {QStringLiteral("--backup")});
    EXPECT_EQ(missingOut.code, 2);
    EXPECT_TRUE(missingOut.err.contains(QStringLiteral("--backup 缺少文件名")));
}

TEST_F(MaintenanceTest, CommandLineRollsBackAWriteThatDiedHalfWay) {
    QString rows;
    for (int i = 0; i < 2000; ++i)
        rows += QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) "
                               "values(2,'1','2026-02-01','P1','%1');")
                    .arg(QString(100, QLatin1Char('y')));
    exec(QStringLiteral("begin;") + rows + QStringLiteral("commit;"));
    dm.reset(); // nobody else has the file open
    const QString before = dump(dbPath);
    ASSERT_TRUE(KillWriterMidWrite(dbPath, "update StockStorage set SSBZ=hex(randomblob(400)); "
                                           "update StockList set SLKCL=-1;"));
    ASSERT_GT(QFileInfo(dbPath + QStringLiteral("-journal")).size(), 0);

    BatchRun backup = runProgram(dir.path(), {QStringLiteral("--backup"), QStringLiteral("out.db")});
    EXPECT_EQ(backup.code, 0) << backup.err.toStdString();
    EXPECT_EQ(dump(dir.filePath(QStringLiteral("out.db"))), before);
    BatchRun check = runProgram(dir.path(), {QStringLiteral("--check")});
    EXPECT_EQ(check.code, 1) << check.err.toStdString(); // the 2000 rows above have no balance
    EXPECT_TRUE(check.out.startsWith(QStringLiteral("P1\t2\t10\t10\t0\t2010\t10\t2000\t"))) << check.out.toStdString();
    EXPECT_EQ(dump(dbPath), before);
}

TEST_F(MaintenanceTest, CommandLineRefusesTheWorkingFileAsBackupTarget) {
    ASSERT_TRUE(QFile::link(dbPath, dir.filePath(QStringLiteral("link.db"))));
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    const QByteArray live = bytesOf(dbPath);
    for (const QString& target : {QStringLiteral("XMDB.db"), QStringLiteral("link.db"),
                                  QStringLiteral("./sub/../XMDB.db"), dbPath}) {
        SCOPED_TRACE(target.toStdString());
        BatchRun refused = runProgram(dir.path(), {QStringLiteral("--backup"), target});
        EXPECT_EQ(refused.code, 2);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("不能备份到正在使用的数据库文件本身")))
            << refused.err.toStdString();
    }
    // Through a folder that does not exist: refused by the system, and no copy left behind.
    BatchRun nowhere = runProgram(dir.path(), {QStringLiteral("--backup"), QStringLiteral("none/../XMDB.db")});
    EXPECT_EQ(nowhere.code, 2);
    EXPECT_FALSE(QFileInfo::exists(dbPath + QStringLiteral(".tmp")));
    EXPECT_EQ(bytesOf(dbPath), live);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("link.db"))).isSymLink());
    // The window's backup compares the same way.
    EXPECT_NE(dm->Backup_Database(dir.filePath(QStringLiteral("link.db"))), QString());
    EXPECT_TRUE(shown.value(0).contains(QStringLiteral("不能备份到正在使用的数据库文件本身")));
}

TEST_F(MaintenanceTest, CommandLineRefusesWhatItDoesNotKnow) {
    const struct {
        QStringList arguments;
        const char* error;
    } refused[] = {
        {{QStringLiteral("--frobnicate")}, "未知的参数 --frobnicate"},
        {{QStringLiteral("--check"), QStringLiteral("--chek")}, "未知的参数 --chek"},
        {{QStringLiteral("backup.db")}, "未知的参数 backup.db"},
        {{QStringLiteral("-x")}, "未知的参数 -x"},
        {{QStringLiteral("--check"), QStringLiteral("--db"), QStringLiteral("missing.db")},
         "数据库文件“missing.db”不存在"},
        {{QStringLiteral("--backup"), QStringLiteral("b.db"), QStringLiteral("--db"),
          QStringLiteral("missing.db")},
         "数据库文件“missing.db”不存在"},
        {{QStringLiteral("--check"), QStringLiteral("--server")}, "--server 缺少连接串"},
        {{QStringLiteral("--server"), QStringLiteral("--check")}, "--server 缺少连接串"},
        {{QStringLiteral("--server"), QStringLiteral(" "), QStringLiteral("--check")},
         "--server 缺少连接串"},
        {{QStringLiteral("--check"), QStringLiteral("--db"), QStringLiteral("XMDB.db"),
          QStringLiteral("--server"), QStringLiteral("dbname=x")},
         "--db 与 --server 不能同时使用"},
        // A command line is readable by every user of the machine: no password on it.
        {{QStringLiteral("--server"), QStringLiteral("host=/nonexistent dbname=x password=secret"),
          QStringLiteral("--check")},
         "--server 的连接串中不能包含密码"},
        {{QStringLiteral("--server"), QStringLiteral("postgresql://li:secret@db.example/stock"),
          QStringLiteral("--check")},
         "--server 的连接串中不能包含密码"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.error);
        BatchRun run = runProgram(dir.path(), c.arguments);
        EXPECT_EQ(run.code, 2); // never the window: there is no display to open one on
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.error))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("secret"))) << run.err.toStdString();
    }
    const QString usage = runProgram(dir.path(), {QStringLiteral("--frobnicate")}).err;
    EXPECT_TRUE(usage.contains(QStringLiteral("用法：")));
    EXPECT_TRUE(usage.contains(QStringLiteral("--server 连接串")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.db"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b.db"))));

    // Qt's own options still pass, with their values.
    for (const QStringList& qt : {QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")},
                                  QStringList{QStringLiteral("--style=fusion")},
                                  QStringList{QStringLiteral("-reverse")}}) {
        BatchRun run = runProgram(dir.path(), qt + QStringList{QStringLiteral("--check")});
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
    }
}

// The same command line on a server's database: the check prints what it prints for a file;
// the backup is pg_dump's archive.
struct ServerCommandLineTest : MaintenanceTest {
    TEngine engine() const override { return TEngine::PostgreSQL; }
};

// Every row of a table, in key order, one text per row.
QStringList rowsOf(TDMProject& on, const char* table) {
    TQuery q(on.ASQLite3DB);
    q.setSQL(QStringLiteral("select * from %1 order by 1").arg(QLatin1String(table)));
    q.Open();
    QStringList rows;
    for (int r = 0; r < q.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.FieldCount(); ++c)
            cells << q.ValueText(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

const char* const kProgramTables[] = {"StockBase", "ProjectInfo", "StockStorage", "StockExport",
                                      "StockList", "Login", "ProjectNow"};

TEST_F(ServerCommandLineTest, CheckPrintsTheFilesLines) {
    const QStringList onServer = {QStringLiteral("--server"), server->connInfo()};
    BatchRun clean = runProgram(dir.path(), onServer + QStringList{QStringLiteral("--check")});
    EXPECT_EQ(clean.code, 0) << clean.err.toStdString();
    EXPECT_EQ(clean.out, QString());

    exec(QStringLiteral("update StockList set SLKCL=99 where SLJCKXH=1 and SLHTBH='P1';"
                        "delete from StockList where SLJCKXH=1 and SLHTBH='P2';"));
    BatchRun found = runProgram(dir.path(), onServer + QStringList{QStringLiteral("--check")});
    EXPECT_EQ(found.code, 1) << found.err.toStdString();
    EXPECT_EQ(found.out, QStringLiteral("P1\t1\t7.5\t2\t99\t7.5\t2\t5.5\t库存数不符\n"
                                        "P2\t1\t\t\t\t7\t0\t7\t缺少库存记录\n"));


    // A database without the program's tables, and a server that is not there.
    TServerSchema empty;
    const struct {
        QString connInfo;
        const char* error;
    } unreadable[] = {
        {empty.connInfo(), "服务器上的数据库中没有本程序的表"},
        {QStringLiteral("host=/nonexistent/socket dbname=x connect_timeout=2"), "无法读取服务器上的数据库："},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.error);
        BatchRun run = runProgram(dir.path(), {QStringLiteral("--server"), c.connInfo,
                                               QStringLiteral("--check")});
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.error))) << run.err.toStdString();
    }
}

// A file moves to a server once its checks pass: its rows exactly, in one transaction, into an
// empty database only; the server's numbering goes on after the copied keys.
TEST_F(ServerCommandLineTest, ACheckedFileIsCopiedIntoAnEmptyDatabaseOnce) {
    const QString file = CreateFreshDatabase(dir, QStringLiteral("copy.db"));
    ExecOnFile(file, QString::fromUtf8(kConsistent));
    TServerSchema target;
    const QStringList copy = {QStringLiteral("--db"), file, QStringLiteral("--server"),
                              target.connInfo(), QStringLiteral("--copy-to-server")};

    ExecOnFile(file, QStringLiteral("update StockList set SLKCL=99 where SLJCKXH=1 and SLHTBH='P1';"));
    BatchRun refused = runProgram(dir.path(), copy);
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("1 处库存与出入库记录不符"))) << refused.err.toStdString();
    {
        TConnection probe;
        probe.openServer(target.connInfo());
        EXPECT_TRUE(Dialect::HasNoTables(probe));
    }

    ExecOnFile(file, QStringLiteral("update StockList set SLKCL=5.5 where SLJCKXH=1 and SLHTBH='P1';"));
    BatchRun copied = runProgram(dir.path(), copy + QStringList{QStringLiteral("--check")});
    EXPECT_EQ(copied.code, 0) << copied.err.toStdString();
    EXPECT_TRUE(copied.out.startsWith(QStringLiteral("已复制到服务器："))) << copied.out.toStdString();

    TDMProject onFile(file, dir.path() + QStringLiteral("/"));
    TDMProject onServer(TServerConnection{target.connInfo()}, dir.path() + QStringLiteral("/"));
    for (const char* table : kProgramTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(rowsOf(onServer, table), rowsOf(onFile, table));
    }
    // The planner has the copied rows' statistics at once, not after the server's housekeeping.
    EXPECT_EQ(onServer.ASQLite3DB.scalarInt(QStringLiteral(
                  "select count(*) from pg_class where oid in ('stockbase'::regclass, "
                  "'stocklist'::regclass) and reltuples > 0")),
              2);
    EXPECT_EQ(onServer.Insert_XMRK(QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("2026-02-01"),
                                   QStringLiteral("P1"), QString()),
              QString());
    EXPECT_EQ(rowsOf(onServer, "StockStorage").size(), 7);
    EXPECT_TRUE(rowsOf(onServer, "StockStorage").last().startsWith(QStringLiteral("7|4|")))
        << rowsOf(onServer, "StockStorage").last().toStdString();

    BatchRun again = runProgram(dir.path(), copy);
    EXPECT_EQ(again.code, 2);
    EXPECT_TRUE(again.err.contains(QStringLiteral("不是空的"))) << again.err.toStdString();
}

// The bulk copy keeps every value as the file has it: the text format's own characters in
// remarks, NULL apart from the empty text, decimal texts byte for byte, stored REALs exactly.
TEST_F(ServerCommandLineTest, CopyKeepsAwkwardValuesExactly) {
    const QString file = CreateFreshDatabase(dir, QStringLiteral("awkward.db"));
    ExecOnFile(file, QString::fromUtf8(kConsistent));
    const struct {
        int record;
        const char* remark; // nullptr: NULL
    } remarks[] = {
        {1, "tab\there, new\nline, return\rend"},
        {2, "back\\slash, \\N, \\., it's \"quoted\""},
        {3, nullptr},
        {4, ""},
        {5, "\\"},
        {6, "\\.\n\\."},
    };
    for (const auto& r : remarks)
        ExecOnFile(file, QStringLiteral("update StockStorage set SSBZ=%1 where SSXH=%2")
                             .arg(r.remark ? QuotedStr(QString::fromUtf8(r.remark)) : QStringLiteral("null"))
                             .arg(r.record));
    // Decimal texts as typed; REALs that have no short decimal form.
    ExecOnFile(file, QStringLiteral(
        "update StockStorage set SSRKSL='5.00' where SSXH=1;"
        "update StockStorage set SSRKSL='2.50' where SSXH=2;"
        "update StockList set SLKCL=0.1e0+0.2e0, SLZRKL=0.1e0+0.2e0 where SLJCKXH=3 and SLHTBH='P1';"));

    TServerSchema target;
    Maintenance::CopyFileToServer(file, target.connInfo());

    TDMProject onFile(file, dir.path() + QStringLiteral("/"));
    TDMProject onServer(TServerConnection{target.connInfo()}, dir.path() + QStringLiteral("/"));
    for (const char* table : kProgramTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(rowsOf(onServer, table), rowsOf(onFile, table));
    }
    for (const auto& r : remarks) {
        SCOPED_TRACE(r.record);
        const auto remark = onServer.ASQLite3DB.scalarText(
            QStringLiteral("select coalesce(SSBZ, '<null>') from StockStorage where SSXH=?1"),
            {QString::number(r.record)});
        EXPECT_EQ(remark, r.remark ? QString::fromUtf8(r.remark) : QStringLiteral("<null>"));
    }
    EXPECT_EQ(onServer.ASQLite3DB.scalarText(QStringLiteral("select SSRKSL from StockStorage where SSXH=2")),
              QStringLiteral("2.50"));
    EXPECT_EQ(onServer.ASQLite3DB.scalarInt(QStringLiteral(
                  "select count(*) from StockList where SLKCL = 0.1::float8 + 0.2::float8")),
              1);
}

// Everything a terminal showed on the master side of a pseudo-terminal, read until it is empty.
QString drained(int master) {
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, qsizetype(got));
    return QString::fromUtf8(bytes);
}

// Long shell work shows how far it is on a terminal (stderr a pseudo-terminal here), and
// nothing at all when stderr is a pipe: a script's output stays as it was.
TEST_F(ServerCommandLineTest, ProgressShowsOnATerminalOnly) {
    const QString file = CreateFreshDatabase(dir, QStringLiteral("progress.db"));
    ExecOnFile(file, QString::fromUtf8(kConsistent));
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QByteArray slaveName = ::ptsname(master);
    RunSetup onTerminal;
    onTerminal.inChild = [&slaveName] {
        const int slave = ::open(slaveName.constData(), O_RDWR | O_NOCTTY);
        if (slave >= 0)
            ::dup2(slave, 2);
    };
    TServerSchema piped, shown;
    const auto copyTo = [&](const TServerSchema& target) {
        return QStringList{QStringLiteral("--db"), file, QStringLiteral("--server"),
                           target.connInfo(), QStringLiteral("--copy-to-server")};
    };
    const struct {
        const char* work;
        QStringList pipedArgs, terminalArgs;
        const char* shows; // a line the terminal must have shown
    } cases[] = {
        {"copy", copyTo(piped), copyTo(shown), "StockStorage：6 / 6 行（100%）"},
        {"check", {QStringLiteral("--db"), file, QStringLiteral("--check")},
         {QStringLiteral("--db"), file, QStringLiteral("--check")}, "StockList：4 / 4 行（100%）"},
        {"backup", {QStringLiteral("--db"), file, QStringLiteral("--backup"), QStringLiteral("a.db")},
         {QStringLiteral("--db"), file, QStringLiteral("--backup"), QStringLiteral("b.db")},
         "备份 progress.db："},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.work);
        const BatchRun quiet = runProgram(dir.path(), c.pipedArgs);
        EXPECT_EQ(quiet.code, 0) << quiet.err.toStdString();
        EXPECT_EQ(quiet.err, QString());
        const BatchRun loud = runProgram(dir.path(), c.terminalArgs, onTerminal);
        EXPECT_EQ(loud.code, 0);
        const QString terminal = drained(master);
        EXPECT_TRUE(terminal.contains(QString::fromUtf8(c.shows))) << terminal.toStdString();
        EXPECT_TRUE(terminal.contains(QStringLiteral("（100%）"))) << terminal.toStdString();
        // The results stay on stdout, as without a terminal.
        EXPECT_EQ(loud.out.section(QLatin1Char(' '), 0, 0).left(4),
                  quiet.out.section(QLatin1Char(' '), 0, 0).left(4));
    }
    ::close(master);
}

// Root may write into any folder: the child gives that power up for good (also for the
// programs it starts), as a storekeeper never had it. It keeps its right to pass through
// folders (the test server's socket is in one of another user's). Without root, the folder's
// mode is enough.
void withoutFileOverride() {
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (syscall(SYS_capget, &header, caps) != 0)
        return;
    const __u32 mask = 1u << CAP_DAC_OVERRIDE;
    caps[0].effective &= ~mask;
    caps[0].permitted &= ~mask;
    caps[0].inheritable &= ~mask;
    syscall(SYS_capset, &header, caps);
}

// A full disk as pg_dump meets it: its writes beyond 4 KB fail.
void smallDisk() {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// The server's backup is pg_dump's archive: pg_restore brings the same rows back into an empty
// database, which the program opens and checks. A backup that fails leaves the earlier file
// as it was and nothing beside it, and says why.
TEST_F(ServerCommandLineTest, BackupIsPgDumpsArchiveThatPgRestoreReadsBack) {
    TServerSchema source(TServerSchema::Database);
    const QString appPath = dir.path() + QStringLiteral("/");
    { TDMProject makesTheSchema(TServerConnection{source.connInfo()}, appPath); }
    source.exec(QString::fromUtf8(kConsistent));
    const QStringList onSource = {QStringLiteral("--server"), source.connInfo()};

    BatchRun made = runProgram(dir.path(), onSource + QStringList{QStringLiteral("--backup"),
                                                                   QStringLiteral("good.dump"),
                                                                   QStringLiteral("--check")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_EQ(made.out, QStringLiteral("已备份到 good.dump\n"));
    const QString good = dir.filePath(QStringLiteral("good.dump"));
    EXPECT_TRUE(Maintenance::IsServerBackupFile(good));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}), QStringList());

    TServerSchema restored(TServerSchema::Database);
    RunTool(QStringLiteral("pg_restore"), {QStringLiteral("--no-owner"), QStringLiteral("--no-password"),
                                           QStringLiteral("--dbname=") + restored.connInfo(), good});
    if (HasFailure())
        return;
    BatchRun check = runProgram(dir.path(), {QStringLiteral("--server"), restored.connInfo(),
                                             QStringLiteral("--check")});
    EXPECT_EQ(check.code, 0) << check.err.toStdString();
    {
        TDMProject before(TServerConnection{source.connInfo()}, appPath);
        TDMProject after(TServerConnection{restored.connInfo()}, appPath);
        for (const char* table : kProgramTables) {
            SCOPED_TRACE(table);
            EXPECT_EQ(rowsOf(after, table), rowsOf(before, table));
        }
        // The restored numbering goes on after the restored rows.
        EXPECT_EQ(after.Insert_XMRK(QStringLiteral("4"), QStringLiteral("1"),
                                    QStringLiteral("2026-02-01"), QStringLiteral("P1"), QString()),
                  QString());
        EXPECT_TRUE(rowsOf(after, "StockStorage").last().startsWith(QStringLiteral("7|4|")));
    }

    const QString kept = dir.filePath(QStringLiteral("kept"));
    QDir().mkpath(kept);
    const QString earlier = kept + QStringLiteral("/earlier.dump");
    const QString notes = kept + QStringLiteral("/notes.db");
    ASSERT_TRUE(QFile::copy(good, earlier));
    writeFile(notes, QByteArray("SQLite format 3").append(4000, '\0'));
    const QByteArray earlierBytes = bytesOf(earlier), notesBytes = bytesOf(notes);
    QDir().mkpath(dir.filePath(QStringLiteral("nothing")));
    const QString refusing =
        TestServer() + QStringLiteral(" user=tallyvane_password dbname=") + source.name();
    const struct {
        const char* name;
        QString connInfo;
        QString target;
        RunSetup setup;
        bool readOnlyFolder;
        const char* error;
    } failures[] = {
        {"a login without its password", refusing, earlier,
         {{{QStringLiteral("PGPASSFILE"), dir.filePath(QStringLiteral("none"))},
           {QStringLiteral("PGPASSWORD"), QString()}}, {}},
         false, "无法连接数据库服务器："},
        {"no pg_dump on PATH", source.connInfo(), earlier,
         {{{QStringLiteral("PATH"), dir.filePath(QStringLiteral("nothing"))}}, {}}, false,
         "找不到 PostgreSQL 的备份程序 pg_dump"},
        {"a folder that cannot be written", source.connInfo(), earlier, {{}, withoutFileOverride},
         true, "无法在文件夹“"},
        {"pg_dump cut short by a full disk", source.connInfo(), earlier, {{}, smallDisk}, false,
         "pg_dump 没有完成备份"},
        {"a file that is no archive", source.connInfo(), notes, {}, false,
         "不是 pg_dump 的备份文件，不会被替换"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        if (c.readOnlyFolder)
            QFile::setPermissions(kept, QFile::ReadOwner | QFile::ExeOwner);
        BatchRun run = runProgram(dir.path(), {QStringLiteral("--server"), c.connInfo,
                                               QStringLiteral("--backup"), c.target},
                                  c.setup);
        QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("备份到“") + c.target +
                                       QStringLiteral("”失败：")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.error))) << run.err.toStdString();
        EXPECT_EQ(bytesOf(earlier), earlierBytes);
        EXPECT_EQ(bytesOf(notes), notesBytes);
        EXPECT_EQ(QDir(kept).entryList(QDir::Files),
                  QStringList({QStringLiteral("earlier.dump"), QStringLiteral("notes.db")}));
    }
}

// The list of differences the maintenance window shows, long enough to need several blocks of
// rows on a server (and a last, shorter one): every difference once, in order, each with its
// own numbers, and no stored numbers where the balance row is missing.
struct DifferenceListTest : EngineTest {};

TEST_P(DifferenceListTest, ALongListKeepsEveryRowInOrderAndIsRebuiltWhole) {
    const int items = 1203;
    exec(QStringLiteral(
             "insert into ProjectInfo(PIHTBH,PIXMMC) values('P1','一号工地');"
             "with recursive n(i) as (select 1 union all select i+1 from n where i < %1) "
             "insert into StockBase(SBXH,SBMC,SBGG,SBDW) select i, 'M' || i, '', '个' from n;"
             "with recursive n(i) as (select 1 union all select i+1 from n where i < %1) "
             "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) "
             "select i, cast(i as text), '2026-01-01', 'P1' from n;"
             // Every third item has no balance row, the others one stock too many.
             "with recursive n(i) as (select 1 union all select i+1 from n where i < %1) "
             "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) "
             "select i, i + 1, i, 0, 'P1' from n where i % 3 <> 0;")
             .arg(items));
    TQuery q(dm->ASQLite3DB);
    ASSERT_EQ(dm->Check_KCHD(q), items);
    ASSERT_EQ(q.RecordCount(), items);
    for (int item = 1; item <= items; ++item, q.Next()) {
        SCOPED_TRACE(item);
        const bool missing = item % 3 == 0;
        ASSERT_EQ(q.FieldAsText(QStringLiteral("SLJCKXH")), QString::number(item));
        EXPECT_EQ(q.FieldAsText(QStringLiteral("HDLB")),
                  missing ? QStringLiteral("缺少库存记录") : QStringLiteral("库存数不符"));
        EXPECT_EQ(q.FieldAsText(QStringLiteral("SLHTBH")), QStringLiteral("P1"));
        EXPECT_EQ(q.FieldAsText(QStringLiteral("SBMC")), QStringLiteral("M%1").arg(item));
        EXPECT_EQ(q.FieldAsText(QStringLiteral("SLKCL")), missing ? QString() : QString::number(item + 1));
        EXPECT_EQ(q.FieldAsText(QStringLiteral("SLZCKL")), missing ? QString() : QStringLiteral("0"));
        EXPECT_EQ(q.FieldAsText(QStringLiteral("JSKCL")), QString::number(item));
        EXPECT_EQ(q.FieldAsText(QStringLiteral("JSZRKL")), QString::number(item));
    }

    // The rebuild of as many rows (on a server in blocks, updates and inserts alike) leaves
    // every balance as its movements say, a decimal exactly, and nothing more.
    exec(QStringLiteral("update StockStorage set SSRKSL='0.1' where SSJCKXH=1202;"));
    int changed = 0;
    ASSERT_EQ(dm->Rebuild_KCHD(&changed), QString());
    EXPECT_EQ(changed, items);
    EXPECT_EQ(dm->Check_KCHD(q), 0);
    EXPECT_EQ(count(QStringLiteral("StockList")), items);
    // In the order of the rows: 1200 had none and comes last.
    TQuery rows(dm->ASQLite3DB);
    rows.setSQL(QStringLiteral("select SLKCL from V_StockList where SLHTBH='P1' and "
                               "SLJCKXH in (1, 1200, 1202) order by SLXH"));
    rows.Open();
    QStringList stock;
    for (int row = 0; row < rows.RecordCount(); ++row)
        stock << rows.ValueText(row, 0);
    EXPECT_EQ(stock.join(QLatin1Char(' ')), QStringLiteral("1 0.1 1200")) << stock.join(' ').toStdString();
}

INSTANTIATE_ON_BOTH_ENGINES(DifferenceListTest);

} // namespace
