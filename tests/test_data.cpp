/*
 * Tests of the data module TDMProject, written as gtest cases. Most are parameterized fixtures
 * that run once per engine: the file database and the server. EngineTest supplies the module (dm),
 * exec for seeding, the messages shown to the user (shown), the run log (logText) and says, which
 * picks the engine's own wording of an error. Each test seeds tables, calls one module method,
 * then checks its return value, the shown messages and the log lines. The plain TEST cases build
 * their own TDMProject in a temporary directory and handle the process-wide DbConnected and
 * LogFile themselves.
 */
#include "DataModuleFixture.h"
#include "GbkCodec.h"
#include "TestDb.h"
#include "UDM.h"
#include "uProgLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>

namespace {

// Adds only a catalogue-seeding helper; dm, exec, shown and logText come from EngineTest.
struct DataFixture : EngineTest {
    // Inserts one StockBase row per number, naming it after the number, e.g. items({3}) inserts
    // (3,'m3').
    void items(std::initializer_list<int> numbers) {
        for (int n : numbers)
            exec(QStringLiteral("insert into StockBase(SBXH,SBMC) values(%1,'m%1');").arg(n));
    }
};

// Registers every DataFixture TEST_P once per engine.
INSTANTIATE_ON_BOTH_ENGINES(DataFixture);

// A successful open sets the global DbConnected, sets AppPath to the folder with a trailing slash,
// and leaves the seeded admin login readable.
TEST_P(DataFixture, OpeningSetsRunState) {
    EXPECT_TRUE(DbConnected);
    EXPECT_EQ(AppPath, dir.path() + QStringLiteral("/"));
    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("Login"), QStringLiteral("LGDLMM"),
                                 QStringLiteral(" where LGDLYH='admin' ")),
              QStringLiteral("5A839073AA31"));
}

