// Storage-in and export-out bookkeeping of the data module: the balance row follows every
// movement write, and a failed write leaves movements and balances as they were.
#include "DataModuleFixture.h"
#include "Decimal.h"
#include "UDM.h"
#include "UDM_Maintenance.h"
#include "UDM_StockAtDate.h"
#include "UPublic.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sqlite3.h>

namespace {

// Holds one balance row of StockList as read by balance(): SLKCL as stock, SLZRKL as total in and
// SLZCKL as total out; every expected value in these tests keeps stock equal to in minus out.
struct Balance {
    double stock, in, out;
};

// Fixture for every test below: SetUp seeds three items (1 to 3) and two projects (HT-1, HT-2),
// and the helpers read balances, whole-table snapshots and newest record numbers through the data
// module's own connection.
struct MovementData : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        // When the base fixture skips this engine, no seed rows are written, so the inserts below
        // never run against a connection that is not ready.
        if (IsSkipped())
            return;
        // Tests name these items by their numbers as text, "1" to "3"; a movement of any other
        // item number has no StockBase row.
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values"
                            "(1,'螺纹钢','HRB400','吨'),(2,'水泥','P.O 42.5','袋'),"
                            "(3,'电缆','YJV','米')"));
        // A movement needs its project and its item.
        exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一'),('HT-2','二')"));
        // The default current project; the random sequence later sets it per operation to the
        // project it writes.
        CurrentProjectNo = QStringLiteral("HT-1");
    }
    // Runs the statement on the connection the data module writes through, so seeded rows and the
    // module's writes share one database.
    void exec(const QString& sql) { dm->ASQLite3DB.exec(sql); } // one statement
    QString value(const QString& sql) {
        TQuery q(dm->ASQLite3DB);
        q.setSQL(sql);
        q.Open();
        return q.RecordCount() ? q.ValueText(0, 0) : QStringLiteral("<none>");
    }
    // Expects exactly one StockList row per item and project; otherwise it records a failure and
    // returns NaN in all three fields, which then fails every EXPECT_DOUBLE_EQ in expectBalance.
    Balance balance(int item, const QString& project = QStringLiteral("HT-1")) {
        TQuery q(dm->ASQLite3DB);
        q.setSQL(QStringLiteral("select SLKCL,SLZRKL,SLZCKL from StockList where SLJCKXH=%1 "
                                "and SLHTBH=%2")
                     .arg(item)
                     .arg(QuotedStr(project)));
        // The project is passed through QuotedStr before it is placed in the SQL, so a project
        // number holding quotes, as in the quoted-project test, still matches its row.
        q.Open();
        EXPECT_EQ(q.RecordCount(), 1) << "balance rows of item " << item;
        if (q.RecordCount() != 1)
            return {NAN, NAN, NAN};
        return {q.Value(0, 0).toDouble(), q.Value(0, 1).toDouble(), q.Value(0, 2).toDouble()};
    }
    // Everything the movement writes may touch, as one text.
    QString snapshot() {
        // Each table is ordered by its key, so two snapshots are equal exactly when no row of
        // storage-ins, export-outs or balances was added, removed or changed.
        return RowsText(dm->ASQLite3DB, {"select * from StockStorage order by SSXH",
                                         "select * from StockExport order by SEXH",
                                         "select * from StockList order by SLXH"});
    }
    // The largest key in the table, taken right after a write to learn that write's record number;
    // this relies on each new record getting a larger key than the ones before it.
    QString lastRecord(const char* key, const char* table) {
        return value(QStringLiteral("select max(%1) from %2").arg(QLatin1String(key), QLatin1String(table)));
    }
    // Storage-ins all take 2024-03-15 and export-outs (ck) 2024-03-16, a day later, so an
    // export-out never falls before the storage-ins that cover it and the by-date guard does not
    // refuse it.
    QString rk(const QString& item, const QString& q, const QString& project = QStringLiteral("HT-1"),
               const QString& remark = QString()) {
        return dm->Insert_XMRK(item, q, QStringLiteral("2024-03-15"), project, remark);
    }
    QString ck(const QString& item, const QString& q, const QString& project = QStringLiteral("HT-1")) {
        return dm->Insert_XMCK(item, q, QStringLiteral("2024-03-16"), project, QString());
    }
};

// Compares stock, total in and total out one by one, each failure tagged with the step's name.
void expectBalance(const Balance& actual, Balance expected, const std::string& step) {
    EXPECT_DOUBLE_EQ(actual.stock, expected.stock) << step;
    EXPECT_DOUBLE_EQ(actual.in, expected.in) << step;
    EXPECT_DOUBLE_EQ(actual.out, expected.out) << step;
}

// Instantiates every TEST_P of this fixture for both engines; tests that differ between them
// branch on onServer() or isServer().
INSTANTIATE_ON_BOTH_ENGINES(MovementData);

// One item through storage-ins, export-outs, changes and deletes in both directions.
TEST_P(MovementData, BalanceFollowsEveryWrite) {
    // Filled by the first three steps and used by the later ones, so the steps must run in array
    // order.
    QString rk1, rk2, ck1;
    // One write to run and the balance of item 1 expected after it; run returns the module's error
    // text, empty on success.
    struct Step {
        const char* name;
        std::function<QString()> run;
        Balance expected;
    } steps[] = {
        {"first storage-in 5", [&] { auto e = rk("1", "5"); rk1 = lastRecord("SSXH", "StockStorage"); return e; }, {5, 5, 0}},
        {"storage-in 2.5", [&] { auto e = rk("1", "2.5"); rk2 = lastRecord("SSXH", "StockStorage"); return e; }, {7.5, 7.5, 0}},
        {"export-out 2", [&] { auto e = ck("1", "2"); ck1 = lastRecord("SEXH", "StockExport"); return e; }, {5.5, 7.5, 2}},
        {"export-out 2 -> 3", [&] { return dm->Update_XMCK(ck1, "1", "3", "2024-03-16", ""); }, {4.5, 7.5, 3}},
        {"export-out 3 -> 1", [&] { return dm->Update_XMCK(ck1, "1", "1", "2024-03-16", ""); }, {6.5, 7.5, 1}},
        {"storage-in 2.5 -> 1", [&] { return dm->Update_XMRK(rk2, "1", "1", "2024-03-15", ""); }, {5, 6, 1}},
        {"storage-in 1 -> 2.5", [&] { return dm->Update_XMRK(rk2, "1", "2.5", "2024-03-15", ""); }, {6.5, 7.5, 1}},
        {"remark and an earlier date", [&] { return dm->Update_XMRK(rk2, "1", "2.5", "2024-03-14", "新"); }, {6.5, 7.5, 1}},
        {"delete storage-in 5", [&] { return dm->Delete_XMRK(rk1); }, {1.5, 2.5, 1}},
        {"delete export-out 1", [&] { return dm->Delete_XMCK(ck1); }, {2.5, 2.5, 0}},
        {"delete the only storage-in", [&] { return dm->Delete_XMRK(rk2); }, {0, 0, 0}},
    };
    // Worked example: storage-ins 5 and 2.5 and an export-out of 2 give stock 7.5 - 2 = 5.5;
    // raising the export-out to 3 gives 4.5; lowering storage-in 2.5 to 1 gives in 6, out 1, stock
    // 5.
    for (auto& step : steps) {
        EXPECT_EQ(step.run(), QString()) << step.name;
        expectBalance(balance(1), step.expected, step.name);
    }
    // shown collects the messages the module showed; empty means no step raised one, not even a
    // warning.
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    // The row stays when its totals return to 0.
    EXPECT_EQ(value("select count(*) from StockList"), QStringLiteral("1"));
    EXPECT_EQ(value("select SSBZ from StockStorage"), QStringLiteral("<none>"));
}