// A server that cannot be reached: the message (shown, logged) names the connection string,
// never its password, and the log line masks it too.
TEST(ServerConnectionText, AFailedConnectionNeverShowsThePassword) {
    QTemporaryDir dir;
    TLogFile log(dir.filePath(QStringLiteral("Log")), QStringLiteral("Tallyvane"));
    // LogFile is process-wide; it is pointed at this local log and must be reset to nullptr before
    // the log object is destroyed at the end of the test.
    LogFile = &log;
    QString shown;
    // Three spellings of a password: a keyword value, a quoted value with a space, and the
    // user:password part of a URI. Checking for "cret" also catches a mask that stops at the space
    // in 'se cret'.
    for (const QString& connInfo :
         {QStringLiteral("host=/nonexistent/socket dbname=x password=secret"),
          QStringLiteral("host=/nonexistent/socket dbname=x password='se cret'"),
          QStringLiteral("postgresql://li:secret@%2Fnonexistent%2Fsocket/x")}) {
        SCOPED_TRACE(connInfo.toStdString());
        // The third argument receives each shown message, so shown keeps only the last failure of
        // each loop pass.
        TDMProject dm(TServerConnection{connInfo}, dir.path() + QStringLiteral("/"),
                      [&](const QString& text) { shown = text; });
        EXPECT_FALSE(DbConnected);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("数据库连接失败，请联系开发人员！")));
        EXPECT_FALSE(shown.contains(QStringLiteral("secret")) || shown.contains(QStringLiteral("cret")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("***"))) << shown.toStdString();
        // The raw connection string, password included, is appended here, so the log check below
        // requires the reporting path itself to mask it.
        dm.ReportFailure(QStringLiteral("Test"), QString(), dm.OpenError() + connInfo, false);
    }
    LogFile = nullptr;
    // The log file name is derived from today's date, so the file read is the one written during
    // this run.
    QFile file(log.fileNameFor(QDate::currentDate()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray lines = file.readAll();
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_FALSE(lines.contains("secret") || lines.contains("cret")) << lines.toStdString();
    // Leaves the global flag false for the tests that follow.
    DbConnected = false;
}

TEST_P(DataFixture, GetIdFindsTheFirstFreeNumber) {
    // The numbers present in StockBase, and the GetID answer as text.
    struct Case {
        std::vector<int> numbers;
        // GetID returns the smallest positive number that is absent, e.g. {1,3,4} gives 2 and
        // {2,3} gives 1.
        const char* expected;
    } cases[] = {
        {{}, "1"}, {{1, 2, 3}, "4"}, {{1, 3, 4}, "2"}, {{2, 3}, "1"}, {{1, 2, 4, 5, 6, 7}, "3"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty table.
        exec(QStringLiteral("delete from StockBase;"));
        for (int n : c.numbers)
            items({n});
        // The short way (no fragment) and the plain walk (a fragment) agree.
        EXPECT_EQ(dm->GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"), QString()),
                  QString::fromLatin1(c.expected));
        EXPECT_EQ(dm->GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"),
                            QStringLiteral(" where 1=1")),
                  QString::fromLatin1(c.expected));
    }
    // After the loop the table holds {1,2,4,5,6,7}; removing the top number leaves the gap at 3,
    // so the answer stays 3.
    exec(QStringLiteral("delete from StockBase where SBXH=7;"));
    EXPECT_EQ(dm->GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"), QString()),
              QStringLiteral("3"));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(DataFixture, GetIdShortWayMatchesTheWalkOnRandomCatalogues) {
    // A fixed seed makes every run build the same 40 catalogues.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        QString inserts = QStringLiteral("begin; delete from StockBase;");
        // Between 0 and 299 numbers per round.
        const int size = int(rng() % 300);
        for (int n = 1; n <= size; ++n)
            if (rng() % 50 != 0 || round % 4 == 0)
                inserts += QStringLiteral("insert into StockBase(SBXH) values(%1);").arg(n);
        // Some rounds add 0 or a negative number, values outside the positive run that both ways
        // must treat alike.
        if (round % 5 == 1)
            inserts += QStringLiteral("insert into StockBase(SBXH) values(0);");
        if (round % 7 == 2)
            inserts += QStringLiteral("insert into StockBase(SBXH) values(-4);");
        // One transaction holds the whole round, so up to 300 inserts run as a single exec.
        exec(inserts + QStringLiteral("commit;"));
        EXPECT_EQ(dm->GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"), QString()),
                  dm->GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"),
                            QStringLiteral(" where 1=1")))
            << "round " << round;
    }
}

// A failed GetID returns "0" and shows nothing. The log line holds the heading, the engine text, a
// blank line and the ordered select. The empty fragment leaves two spaces before order by.
TEST_P(DataFixture, GetIdFailureYieldsZeroAndOnlyLogs) {
    EXPECT_EQ(dm->GetID(QStringLiteral("NoSuchTable"), QStringLiteral("X"), QString()),
              QStringLiteral("0"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "@ TDMProject.GetID $ 获取编号错误！") + says("no such table: NoSuchTable", "relation \"nosuchtable\" does not exist") + QStringLiteral("\n\nselect X from "
        "NoSuchTable  order by X ")));
}

TEST_P(DataFixture, ReadFieldValueNoRowNullAndFailure) {
    // Row 1 has a NULL SBBZ, and no row 2 exists.
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBBZ) values(1,'钢筋',NULL);"));
    // A missing row and a NULL value both read as an empty string and show nothing; only a failing
    // statement is reported.
    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("StockBase"), QStringLiteral("SBMC"),
                                 QStringLiteral(" where SBXH=2")),
              QString());
    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("StockBase"), QStringLiteral("SBBZ"),
                                 QStringLiteral(" where SBXH=1")),
              QString());
    EXPECT_TRUE(shown.isEmpty());

    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("StockBase"), QStringLiteral("Nope"), QString()),
              QString());
    ASSERT_EQ(shown.size(), 1);
    // Shown text is the heading, the engine text, a blank line, then the statement, whose empty
    // fragment leaves two trailing spaces.
    EXPECT_EQ(shown[0], QStringLiteral("读取数据错误！") + says("no such column: Nope", "column \"nope\" does not exist") + QStringLiteral("\n\nselect Nope from "
                                       "StockBase  "));
    EXPECT_TRUE(logText().contains(QStringLiteral("@ TDMProject.ReadFieldValue $ 读取数据错误！")));
}

TEST_P(DataFixture, ValuesReadAsText) {
    // Stored values are read back as text: '5.0' reads "5", 7.5 reads "7.5", '2' reads "2", and
    // NULL reads empty.
    exec(QStringLiteral("insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) "
                        "values(1,'5.0',7.5,'2',NULL);"));
    const auto read = [&](const char* column) {
        return dm->ReadFieldValue(QStringLiteral("StockList"), QString::fromLatin1(column),
                                  QString());
    };
    EXPECT_EQ(read("SLKCL"), QStringLiteral("5")); // REAL column: the number, shortest form
    EXPECT_EQ(read("SLZRKL"), QStringLiteral("7.5"));
    EXPECT_EQ(read("SLZCKL"), QStringLiteral("2"));
    EXPECT_EQ(read("SLJCKXH"), QStringLiteral("1"));
    EXPECT_EQ(read("SLHTBH"), QString());
}

TEST_P(DataFixture, QuotesPercentAndChineseRoundTrip) {
    // The value mixes a quote, Chinese quotes, a percent sign and an SQL-looking tail. It must
    // come back unchanged.
    const QString value = QStringLiteral("O'Neil 的“钢筋” 100% '; drop table Login; --");
    // The key holds a quote; QuotedStr doubles it the same way this literal does.
    exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('HT''1','x');"));
    EXPECT_TRUE(dm->UpdateFiledValue(QStringLiteral("ProjectInfo"), QStringLiteral("PIXMMC"),
                                     value,
                                     QStringLiteral(" where PIHTBH=") +
                                         QuotedStr(QStringLiteral("HT'1"))));
    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("ProjectInfo"), QStringLiteral("PIXMMC"),
                                 QStringLiteral(" where PIHTBH=") +
                                     QuotedStr(QStringLiteral("HT'1"))),
              value);
    // Login still has its one row, so the tail of the value was stored as text and never run.
    EXPECT_EQ(dm->ReadTableRecordCount(QStringLiteral("Login"), QString()), 1);
    // A fragment that selects nothing is still a success.
    EXPECT_TRUE(dm->UpdateFiledValue(QStringLiteral("ProjectInfo"), QStringLiteral("PIXMMC"),
                                     QStringLiteral("y"), QStringLiteral(" where 1=0")));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(DataFixture, UpdateFailureReportsAndReturnsFalse) {
    // A failed update returns false and shows the heading, the engine text, a blank line and the
    // update statement with the value quoted.
    EXPECT_FALSE(dm->UpdateFiledValue(QStringLiteral("NoTable"), QStringLiteral("c"),
                                      QStringLiteral("v"), QString()));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("更新数据错误！") + says("no such table: NoTable", "relation \"notable\" does not exist") + QStringLiteral("\n\nupdate NoTable "
                                       "set c='v'  "));
}