// Quantity text is stored exactly as typed, and sums of two-decimal quantities reach the balance
// without rounding.
TEST_P(MovementData, QuantitiesAreKeptAsTypedAndTwoDecimalsStayExact) {
    ASSERT_EQ(rk("1", "5.50"), QString());
    // The trailing zero of "5.50" survives, so the column keeps the typed text rather than a
    // number rewritten.
    EXPECT_EQ(value("select SSRKSL from StockStorage"), QStringLiteral("5.50"));
    expectBalance(balance(1), {5.5, 5.5, 0}, "first");

    // Rounding the balance to one decimal would write 4.3 here.
    ASSERT_EQ(rk("2", "2.25"), QString());
    const QString second = lastRecord("SSXH", "StockStorage");
    ASSERT_EQ(rk("2", "2"), QString());
    // 2.25 + 2 = 4.25; a balance kept to one decimal would not show the .25.
    expectBalance(balance(2), {4.25, 4.25, 0}, "2.25 + 2");
    ASSERT_EQ(dm->Update_XMRK(second, "2", "2.26", "2024-03-15", ""), QString());
    // Raising the first storage-in by 0.01 moves both total in and stock by exactly 0.01: 4.26.
    expectBalance(balance(2), {4.26, 4.26, 0}, "2.25 -> 2.26");
    ASSERT_EQ(ck("2", "0.13"), QString());
    const QString out = lastRecord("SEXH", "StockExport");
    // 4.26 in less 0.13 out leaves 4.13.
    expectBalance(balance(2), {4.13, 4.26, 0.13}, "export 0.13");
    ASSERT_EQ(dm->Update_XMCK(out, "2", "0.07", "2024-03-16", ""), QString());
    // Lowering the export-out to 0.07 gives back 0.06: 4.26 - 0.07 = 4.19.
    expectBalance(balance(2), {4.19, 4.26, 0.07}, "0.13 -> 0.07");
    ASSERT_EQ(dm->Delete_XMCK(out), QString());
    ASSERT_EQ(dm->Delete_XMRK(second), QString());
    // Only the storage-in of 2 remains once the export-out and the 2.26 storage-in are gone.
    expectBalance(balance(2), {2, 2, 0}, "deletes");
    // Total in reads as "2", with no trailing decimals.
    EXPECT_EQ(value("select SLZRKL from StockList where SLJCKXH=2"), QStringLiteral("2"));
}

// Item 3 goes to HT-2, so HT-1's storage-in list holds two rows; the first row is the later write
// (item 2, quantity 2), which shows the newest comes first.
TEST_P(MovementData, ListsAreTheProjectsOwnNewestFirst) {
    rk("1", "1");
    rk("2", "2");
    rk("3", "3", QStringLiteral("HT-2"));
    ck("2", "1");
    TQuery q(dm->ASQLite3DB);
    dm->Read_XMRK_Info(q, QStringLiteral("HT-1"));
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldAsText(QStringLiteral("SBMC")), QStringLiteral("水泥"));
    EXPECT_EQ(q.FieldAsText(QStringLiteral("SSRKSL")), QStringLiteral("2"));
    // A field-and-text filter on item name: only the item 1 row, quantity 1, matches.
    dm->Read_XMRK_Info(q, QStringLiteral("HT-1"), {QStringLiteral("SBMC"), QStringLiteral("螺纹")});
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldAsText(QStringLiteral("SSRKSL")), QStringLiteral("1"));
    TQuery out(dm->ASQLite3DB);
    // The export-out list of HT-1 holds the single export-out of item 2.
    dm->Read_XMCK_Info(out, QStringLiteral("HT-1"));
    EXPECT_EQ(out.RecordCount(), 1);

    // Filtering on a field that does not exist makes the read fail: no rows, and one message that
    // starts with the fetch-failure text.
    dm->Read_XMRK_Info(q, QStringLiteral("HT-1"), {QStringLiteral("nosuch"), QStringLiteral("1")});
    EXPECT_EQ(q.RecordCount(), 0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("项目入库数据获取失败！"))) << shown[0].toStdString();
}

// Each row names who added it and when, from the log; a row older than the log names nobody,
// and the row's later changes add no second row to the list.
TEST_P(MovementData, ListsNameWhoAddedEachRow) {
    // Written directly, not through the module, so no log entry names who added it; this is the
    // row older than the log.
    exec(QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) "
                        "values(1,'4','2024-01-02','HT-1','')"));
    // The balance row that matches the direct storage-in of 4, so the module's next storage-in
    // updates this row rather than adding one.
    exec(QStringLiteral("insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) "
                        "values(1,4,4,0,'HT-1')"));
    LoginUserName = QStringLiteral("wang");
    // On the server the operator recorded is the session user, not LoginUserName; on the file it
    // is the login name set above.
    const QString who = dm->ASQLite3DB.isServer()
                            ? value(QStringLiteral("select session_user::text"))
                            : QStringLiteral("wang");
    ASSERT_EQ(dm->Insert_XMRK("1", "5", "2024-01-03", "HT-1", QString()), QString());
    const QString added = value(QStringLiteral("select max(SSXH) from StockStorage"));
    // A later change of the same record must not add a second list row for it.
    ASSERT_EQ(dm->Update_XMRK(added, "1", "6", "2024-01-03", QString()), QString());
    ASSERT_EQ(dm->Insert_XMCK("1", "2", "2024-01-04", "HT-1", QString()), QString());
    TQuery in(dm->ASQLite3DB);
    dm->Read_XMRK_Info(in, QStringLiteral("HT-1"));
    // Two rows: row 0 is the module's storage-in (newest first) with an operator and a time; row 1
    // is the direct insert, with no operator.
    ASSERT_EQ(in.RecordCount(), 2);
    EXPECT_EQ(in.ValueText(0, in.FieldIndex(QStringLiteral("CZY"))), who);
    EXPECT_FALSE(in.ValueText(0, in.FieldIndex(QStringLiteral("CZSJ"))).isEmpty());
    EXPECT_EQ(in.ValueText(1, in.FieldIndex(QStringLiteral("CZY"))), QString());
    TQuery out(dm->ASQLite3DB);
    dm->Read_XMCK_Info(out, QStringLiteral("HT-1"));
    ASSERT_EQ(out.RecordCount(), 1);
    // The export-out list names the same operator for its one row.
    EXPECT_EQ(out.FieldAsText(QStringLiteral("CZY")), who);
}