TEST_P(DataFixture, UseListToComBobox) {
    QStringList list{QStringLiteral("old")};
    // On success the list's old entries are replaced by the query's values, here the one login
    // name.
    EXPECT_TRUE(dm->UseListToComBobox(list, QStringLiteral("Login"), QStringLiteral("LGDLYH"),
                                      QString(), QStringLiteral("LGXH"), QStringLiteral("*")));
    EXPECT_EQ(list, QStringList{QStringLiteral("admin")});

    EXPECT_TRUE(dm->UseListToComBobox(list, QStringLiteral("StockBase"), QStringLiteral("SBMC"),
                                      QString(), QStringLiteral("SBMC"),
                                      QStringLiteral("Distinct SBMC")));
    // An empty table empties the list.
    EXPECT_TRUE(list.isEmpty());

    list = QStringList{QStringLiteral("kept")};
    // On failure the list keeps its contents, and the error is logged but not shown.
    EXPECT_FALSE(dm->UseListToComBobox(list, QStringLiteral("Nope"), QStringLiteral("x"),
                                       QString(), QStringLiteral("x"), QStringLiteral("*")));
    EXPECT_EQ(list, QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(logText().contains(
        QStringLiteral("@ TDMProject.UseListToComBobox $ 载入数据错误！") + says("no such table: Nope", "relation \"nope\" does not exist")));
}

TEST_P(DataFixture, RecordCountFailureIsNotACount) {
    // Three items, so SBXH>1 counts 2.
    items({1, 2, 3});
    EXPECT_EQ(dm->ReadTableRecordCount(QStringLiteral("StockBase"),
                                       QStringLiteral(" where SBXH>1")),
              2);
    // A count of zero is a real result, distinct from a failure.
    EXPECT_EQ(dm->ReadTableRecordCount(QStringLiteral("StockBase"),
                                       QStringLiteral(" where SBXH>9")),
              0);
    // A failed count has no value and shows one message.
    EXPECT_FALSE(dm->ReadTableRecordCount(QStringLiteral("Nope"), QString()).has_value());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("读取数据错误！") + says("no such table: Nope", "relation \"nope\" does not exist") + QStringLiteral("\n\n")));
}

// The schema additions run when the data module opens, before the run log exists: a failure
// (here the copy into Backup/ that must come first, with a file in the folder's place) is kept
// and written once the log is there, once.
TEST(DataFile, AFailedSchemaAdditionReachesTheRunLogMadeLater) {
    // Failures kept before the log exists live outside the module, so they are cleared before and
    // after.
    ResetRunGlobals();
    QTemporaryDir dir;
    const QString db = CreateFreshDatabase(dir);
    // Dropping the index gives the open a schema addition to apply.
    ExecOnFile(db, QStringLiteral("insert into StockBase(SBXH,SBMC) values(1,'水泥');"
                                  "drop index IX_StockStorage_ProjectDate;"));
    // A plain file named Backup stands where the folder belongs, so the backup copy made first
    // fails.
    QFile blocker(dir.filePath(QStringLiteral("Backup")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With no run log at open time, the failure can only be kept.
    LogFile = nullptr;
    {
        TDMProject dm(db, dir.path() + QStringLiteral("/"));
        // The failed addition does not stop the open.
        EXPECT_TRUE(DbConnected);
    }
    TLogFile log(dir.filePath(QStringLiteral("Log")), QStringLiteral("Tallyvane"));
    const auto text = [&] {
        QFile f(log.fileNameFor(QDate::currentDate()));
        // The log file is GBK text; a missing file reads as empty.
        return f.open(QIODevice::ReadOnly) ? gbk::decode(f.readAll()) : QString();
    };
    // The failure has not reached the log before WriteKeptLog.
    EXPECT_FALSE(text().contains(QStringLiteral("ApplySchemaAdditions")));
    WriteKeptLog(log);
    EXPECT_EQ(text().count(QStringLiteral("TDMProject.ApplySchemaAdditions")), 1) << text().toStdString();
    EXPECT_TRUE(text().contains(QStringLiteral("备份失败，未升级数据库结构"))) << text().toStdString();
    // A second write adds nothing, so the kept entry is written exactly once.
    WriteKeptLog(log);
    EXPECT_EQ(text().count(QStringLiteral("TDMProject.ApplySchemaAdditions")), 1);
    ResetRunGlobals();
}

TEST(DataFile, MissingFileIsCreatedEmptyAndEveryOperationFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("XMDB.db"));
    // A missing file in an existing folder is created empty and counts as connected.
    TDMProject dm(path, dir.path() + QStringLiteral("/"));
    QStringList shown;
    // ShowErrorMessage can be replaced after construction, so only later messages are collected.
    dm.ShowErrorMessage = [&](const QString& t) { shown << t; };
    EXPECT_TRUE(DbConnected);
    EXPECT_TRUE(QFile::exists(path));
    QStringList users;
    // With no tables every call fails. The list failure is only logged, while the field read is
    // shown, which makes one message.
    EXPECT_FALSE(dm.UseListToComBobox(users, QStringLiteral("Login"), QStringLiteral("LGDLYH"),
                                      QString(), QStringLiteral("LGXH"), QStringLiteral("*")));
    EXPECT_EQ(dm.ReadFieldValue(QStringLiteral("ProjectNow"), QStringLiteral("CurrentHTBH"),
                                QStringLiteral(" where id=1")),
              QString());
    EXPECT_EQ(shown.size(), 1);
}

TEST(DataFile, DamagedFileIsReportedAsDamaged) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("XMDB.db"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are no database file, so the first read reports the damaged-file wording
    // after the overview heading.
    f.write(QByteArray(4096, 'x'));
    f.close();
    TDMProject dm(path, dir.path() + QStringLiteral("/"));
    QStringList shown;
    dm.ShowErrorMessage = [&](const QString& t) { shown << t; };
    TQuery list(dm.ASQLite3DB);
    dm.Read_KCZL_Info(list, QStringLiteral("HT"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("库存总览读取数据错误！数据库已损坏"))) << shown[0].toStdString();
    // A failed read leaves the list inactive.
    EXPECT_FALSE(list.Active());
}

TEST(DataFile, UnopenablePathSetsDbConnectedFalse) {
    QTemporaryDir dir;
    // A folder that does not exist leaves the open failed, with its reason kept in OpenError.
    TDMProject dm(dir.filePath(QStringLiteral("no/such/folder/XMDB.db")),
                  dir.path() + QStringLiteral("/"));
    EXPECT_FALSE(DbConnected);
    EXPECT_FALSE(dm.OpenError().isEmpty());
}

// ---- stock overview ----------------------------------------------------------------------

struct OverviewFixture : DataFixture {
    // Seeds three items and four stock rows, three for project A and one for B. It also seeds
    // movements in and out. A skipped test returns before seeding.
    void SetUp() override {
        DataFixture::SetUp();
        if (IsSkipped())
            return;
        exec(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'螺纹钢','HRB400','吨'),"
            "(2,'水泥','P.O 42.5','袋'),(3,'电缆','YJV 3×95','米');"
            "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values"
            "(1,5,7.5,2.5,'A'),(2,0,3,3,'A'),(1,4,4,0,'B'),(3,'0.0',1,1,'A');"
            "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values"
            "(1,'7.5','2024-01-01','A'),(1,'4','2024-01-02','B'),(2,'3','2024-01-03','A');"
            "insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) values"
            "(1,'2.5','2024-02-01','A'),(2,'3','2024-02-02','A');"));
    }
    // A failed count gives -1, so a failure can never pass for 0.
    int count(const char* table, const char* where) {
        return dm->ReadTableRecordCount(QString::fromLatin1(table), QString::fromLatin1(where))
            .value_or(-1);
    }
};