// The windows re-read only on this notice: a saved write tells it once, a refused one not at all.
TEST_P(MovementData, ASavedWriteTellsThatTheStockChanged) {
    // Each stockChanged emission appends its project number, so both the count and the project of
    // the notices can be checked.
    QStringList told;
    QObject::connect(&dm->Notifier, &TDataNotifier::stockChanged,
                     [&](const QString& projectNo) { told << projectNo; });
    // One accepted storage-in in HT-2 gives exactly one notice, carrying HT-2.
    ASSERT_EQ(rk("1", "5", QStringLiteral("HT-2")), QString());
    EXPECT_EQ(told, QStringList{QStringLiteral("HT-2")});
    told.clear();
    // HT-2 holds 5 of item 1, so an export-out of 6 is refused and must send no notice.
    EXPECT_FALSE(ck("1", "6", QStringLiteral("HT-2")).isEmpty()); // more than the stock
    EXPECT_TRUE(told.isEmpty());
    // An accepted delete sends exactly one notice.
    ASSERT_EQ(dm->Delete_XMRK(lastRecord("SSXH", "StockStorage")), QString());
    EXPECT_EQ(told.size(), 1);
}

// A balance statement that raises: every write rolls back its movement change as well.
TEST_P(MovementData, FailedBalanceStatementLeavesEverythingAsBefore) {
    ASSERT_EQ(rk("1", "5"), QString());
    const QString in = lastRecord("SSXH", "StockStorage");
    ASSERT_EQ(rk("1", "1"), QString());
    const QString in2 = lastRecord("SSXH", "StockStorage");
    ASSERT_EQ(ck("1", "2"), QString());
    const QString out = lastRecord("SEXH", "StockExport");
    // Installs a failure on updates of StockList that raises the text 注入故障; the insert failure
    // below covers writes that must create the item's first balance row.
    failOn(QStringLiteral("Fault"), QStringLiteral("update"), QStringLiteral("StockList"),
           QStringLiteral("注入故障"));
    failOn(QStringLiteral("FaultIns"), QStringLiteral("insert"), QStringLiteral("StockList"),
           QStringLiteral("注入故障"));
    // Taken after the triggers exist, so only the movement and balance rows are compared.
    const QString before = snapshot();
    struct Case {
        const char* message;
        std::function<QString()> run;
    } cases[] = {
        {"项目入库数据添加失败！", [&] { return rk("1", "1"); }},
        {"项目入库数据添加失败！", [&] { return rk("3", "1"); }}, // first row of the item
        {"项目入库数据更新失败！", [&] { return dm->Update_XMRK(in, "1", "6", "2024-01-01", "x"); }},
        {"项目入库数据删除失败！", [&] { return dm->Delete_XMRK(in2); }},
        {"项目出库数据添加失败！", [&] { return ck("1", "1"); }},
        {"项目出库数据更新失败！", [&] { return dm->Update_XMCK(out, "1", "1", "2024-01-01", "x"); }},
        {"项目出库数据删除失败！", [&] { return dm->Delete_XMCK(out); }},
    };
    // For each write the returned error carries the injected text, exactly one message is shown,
    // made of the operation's own prefix followed by that error, and no table has changed.
    for (const auto& c : cases) {
        shown.clear();
        const QString error = c.run();
        EXPECT_TRUE(error.contains(QStringLiteral("注入故障"))) << c.message << error.toStdString();
        ASSERT_EQ(shown.size(), 1) << c.message;
        EXPECT_EQ(shown[0], QString::fromUtf8(c.message) + error);
        EXPECT_EQ(snapshot(), before) << c.message;
    }
    // The connection is usable again: nothing was left open.
    dropTrigger(QStringLiteral("Fault"), QStringLiteral("StockList"));
    dropTrigger(QStringLiteral("FaultIns"), QStringLiteral("StockList"));
    // This write succeeds only if every failed write above ended its transaction.
    EXPECT_EQ(rk("1", "1"), QString());
}

// Setup leaves item 1 in HT-1 with 5 in and 1 out, stock 4; each case must be refused with one
// message and no change to any table.
TEST_P(MovementData, RefusedInputChangesNothing) {
    ASSERT_EQ(rk("1", "5"), QString());
    const QString in = lastRecord("SSXH", "StockStorage");
    ASSERT_EQ(ck("1", "1"), QString());
    const QString out = lastRecord("SEXH", "StockExport");
    // Every case is compared with this one snapshot, so each refused write must also leave nothing
    // behind for the next case.
    const QString before = snapshot();
    struct Case {
        const char* name;
        std::function<QString()> run;
    } cases[] = {
        {"export-out of an item never stored", [&] { return ck("2", "1"); }},
        {"export-out in a project without the item", [&] { return ck("1", "1", QStringLiteral("HT-2")); }},
        {"first storage-in 1.2.3", [&] { return rk("2", "1.2.3"); }},
        {"first storage-in with statement text", [&] { return rk("2", "1,1,0,'x');drop table StockList;--"); }},
        {"storage-in of letters", [&] { return rk("1", "abc"); }},
        {"item that is not a number", [&] { return rk("1 or 1=1", "1"); }},
        {"change of a removed storage-in", [&] { return dm->Update_XMRK("999", "1", "2", "2024-01-01", ""); }},
        {"delete of a removed storage-in", [&] { return dm->Delete_XMRK("999"); }},
        {"change of a removed export-out", [&] { return dm->Update_XMCK("999", "1", "2", "2024-01-01", ""); }},
        {"delete of a removed export-out", [&] { return dm->Delete_XMCK("999"); }},
        {"record number with statement text", [&] { return dm->Delete_XMRK(in + " or 1=1"); }},
        {"change to an unreadable quantity", [&] { return dm->Update_XMCK(out, "1", "x", "2024-01-01", ""); }},
        {"change to nan", [&] { return dm->Update_XMRK(in, "1", "nan", "2024-01-01", ""); }},
        {"zero", [&] { return rk("1", "0"); }},
        {"negative storage-in", [&] { return rk("1", "-3"); }},
        {"negative change", [&] { return dm->Update_XMRK(in, "1", "-1", "2024-01-01", ""); }},
        {"sixteen significant digits", [&] { return rk("1", "1234567890.123456"); }},
        {"twenty digits", [&] { return rk("1", "99999999999999999999"); }},
        {"storage-in without a project", [&] { return rk("1", "1", QString()); }},
        {"export-out without a project", [&] { return ck("1", "1", QStringLiteral("  ")); }},
        {"export-out 0.01 above the stock", [&] { return ck("1", "4.01"); }},
        {"change of another item's record", [&] { return dm->Update_XMRK(in, "2", "6", "2024-01-01", ""); }},
        // Stock 4: taking the storage-in of 5 back would leave -1.
        {"delete of a storage-in above the stock", [&] { return dm->Delete_XMRK(in); }},
        {"storage-in lowered below what went out", [&] { return dm->Update_XMRK(in, "1", "0.5", "2024-01-01", ""); }},
        {"export-out raised above the stock", [&] { return dm->Update_XMCK(out, "1", "5.001", "2024-01-01", ""); }},
        {"overview delete of another item's row", [&] { return dm->Delete_KCZL_Info("HT-1", value("select SLXH from StockList"), "2"); }},
    };
    // A refusal returns non-empty text, shows exactly one message and leaves all three tables as
    // they were.
    for (const auto& c : cases) {
        shown.clear();
        EXPECT_FALSE(c.run().isEmpty()) << c.name;
        EXPECT_EQ(shown.size(), 1) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    // The refusal names the stock as it stands.
    shown.clear();
    // The stock is still 4 after all the refusals, and deleting the storage-in of 5 is refused
    // with that figure in the text.
    EXPECT_TRUE(dm->Delete_XMRK(in).contains(QStringLiteral("当前库存量为 4"))) << shown.join("").toStdString();
    // Exactly the stock may go out.
    EXPECT_EQ(ck("1", "4.00"), QString());
    // An export-out of exactly the whole stock is accepted and the stock reads "0".
    EXPECT_EQ(value("select SLKCL from StockList"), QStringLiteral("0"));
}

// Decimals typed by people are added exactly: no binary artefact reaches the balance.
TEST_P(MovementData, BalancesAreExactDecimals) {
    ASSERT_EQ(rk("1", "12.5"), QString());
    // 12.54 exceeds 12.5 by 0.04, so the export-out is refused.
    EXPECT_FALSE(ck("1", "12.54").isEmpty()); // 0.04 too much is too much
    ASSERT_EQ(ck("1", "0.1"), QString());
    ASSERT_EQ(ck("1", "0.2"), QString());
    // Added as binary doubles, 0.1 + 0.2 would be 0.30000000000000004; the stored total reads
    // exactly "0.3".
    EXPECT_EQ(value("select SLZCKL from StockList"), QStringLiteral("0.3"));
    // 12.5 in less 0.3 out leaves 12.2.
    EXPECT_EQ(value("select SLKCL from StockList"), QStringLiteral("12.2"));
    ASSERT_EQ(rk("1", "0.26"), QString());
    // 12.2 + 0.26 = 12.46.
    EXPECT_EQ(value("select SLKCL from StockList"), QStringLiteral("12.46"));
    // Concatenating with '' makes the engine turn the stored value into text itself, and that form
    // also reads 12.46.
    EXPECT_EQ(value("select SLKCL||'' from StockList"), QStringLiteral("12.46"));
    // An old file's artefact is carried on without growing, and never blocks the next write.
    exec(QStringLiteral("update StockList set SLKCL=12.4599999999999991, SLZCKL=0.30000000000000004"));
    ASSERT_EQ(rk("1", "1"), QString());
    // One more storage-in gives exactly 13.46: the artefact neither grows nor causes the write to
    // be refused.
    EXPECT_EQ(value("select SLKCL from StockList"), QStringLiteral("13.46"));
}

// Each quantity fits 15 digits, their sum would not: the balance columns keep 15, so such a
// write is refused, whatever its kind, and nothing changes.
TEST_P(MovementData, AWriteWhoseBalanceWouldNotBeExactIsRefused) {
    ASSERT_EQ(rk("1", "1000"), QString());
    const QString in = lastRecord("SSXH", "StockStorage");
    // Checks that a refused write names the 15-digit limit, leaves the stock at the given text and
    // adds no storage-in.
    const auto refused = [&](const QString& failure, const QString& stock) {
        EXPECT_TRUE(failure.contains(QStringLiteral("超过了可以精确保存的 15 位有效数字")))
            << failure.toStdString();
        EXPECT_EQ(value("select SLKCL from StockList"), stock);
        EXPECT_EQ(value("select count(*) from StockStorage"), QStringLiteral("1"));
    };
    // 1000 + 0.000000000006 = 1000.000000000006 has 16 significant digits, so the write is refused
    // and the stock stays 1000.
    refused(rk("1", "0.000000000006"), QStringLiteral("1000"));
    // Within 15 digits all is as before.
    ASSERT_EQ(ck("1", "0.00000000001"), QString());
    // 1000 - 0.00000000001 = 999.99999999999, which has 14 significant digits and so is accepted.
    EXPECT_EQ(value("select SLKCL from StockList"), QStringLiteral("999.99999999999"));
    // A further 0.0000000000001 out would give 999.9999999999999, 16 digits, so it is refused.
    refused(ck("1", "0.0000000000001"), QStringLiteral("999.99999999999"));
    // Raising the storage-in to 100000 would make the stock 99999.99999999999, again 16 digits, so
    // the change is refused.
    refused(dm->Update_XMRK(in, "1", "100000", "2024-01-02", QString()),
            QStringLiteral("999.99999999999"));
    // Only the one accepted export-out exists.
    EXPECT_EQ(value("select count(*) from StockExport"), QStringLiteral("1"));
}

TEST_P(MovementData, TextsWithQuotesAndLongRemarksAreStoredVerbatim) {
    // Quotes in the remark plus 5000 more characters, to check that quoting and length both
    // survive a round trip.
    const QString remark = QStringLiteral("O'Neil 的 '备注' ") + QString(5000, QLatin1Char('x'));
    const QString project = QStringLiteral("HT-'1'");
    // The project holding quotes is registered first, since a movement needs its project.
    exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values(%1,'引号')").arg(QuotedStr(project)));
    CurrentProjectNo = project;
    ASSERT_EQ(rk("1", "3", project, remark), QString());
    EXPECT_EQ(value("select SSBZ from StockStorage"), remark);
    const QString in = lastRecord("SSXH", "StockStorage");
    // Changing the record with one more quote appended must also store the remark exactly.
    ASSERT_EQ(dm->Update_XMRK(in, "1", "4", "2024-01-02", remark + "'"), QString());
    // The balance row is found by the quoted project number too.
    expectBalance(balance(1, project), {4, 4, 0}, "quoted project");
    EXPECT_EQ(value("select SSBZ from StockStorage"), remark + "'");
}

// Without a count of balance rows the storage-in cannot know whether to create one.
TEST_P(MovementData, FailedBalanceCountRefusesTheStorageIn) {
    // Only the file engine lets a test deny a single table's reads, so on the server this test is
    // skipped.
    if (onServer())
        GTEST_SKIP() << "the file's authorizer makes the count fail";
    // Denies any read of StockList on this connection, so counting the item's balance rows fails
    // before the storage-in is written.
    sqlite3_set_authorizer(
        dm->ASQLite3DB.handle(),
        [](void*, int action, const char* table, const char*, const char*, const char*) {
            return action == SQLITE_READ && table && QByteArray(table) == "StockList" ? SQLITE_DENY
                                                                                      : SQLITE_OK;
        },
        nullptr);
    // Without the count the storage-in is refused.
    EXPECT_FALSE(rk("1", "5").isEmpty());
    // The authorizer is removed before the checks below, which read StockList themselves.
    sqlite3_set_authorizer(dm->ASQLite3DB.handle(), nullptr, nullptr);
    EXPECT_EQ(value("select count(*) from StockStorage"), QStringLiteral("0"));
    EXPECT_EQ(value("select count(*) from StockList"), QStringLiteral("0"));
    // Two messages in order: first the failed count's own, then the storage-in's failure prefix.
    ASSERT_EQ(shown.size(), 2); // the count's own message, then the operation's
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("项目入库数据添加失败！")));
}