INSTANTIATE_ON_BOTH_ENGINES(OverviewFixture);

TEST_P(OverviewFixture, ReadStatementsAndFilters) {
    TQuery list(dm->ASQLite3DB);
    // Project A has three rows, read in ascending SLXH order.
    dm->Read_KCZL_Info(list, QStringLiteral("A"));
    // The project's rows only, in row order.
    EXPECT_EQ(list.RecordCount(), 3);
    for (int r = 0; r < list.RecordCount(); ++r)
        EXPECT_EQ(list.ValueText(r, list.FieldIndex(QStringLiteral("SLHTBH"))), QStringLiteral("A"));
    for (int r = 1; r < list.RecordCount(); ++r)
        EXPECT_LT(list.Value(r - 1, list.FieldIndex(QStringLiteral("SLXH"))).toLongLong(),
                  list.Value(r, list.FieldIndex(QStringLiteral("SLXH"))).toLongLong());
    // FieldAsText reads the current row, which after the read is the first: item 1.
    EXPECT_EQ(list.FieldAsText(QStringLiteral("SBMC")), QStringLiteral("螺纹钢"));

    // The filter matches the column text; only 'P.O 42.5' contains 42.5.
    dm->Read_KCZL_Info(list, QStringLiteral("A"), {QStringLiteral("SBGG"), QStringLiteral("42.5")});
    EXPECT_EQ(list.RecordCount(), 1);

    TQuery inStock(dm->ASQLite3DB);
    // Item 1 holds 5 in stock; items 2 and 3 hold 0 and '0.0'.
    dm->Read_KCZLPD_Info(inStock, QStringLiteral("A"));
    // Only the item with stock; 0 and '0.0' both compare as zero.
    EXPECT_EQ(inStock.RecordCount(), 1);

    // An unknown project gives an active, empty list and no message.
    dm->Read_KCZL_Info(list, QStringLiteral("nobody"));
    EXPECT_TRUE(list.Active());
    EXPECT_EQ(list.RecordCount(), 0);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(OverviewFixture, ReadFailureLeavesTheListEmpty) {
    TQuery list(dm->ASQLite3DB);
    dm->Read_KCZL_Info(list, QStringLiteral("A"));
    // Dropping the view the read uses makes the next read fail.
    exec(QStringLiteral("drop view V_StockList;"));
    dm->Read_KCZL_Info(list, QStringLiteral("A"));
    // The failed read empties the earlier result and deactivates the list. One message is shown
    // and the failure is logged under the method's name.
    EXPECT_FALSE(list.Active());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("库存总览读取数据错误！") + says("no such table: V_StockList", "relation \"v_stocklist\" does not exist")));
    EXPECT_TRUE(logText().contains(QStringLiteral("@ TDMProject.Read_KCZL_Info $ ")));
}