// The receipt typed twice: the same item, quantity by value, day (a stored time included) and
// project; anything else differing is another receipt.
TEST_P(MovementData, AnIdenticalReceiptIsFoundByItemQuantityDayAndProject) {
    // Stored as "5.0", so the matches on "5" and "5.00" below show that quantities are compared by
    // value, not by text.
    ASSERT_EQ(rk("1", "5.0"), QString());
    // Stored with a time of day; the lookup by date only still finds it.
    ASSERT_EQ(dm->Insert_XMRK("2", "3", QStringLiteral("2024-03-15 08:30:00"), "HT-1", QString()), QString());
    // An export-out of the same item and quantity exists the next day; the case for 2024-03-16
    // stays false, so export-outs are not counted as receipts.
    ASSERT_EQ(ck("1", "5"), QString()); // an export-out is no receipt
    struct Case {
        const char *item, *quantity, *day, *project;
        bool same;
    } cases[] = {
        {"1", "5", "2024-03-15", "HT-1", true},      {"1", "5.00", "2024-03-15", "HT-1", true},
        {"2", "3", "2024-03-15", "HT-1", true},      {"1", "5.01", "2024-03-15", "HT-1", false},
        {"1", "5", "2024-03-16", "HT-1", false},     {"1", "5", "2024-03-15", "HT-2", false},
        {"3", "5", "2024-03-15", "HT-1", false},
    };
    // Wrapping the expected flag in an optional makes a failed lookup (an empty result) fail the
    // check rather than pass as "not found".
    for (const Case& c : cases)
        EXPECT_EQ(dm->Has_SameStorage(c.item, c.quantity, c.day, c.project), std::optional<bool>(c.same))
            << c.item << " " << c.quantity << " " << c.day << " " << c.project;
    // No lookup showed a message.
    EXPECT_TRUE(shown.isEmpty());
}

// A long random sequence of every kind of write, checked against an exact model in whole
// hundredths: a write is refused exactly when it would take a stock below zero, refused
// writes change nothing, and every balance row equals its movements to the last digit.
TEST_P(MovementData, RandomSequenceKeepsBalancesExactAndNeverNegative) {
    // A fixed seed makes the same 1200 operations run each time, so a failure can be reproduced.
    std::mt19937 rng(8);
    const QStringList projects{QStringLiteral("HT-1"), QStringLiteral("HT-2"), QStringLiteral("HT-3")};
    // Uniform integer from 0 to n - 1.
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // Turns whole hundredths into decimal text through TDecimal, so the model's values and the
    // stored columns are compared in the same printed form.
    auto text = [](qint64 hundredths) {
        return TDecimal::parse(QString::number(hundredths) + QStringLiteral("E-2")).toString();
    };
    // In one draw of three, pick(3) is 0 and the quantity is 1 to 20 whole units (100 to 2000
    // hundredths); otherwise it is 1 to 2000 hundredths, i.e. 0.01 to 20.00.
    auto quantity = [&]() -> qint64 { return 1 + pick(3) == 1 ? 100 * (1 + pick(20)) : 1 + pick(2000); };
    // Mirrors one live movement: its record number, item, project and quantity in hundredths.
    struct Record {
        QString no;
        int item;
        QString project;
        qint64 q;
    };
    std::vector<Record> ins, outs;
    // Per item and project, the total in and total out in hundredths; the stock is their
    // difference.
    std::map<std::pair<int, QString>, std::pair<qint64, qint64>> model; // in, out
    // items grows as imports add items; refused counts the writes the model expected to be
    // refused.
    int items = 3, refused = 0;
    // A third project, so writes are spread over three.
    exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-3','三')"));
    // Stock in hundredths of an item in a project, 0 when the model has no entry for it.
    const auto stock = [&](int item, const QString& project) {
        const auto it = model.find({item, project});
        return it == model.end() ? qint64(0) : it->second.first - it->second.second;
    };
    // Accepted means the error must be empty, refused means it must not; shown is cleared so each
    // operation's messages start afresh.
    const auto expectOutcome = [&](const QString& error, bool accepted, int op) {
        if (accepted) {
            EXPECT_EQ(error, QString()) << "operation " << op;
        } else {
            EXPECT_FALSE(error.isEmpty()) << "operation " << op;
            ++refused;
        }
        shown.clear();
    };
    for (int op = 0; op < 1200; ++op) {
        const QString project = projects[pick(3)];
        const int item = 1 + pick(items);
        // The module's current project follows the project this operation writes.
        CurrentProjectNo = project;
        // Kept so that a refused operation can be checked to have changed nothing.
        const QString before = snapshot();
        bool accepted = true;
        QString error;
        // Nine equal choices: storage-in (2), export-out (1), change (2), delete (2), overview
        // delete or import (1), project delete (1).
        switch (pick(9)) {
        case 0:
        case 1: {
            const qint64 q = quantity();
            // The model always accepts a storage-in, so its record number and its quantity are
            // added unconditionally.
            error = rk(QString::number(item), text(q), project);
            ins.push_back({lastRecord("SSXH", "StockStorage"), item, project, q});
            model[{item, project}].first += q;
            break;
        }
        case 2: {
            // Now and then exactly the stock, or a hundredth more.
            const qint64 s = stock(item, project);
            // One time in four the quantity is the whole stock or 0.01 more, to test the edge
            // exactly; with a stock of 0 this can give 0, which is skipped.
            const qint64 q = pick(4) == 0 ? s + pick(2) : quantity();
            // Accepted only when the pair has a model entry and 0 < q <= stock.
            accepted = model.count({item, project}) && q > 0 && q <= s;
            error = q > 0 ? ck(QString::number(item), text(q), project) : QStringLiteral("skip");
            // A zero quantity sends no write, and continue skips the outcome check as well.
            if (q <= 0)
                continue;
            if (accepted) {
                outs.push_back({lastRecord("SEXH", "StockExport"), item, project, q});
                model[{item, project}].second += q;
            }
            break;
        }
        case 3:
        case 4: { // change
            // Picks storage-ins or export-outs at random; an empty list has nothing to change.
            auto& list = pick(2) ? ins : outs;
            if (list.empty())
                continue;
            Record& r = list[size_t(pick(int(list.size())))];
            // The list is identified by its address, as both are bound through the same reference.
            const bool in = &list == &ins;
            const qint64 q = quantity();
            const qint64 s = stock(r.item, r.project);
            // Raising a storage-in or lowering an export-out is always accepted; otherwise the
            // difference must not exceed the stock. Example: stock 3, storage-in of 5 lowered to 1
            // takes 4 away, so it is refused.
            accepted = in ? (q >= r.q || r.q - q <= s) : (q <= r.q || q - r.q <= s);
            // Each kind keeps its day (storage-ins the day before export-outs), so the stock at
            // every date is the model's; the by-date guard has its own table of cases.
            error = in ? dm->Update_XMRK(r.no, QString::number(r.item), text(q), "2024-03-15", "改")
                       : dm->Update_XMCK(r.no, QString::number(r.item), text(q), "2024-03-16", "改");
            // Only an accepted change moves the model's total by q - r.q and updates the record's
            // quantity.
            if (accepted) {
                auto& totals = model[{r.item, r.project}];
                (in ? totals.first : totals.second) += q - r.q;
                r.q = q;
            }
            break;
        }
        case 5:
        case 6: { // delete
            auto& list = pick(2) ? ins : outs;
            if (list.empty())
                continue;
            const size_t at = size_t(pick(int(list.size())));
            const Record r = list[at];
            const bool in = &list == &ins;
            // Deleting an export-out only adds stock and is always accepted; deleting a storage-in
            // needs its whole quantity in stock.
            accepted = !in || r.q <= stock(r.item, r.project);
            error = in ? dm->Delete_XMRK(r.no) : dm->Delete_XMCK(r.no);
            if (accepted) {
                auto& totals = model[{r.item, r.project}];
                (in ? totals.first : totals.second) -= r.q;
                // The record leaves the mirror only when the delete was accepted.
                list.erase(list.begin() + std::ptrdiff_t(at));
            }
            break;
        }
        case 7: { // the overview's delete of an item's whole history in a project, or an import
            if (pick(2)) {
                // Projects here hold no quotes, so the project number is placed between quotes
                // directly.
                const QString row = value(QStringLiteral("select SLXH from StockList where SLJCKXH=%1 and SLHTBH='%2'")
                                              .arg(item)
                                              .arg(project));
                // The pair has no balance row, so there is nothing to delete.
                if (row == QStringLiteral("<none>"))
                    continue;
                // The overview delete is always expected to succeed; the model entry and every
                // record of this item in this project are dropped with it.
                error = dm->Delete_KCZL_Info(project, row, QString::number(item));
                model.erase({item, project});
                const auto gone = [&](const Record& r) { return r.item == item && r.project == project; };
                std::erase_if(ins, gone);
                std::erase_if(outs, gone);
            } else if (onServer()) { // the import is the file's only, for now
                exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(%1,'新物品%2','型','个')")
                         .arg(++items)
                         .arg(op));
            } else {
                int added = 0;
                const QString name = QStringLiteral("新物品%1").arg(op);
                // The cell callback answers empty text for any row above 2, the name in column 1,
                // "型" in column 2 and "个" otherwise; items grows by the count the import reports
                // in added.
                error = dm->Import_JCKPL(
                    [&](int row, int column) -> QString {
                        if (row > 2)
                            return QString();
                        return column == 1 ? name : column == 2 ? QStringLiteral("型") : QStringLiteral("个");
                    },
                    added);
                items += added;
            }
            break;
        }
        case 8: { // a whole project goes, rarely
            // Draws again and goes on only for 0 of 10, so a project is dropped rarely.
            if (pick(10))
                continue;
            error = dm->Delete_XM(project);
            // The project row is written again, so later operations on the same project number
            // still find their project.
            exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('%1','又')").arg(project));
            // Drops every model entry of the deleted project, whatever its item.
            for (auto it = model.begin(); it != model.end();)
                it = it->first.second == project ? model.erase(it) : std::next(it);
            const auto gone = [&](const Record& r) { return r.project == project; };
            std::erase_if(ins, gone);
            std::erase_if(outs, gone);
            break;
        }
        }
        expectOutcome(error, accepted, op);
        if (!accepted) {
            // A refused write must leave all three tables exactly as before it.
            EXPECT_EQ(snapshot(), before) << "refused operation " << op;
        }
        // Stops at the first failure, since the model and the database would differ from then on
        // and only follow-on failures would be reported.
        if (HasFailure())
            break;
    }
    // More than 20 refusals show that the stock guard was reached many times, not only on easy
    // writes.
    EXPECT_GT(refused, 20); // the guard was exercised
    // Every balance row as the model says, in its shortest exact form, none negative.
    TQuery q(dm->ASQLite3DB);
    q.setSQL(QStringLiteral("select SLJCKXH, SLHTBH, SLKCL, SLZRKL, SLZCKL from StockList"));
    q.Open();
    int checked = 0;
    // Each balance row must have a model entry; columns 3, 4 and 2 are total in, total out and
    // stock, and each must read exactly as the model's value printed by text().
    for (int row = 0; row < q.RecordCount(); ++row) {
        const auto it = model.find({int(q.ValueText(row, 0).toInt()), q.ValueText(row, 1)});
        ASSERT_NE(it, model.end()) << q.ValueText(row, 0).toStdString();
        const std::string where = (q.ValueText(row, 0) + " " + q.ValueText(row, 1)).toStdString();
        EXPECT_EQ(q.ValueText(row, 3), text(it->second.first)) << where;
        EXPECT_EQ(q.ValueText(row, 4), text(it->second.second)) << where;
        EXPECT_EQ(q.ValueText(row, 2), text(it->second.first - it->second.second)) << where;
        EXPECT_GE(it->second.first - it->second.second, 0) << where;
        ++checked;
    }
    // At least six item and project pairs were still live at the end.
    EXPECT_GE(checked, 6);
    // The balance check agrees: nothing to report.
    EXPECT_TRUE(Maintenance::CheckBalances(dm->ASQLite3DB).empty());
}

} // namespace