TEST_P(OverviewFixture, DeleteRemovesTheRowAndTheItemsMovementsOfThatProjectOnly) {
    // Arguments are the project, the row number and the item number; an empty string means
    // success. Project B's rows and item 2's movements stay.
    EXPECT_EQ(dm->Delete_KCZL_Info(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1")),
              QString());
    EXPECT_EQ(count("StockList", " where SLXH=1"), 0);
    EXPECT_EQ(count("StockStorage", " where SSJCKXH=1 and SSHTBH='A'"), 0);
    EXPECT_EQ(count("StockExport", " where SEJCKXH=1 and SEHTBH='A'"), 0);
    EXPECT_EQ(count("StockList", " where SLJCKXH=1 and SLHTBH='B'"), 1);
    EXPECT_EQ(count("StockStorage", " where SSJCKXH=1 and SSHTBH='B'"), 1);
    EXPECT_EQ(count("StockStorage", " where SSJCKXH=2"), 1);
    // A row number that is gone still clears the item's movements.
    EXPECT_EQ(dm->Delete_KCZL_Info(QStringLiteral("A"), QStringLiteral("99"), QStringLiteral("2")),
              QString());
    EXPECT_EQ(count("StockExport", " where SEJCKXH=2"), 0);
}

TEST_P(OverviewFixture, DeleteFailureRollsEverythingBack) {
    // The server keeps a table a view reads unless the view goes too.
    exec(onServer() ? QStringLiteral("drop table StockExport cascade;")
                    : QStringLiteral("drop table StockExport;"));
    // The delete runs as one transaction, so a failure at any step undoes the steps before it.
    const QString error =
        dm->Delete_KCZL_Info(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"));
    // The returned text is the engine text, a blank line, then the failing statement.
    EXPECT_EQ(error, says("no such table: StockExport", "relation \"stockexport\" does not exist") +
                         // the first statement to reach the table: the read of the rows its log
                         // line keeps for 回收站
                         QStringLiteral("\n\nselect * from StockExport where SEJCKXH=1 and SEHTBH='A'"))
        << error.toStdString();
    EXPECT_EQ(count("StockList", " where SLXH=1"), 1);
    EXPECT_EQ(count("StockStorage", " where SSJCKXH=1 and SSHTBH='A'"), 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("库存总览数据删除失败！") + error);
    // The connection is usable again: no transaction was left open.
    EXPECT_EQ(dm->Delete_KCZL_Info(QStringLiteral("B"), QStringLiteral("3"), QStringLiteral("1"))
                  .startsWith(says("no such table", "relation")),
              true);
    EXPECT_EQ(count("StockList", " where SLXH=3"), 1);
}

TEST_P(OverviewFixture, DeleteRefusesARowNumberThatIsNotANumber) {
    // The row number must be a number; text such as "1 or 1=1" is refused, and all four rows
    // remain.
    const QString error = dm->Delete_KCZL_Info(QStringLiteral("A"), QStringLiteral("1 or 1=1"),
                                               QStringLiteral("1"));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(count("StockList", ""), 4);
}

TEST_P(OverviewFixture, LockedDatabaseFailsCleanly) {
    // Another connection holds a write lock for longer than the wait.
    if (onServer())
        GTEST_SKIP() << "a file's lock; on the server a write waits for the row";
    // A second connection on the same file takes an exclusive lock, so the module's write waits
    // and gives up.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    const QString error =
        dm->Delete_KCZL_Info(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"));
    EXPECT_TRUE(error.startsWith(QStringLiteral("数据库被其他程序占用，请稍后再试。"))) << error.toStdString();
    // The lock is released before the count, which reads through the module's connection.
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(count("StockList", ""), 4);
}

} // namespace

namespace {

TEST_P(OverviewFixture, SearchTextsAreMatchedLiterally) {
    // Adds items whose names and specs hold LIKE wildcards and a quote, all under project A.
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG) values(4,'管','DN50%'),"
                        "(5,'管','DN500'),(6,'O''Neil','a_b'),(7,'x','axb');"
                        "insert into StockList(SLJCKXH,SLHTBH) values(4,'A'),(5,'A'),(6,'A'),(7,'A');"));
    const struct {
        const char* column;
        const char* text;
        int rows;
    } cases[] = {{"SBGG", "50%", 1}, {"SBGG", "_", 1}, {"SBMC", "O'N", 1}, {"SBGG", "DN50", 2}};
    TQuery list(dm->ASQLite3DB);
    for (const auto& c : cases) {
        dm->Read_KCZL_Info(list, QStringLiteral("A"),
                           {QString::fromLatin1(c.column), QString::fromUtf8(c.text)});
        EXPECT_EQ(list.RecordCount(), c.rows) << c.column << " " << c.text;
    }
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(OverviewFixture, ASearchOfNoFieldNameIsRefused) {
    // The column goes into the statement: anything but a plain name must never reach it.
    TQuery list(dm->ASQLite3DB);
    // A column that is not a plain name is refused: the list stays inactive and one overview
    // message is shown.
    dm->Read_KCZL_Info(list, QStringLiteral("A"),
                       {QStringLiteral("SBMC like '%' or 1=1 or SBMC"), QStringLiteral("x")});
    EXPECT_FALSE(list.Active());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("库存总览读取数据错误！"))) << shown[0].toStdString();
    // A plain name the list lacks fails in the engine, reported the same way.
    dm->Read_KCZL_Info(list, QStringLiteral("A"), {QStringLiteral("nosuch"), QStringLiteral("1")});
    EXPECT_FALSE(list.Active());
    EXPECT_EQ(shown.size(), 2);
}

} // namespace

namespace {

TEST_P(OverviewFixture, ReReadingAListNotifiesItsGridOnce) {
    int notices = 0;
    TQuery list(dm->ASQLite3DB);
    // Counts stateChanged signals; each read must emit exactly one.
    QObject::connect(&list, &TQuery::stateChanged, [&] { ++notices; });
    dm->Read_KCZL_Info(list, QStringLiteral("A"));
    dm->Read_KCZL_Info(list, QStringLiteral("A"));
    EXPECT_EQ(notices, 2);
    exec(QStringLiteral("drop view V_StockList;"));
    // A failed read that empties the list also emits once, so the grid does not keep showing stale
    // rows.
    dm->Read_KCZL_Info(list, QStringLiteral("A")); // the emptied list is announced
    EXPECT_EQ(notices, 3);
    EXPECT_FALSE(list.Active());
}

} // namespace