namespace {

// One movement of a case's history: receipt or issue, quantity, stored date.
struct Move {
    // True for a receipt (storage-in), false for an issue (export-out).
    bool in;
    const char* q;
    // The date as stored; a receipt's date may carry a time of day after its first 10 characters.
    const char* date;
};

// The refusal text expected for the first day below zero and the stock on that day, both as
// printed by the module.
QString refusedAt(const char* day, const char* stock) {
    return QStringLiteral("该物品在%1的库存将为负（%2），不能保存。")
        .arg(QLatin1String(day), QLatin1String(stock));
}

} // namespace

// The stock may never be negative at any date: each case writes a history (in the order
// given), then one write that lowers the stock at a date; a day's receipts count before its
// issues. A refusal names the first day below zero and changes nothing.
TEST_P(MovementData, NoWriteLeavesTheStockBelowZeroAtAnyDate) {
    // history builds the item's movements; write is the one write under test and returns the
    // module's error text; expected is that exact text, empty when the write must be accepted.
    struct Case {
        const char* name;
        std::vector<Move> history;
        // records: the history's record numbers in order
        std::function<QString(const QString& item, const QStringList& records)> write;
        QString expected; // "" accepted
    };
    // Builds a write that issues q on the given date in HT-1; q and date are copied into the
    // returned lambda so it can run after ckAt returns.
    const auto ckAt = [&](const char* q, const char* date) {
        return [=, this](const QString& item, const QStringList&) {
            return dm->Insert_XMCK(item, q, date, "HT-1", QString());
        };
    };
    // Example, "issue that leaves a later issue short": 5 in on 12-01, new 2 out on 12-02 leaves
    // 3, then 4 out on 12-03 gives -1; the 10 in on 12-05 comes too late.
    const Case cases[] = {
        {"issue dated before the only receipt", {{true, "8.5", "2026-12-03"}},
         ckAt("5", "2026-12-01"), refusedAt("2026-12-01", "-5")},
        {"issue on the receipt's day", {{true, "8.5", "2026-12-03"}}, ckAt("5", "2026-12-03"), ""},
        {"issue after the receipt", {{true, "8.5", "2026-12-03"}}, ckAt("8.5", "2026-12-04"), ""},
        {"issue that leaves a later issue short",
         {{true, "5", "2026-12-01"}, {false, "4", "2026-12-03"}, {true, "10", "2026-12-05"}},
         ckAt("2", "2026-12-02"), refusedAt("2026-12-03", "-1")},
        {"exact decimals: 0.1 + 0.2 covers 0.3", {{true, "0.1", "2026-12-01"}, {true, "0.2", "2026-12-01"}},
         ckAt("0.3", "2026-12-01"), ""},
        {"exact decimals: 0.2 arrives a day late",
         {{true, "0.1", "2026-12-01"}, {true, "0.2", "2026-12-02"}},
         ckAt("0.3", "2026-12-01"), refusedAt("2026-12-01", "-0.2")},
        {"a receipt stored with a time belongs to its day",
         {{true, "5", "2026-12-01 09:30:00"}}, ckAt("5", "2026-12-01"), ""},
        {"receipt moved later than an issue", {{true, "8.5", "2026-12-01"}, {false, "5", "2026-12-02"}},
         [&](const QString& item, const QStringList& r) {
             // With the 8.5 receipt moved to 12-03, the 5 issued on 12-02 has nothing to cover it:
             // -5 on that day.
             return dm->Update_XMRK(r[0], item, "8.5", "2026-12-03", "");
         },
         refusedAt("2026-12-02", "-5")},
        {"receipt moved earlier", {{true, "5", "2026-12-03"}, {false, "5", "2026-12-04"}},
         [&](const QString& item, const QStringList& r) {
             // Moving the receipt of 5 from 12-03 to 12-01 only adds stock on earlier days, so
             // nothing goes below zero.
             return dm->Update_XMRK(r[0], item, "5", "2026-12-01", "");
         },
         ""},
        {"receipt lowered below an earlier issue",
         {{true, "5", "2026-12-01"}, {false, "5", "2026-12-02"}, {true, "10", "2026-12-05"}},
         [&](const QString& item, const QStringList& r) {
             // The receipt lowered to 3 leaves 3 - 5 = -2 on 12-02; the 10 received on 12-05 does
             // not count for earlier days.
             return dm->Update_XMRK(r[0], item, "3", "2026-12-01", "");
         },
         refusedAt("2026-12-02", "-2")},
        {"receipt deleted under an issue",
         {{true, "5", "2026-12-01"}, {false, "4", "2026-12-02"}, {true, "10", "2026-12-05"}},
         [&](const QString&, const QStringList& r) { return dm->Delete_XMRK(r[0]); },
         refusedAt("2026-12-02", "-4")},
        {"issue moved earlier", {{true, "5", "2026-12-03"}, {false, "5", "2026-12-04"}},
         [&](const QString& item, const QStringList& r) {
             // The issue moved from 12-04 to 12-02 falls before the receipt on 12-03, giving -5 on
             // 12-02.
             return dm->Update_XMCK(r[1], item, "5", "2026-12-02", "");
         },
         refusedAt("2026-12-02", "-5")},
        {"issue raised while a later receipt holds the stock",
         {{true, "5", "2026-12-01"}, {false, "2", "2026-12-02"}, {true, "10", "2026-12-05"}},
         [&](const QString& item, const QStringList& r) {
             // 5 in less 6 out is -1 on 12-02, even though the stock at the end (5 - 6 + 10 = 9)
             // stays positive.
             return dm->Update_XMCK(r[1], item, "6", "2026-12-02", "");
         },
         refusedAt("2026-12-02", "-1")},
        {"transfer dated before the receipt", {{true, "5", "2026-12-03"}},
         [&](const QString& item, const QStringList&) {
             // A transfer out of HT-1 on 12-01 comes before the receipt on 12-03, so HT-1 would
             // stand at -5 that day.
             return dm->Insert_Transfer(item, "5", "2026-12-01", "HT-1", "HT-2");
         },
         refusedAt("2026-12-01", "-5")},
        {"count shortage dated before the receipt", {{true, "5", "2026-12-05"}},
         [&](const QString& item, const QStringList&) {
             // The count of 2 against the stock of 5 is a shortage of 3; dated 12-01, before the
             // receipt, it would leave -3 that day.
             const QString saved = dm->Save_StockTakeCount("HT-1", item, "2", "2026-12-01");
             // The stock-take is posted only if the count was saved; otherwise the save's own
             // error is returned.
             return saved.isEmpty() ? dm->Post_StockTake("HT-1") : saved;
         },
         refusedAt("2026-12-01", "-3")},
    };
    // Each case gets a fresh item, numbered from 101, so the histories of different cases never
    // mix.
    int item = 100;
    for (const Case& c : cases) {
        ++item;
        const QString itemNo = QString::number(item);
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(%1,'盘螺','Φ8','吨')").arg(item));
        QStringList records;
        for (const Move& m : c.history) {
            // A time in the date column comes only from outside the editors.
            const QString date = QLatin1String(m.date);
            // Receipts are inserted with only the day; a stored time of day is written afterwards,
            // directly into the row.
            ASSERT_EQ(m.in ? dm->Insert_XMRK(itemNo, m.q, date.left(10), "HT-1", QString())
                           : dm->Insert_XMCK(itemNo, m.q, date, "HT-1", QString()),
                      QString())
                << c.name;
            // Record numbers in history order, so a write can address history entry n as
            // records[n].
            records << (m.in ? lastRecord("SSXH", "StockStorage") : lastRecord("SEXH", "StockExport"));
            // Puts the full date and time into the receipt just written, as a movement written
            // from outside the editors would hold it.
            if (m.in && date.size() > 10)
                exec(QStringLiteral("update StockStorage set SSRKRQ='%1' where SSXH=%2").arg(date, records.last()));
        }
        const QString before = snapshot();
        // The returned text must equal the expected one exactly: empty for accepted, the full
        // refusal text otherwise.
        EXPECT_EQ(c.write(itemNo, records), c.expected) << c.name;
        // A refusal changes no table and shows its text among the messages.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(snapshot(), before) << c.name;
            EXPECT_TRUE(shown.join('\n').contains(c.expected)) << c.name;
            // Runs after every refused case, so the refused count case's stock-take is cleared
            // before the next case.
            dm->Discard_StockTake("HT-1");
        }
        shown.clear();
    }
    // What was accepted is what the balance check finds consistent, day by day.
    for (const auto& d : Maintenance::CheckBalances(dm->ASQLite3DB))
        ADD_FAILURE() << Maintenance::DifferenceLine(d).toStdString();
}

// Files written before the guard may hold such a history: they open as ever, and the balance
// check names the first day below zero as its own kind, not repaired (the movements must change).
TEST_P(MovementData, TheBalanceCheckFindsAHistoryBelowZero) {
    // Item 1: the issue of 5 on 12-01 comes before the 8.5 received on 12-03; the balance of 3.5
    // agrees with the totals, but the stock on 12-01 was -5.
    exec(QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values(1,'8.5','2026-12-03','HT-1')"));
    exec(QStringLiteral("insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) values(1,'5','2026-12-01','HT-1')"));
    exec(QStringLiteral("insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(1,3.5,8.5,5,'HT-1')"));
    // A clean item beside it, and one ending below zero, which keeps its own kind.
    exec(QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values(2,'1','2026-12-01','HT-1')"));
    exec(QStringLiteral("insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(2,1,1,0,'HT-1')"));
    // Item 3 has only an issue of 2, and its balance row holds -2: the stock is below zero now,
    // not only in the past.
    exec(QStringLiteral("insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) values(3,'2','2026-12-01','HT-1')"));
    exec(QStringLiteral("insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(3,-2,0,2,'HT-1')"));
    // Reopens the database; it must open without error even though it holds such histories.
    open();
    EXPECT_EQ(dm->OpenError(), QString());
    const auto differences = Maintenance::CheckBalances(dm->ASQLite3DB);
    // Two findings: item 1's history below zero, then item 3's negative stock; item 2 has none.
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(differences[0].kind, Maintenance::DifferenceKind::NegativeHistory);
    EXPECT_EQ(differences[0].day, QStringLiteral("2026-12-01"));
    // A history below zero is not repairable, since only changing the movements can correct it.
    EXPECT_FALSE(differences[0].repairable());
    EXPECT_TRUE(Maintenance::DifferenceLine(differences[0]).endsWith(QStringLiteral("\t历史库存为负（2026-12-01）")));
    EXPECT_EQ(differences[1].kind, Maintenance::DifferenceKind::NegativeStock);
    // Asks for item 1's first day below zero in HT-1; on 12-01 the stock there is -5.
    const auto first = FirstNegativeStock(dm->ASQLite3DB, QStringLiteral("HT-1"), QStringLiteral("1"), QString());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->stock.toString(), QStringLiteral("-5"));
    // A write after the day below zero is not held against that old day.
    EXPECT_EQ(dm->Insert_XMCK(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2026-12-04"),
                              QStringLiteral("HT-1"), QString()),
              QString());
}
