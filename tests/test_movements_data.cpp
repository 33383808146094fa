// Storage-in and export-out bookkeeping of the data module: the balance row follows every
// movement write, and a failed write leaves movements and balances as they were.
#include "TestDb.h"
#include "UDM.h"
#include "UPublic.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sqlite3.h>

namespace {

struct Balance {
    double stock, in, out;
};

struct MovementData : ::testing::Test {
    QTemporaryDir dir;
    QString dbPath;
    std::unique_ptr<TDMProject> dm;
    QStringList shown;

    void SetUp() override {
        ResetRunGlobals();
        dbPath = CreateFreshDatabase(dir);
        ExecOnFile(dbPath, QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values"
                                          "(1,'螺纹钢','HRB400','吨'),(2,'水泥','P.O 42.5','袋'),"
                                          "(3,'电缆','YJV','米');"));
        dm = std::make_unique<TDMProject>(dbPath, dir.path() + QStringLiteral("/"));
        dm->ShowErrorMessage = [this](const QString& t) { shown << t; };
        CurrentProjectNo = QStringLiteral("HT-1");
    }
    void TearDown() override {
        dm.reset();
        ResetRunGlobals();
    }
    void exec(const QString& sql) { dm->ASQLite3DB.exec(sql); } // one statement
    QString value(const QString& sql) {
        TQuery q(dm->ASQLite3DB);
        q.setSQL(sql);
        q.Open();
        return q.RecordCount() ? q.ValueText(0, 0) : QStringLiteral("<none>");
    }
    Balance balance(int item, const QString& project = QStringLiteral("HT-1")) {
        TQuery q(dm->ASQLite3DB);
        q.setSQL(QStringLiteral("select SLKCL,SLZRKL,SLZCKL from StockList where SLJCKXH=%1 "
                                "and SLHTBH=%2")
                     .arg(item)
                     .arg(QuotedStr(project)));
        q.Open();
        EXPECT_EQ(q.RecordCount(), 1) << "balance rows of item " << item;
        if (q.RecordCount() != 1)
            return {NAN, NAN, NAN};
        return {q.Value(0, 0).toDouble(), q.Value(0, 1).toDouble(), q.Value(0, 2).toDouble()};
    }
    // Everything the movement writes may touch, as one text.
    QString snapshot() {
        QString out;
        for (const char* sql :
             {"select group_concat(SSXH||'|'||SSJCKXH||'|'||SSRKSL||'|'||SSRKRQ||'|'||SSHTBH||'|'||"
              "ifnull(SSBZ,''),';') from (select * from StockStorage order by SSXH)",
              "select group_concat(SEXH||'|'||SEJCKXH||'|'||SECKSL||'|'||SECKRQ||'|'||SEHTBH||'|'||"
              "ifnull(SEBZ,''),';') from (select * from StockExport order by SEXH)",
              "select group_concat(SLXH||'|'||SLJCKXH||'|'||SLKCL||'|'||SLZRKL||'|'||SLZCKL||'|'||"
              "SLHTBH,';') from (select * from StockList order by SLXH)"})
            out += value(QString::fromUtf8(sql)) + QStringLiteral("\n");
        return out;
    }
    QString lastRecord(const char* key, const char* table) {
        return value(QStringLiteral("select max(%1) from %2").arg(QLatin1String(key), QLatin1String(table)));
    }
    QString rk(const QString& item, const QString& q, const QString& project = QStringLiteral("HT-1"),
               const QString& remark = QString()) {
        return dm->Insert_XMRK(item, q, QStringLiteral("2024-03-15"), project, remark);
    }
    QString ck(const QString& item, const QString& q, const QString& project = QStringLiteral("HT-1")) {
        return dm->Insert_XMCK(item, q, QStringLiteral("2024-03-16"), project, QString());
    }
};

void expectBalance(const Balance& actual, Balance expected, const std::string& step) {
    EXPECT_DOUBLE_EQ(actual.stock, expected.stock) << step;
    EXPECT_DOUBLE_EQ(actual.in, expected.in) << step;
    EXPECT_DOUBLE_EQ(actual.out, expected.out) << step;
}

// One item through storage-ins, export-outs, changes and deletes in both directions.
TEST_F(MovementData, BalanceFollowsEveryWrite) {
    QString rk1, rk2, ck1;
    struct Step {
        const char* name;
        std::function<QString()> run;
        Balance expected;
    } steps[] = {
        {"first storage-in 5", [&] { auto e = rk("1", "5"); rk1 = lastRecord("SSXH", "StockStorage"); return e; }, {5, 5, 0}},
        {"storage-in 2.5", [&] { auto e = rk("1", "2.5"); rk2 = lastRecord("SSXH", "StockStorage"); return e; }, {7.5, 7.5, 0}},
        {"export-out 2", [&] { auto e = ck("1", "2"); ck1 = lastRecord("SEXH", "StockExport"); return e; }, {5.5, 7.5, 2}},
        {"export-out 2 -> 3", [&] { return dm->Update_XMCK(ck1, "1", "3", "2", "2024-03-16", ""); }, {4.5, 7.5, 3}},
        {"export-out 3 -> 1", [&] { return dm->Update_XMCK(ck1, "1", "1", "3", "2024-03-16", ""); }, {6.5, 7.5, 1}},
        {"storage-in 2.5 -> 1", [&] { return dm->Update_XMRK(rk2, "1", "1", "2.5", "2024-03-15", ""); }, {5, 6, 1}},
        {"storage-in 1 -> 2.5", [&] { return dm->Update_XMRK(rk2, "1", "2.5", "1", "2024-03-15", ""); }, {6.5, 7.5, 1}},
        {"remark only", [&] { return dm->Update_XMRK(rk2, "1", "2.5", "2.5", "2024-03-17", "新"); }, {6.5, 7.5, 1}},
        {"delete storage-in 5", [&] { return dm->Delete_XMRK(rk1, "5"); }, {1.5, 2.5, 1}},
        {"delete export-out 1", [&] { return dm->Delete_XMCK(ck1, "1"); }, {2.5, 2.5, 0}},
        {"delete the only storage-in", [&] { return dm->Delete_XMRK(rk2, "2.5"); }, {0, 0, 0}},
    };
    for (auto& step : steps) {
        EXPECT_EQ(step.run(), QString()) << step.name;
        expectBalance(balance(1), step.expected, step.name);
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    // The row stays when its totals return to 0.
    EXPECT_EQ(value("select count(*) from StockList"), QStringLiteral("1"));
    EXPECT_EQ(value("select SSBZ from StockStorage"), QStringLiteral("<none>"));
}

TEST_F(MovementData, QuantitiesAreKeptAsTypedAndTwoDecimalsStayExact) {
    ASSERT_EQ(rk("1", "5.50"), QString());
    EXPECT_EQ(value("select SSRKSL from StockStorage"), QStringLiteral("5.50"));
    expectBalance(balance(1), {5.5, 5.5, 0}, "first");

    // Rounding the balance to one decimal would write 4.3 here.
    ASSERT_EQ(rk("2", "2.25"), QString());
    const QString second = lastRecord("SSXH", "StockStorage");
    ASSERT_EQ(rk("2", "2"), QString());
    expectBalance(balance(2), {4.25, 4.25, 0}, "2.25 + 2");
    ASSERT_EQ(dm->Update_XMRK(second, "2", "2.26", "2.25", "2024-03-15", ""), QString());
    expectBalance(balance(2), {4.26, 4.26, 0}, "2.25 -> 2.26");
    ASSERT_EQ(ck("2", "0.13"), QString());
    const QString out = lastRecord("SEXH", "StockExport");
    expectBalance(balance(2), {4.13, 4.26, 0.13}, "export 0.13");
    ASSERT_EQ(dm->Update_XMCK(out, "2", "0.07", "0.13", "2024-03-16", ""), QString());
    expectBalance(balance(2), {4.19, 4.26, 0.07}, "0.13 -> 0.07");
    ASSERT_EQ(dm->Delete_XMCK(out, "0.07"), QString());
    ASSERT_EQ(dm->Delete_XMRK(second, "2.26"), QString());
    expectBalance(balance(2), {2, 2, 0}, "deletes");
    EXPECT_EQ(value("select SLZRKL from StockList where SLJCKXH=2"), QStringLiteral("2"));
}

TEST_F(MovementData, ListsAreNewestFirstWithinTheFragment) {
    rk("1", "1");
    rk("2", "2");
    rk("3", "3", QStringLiteral("HT-2"));
    ck("2", "1");
    dm->Read_XMRK_Info(QStringLiteral(" where SSHTBH='HT-1' "));
    TQuery& q = dm->ASQLite3Query_RK;
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldAsText(QStringLiteral("SBMC")), QStringLiteral("水泥"));
    EXPECT_EQ(q.FieldAsText(QStringLiteral("SSRKSL")), QStringLiteral("2"));
    dm->Read_XMCK_Info(QStringLiteral(" where SEHTBH='HT-1' "));
    EXPECT_EQ(dm->ASQLite3Query_CK.RecordCount(), 1);

    dm->Read_XMRK_Info(QStringLiteral(" where nonsense "));
    EXPECT_EQ(q.RecordCount(), 0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("项目入库数据获取失败！"))) << shown[0].toStdString();
}

// A balance statement that raises: every write rolls back its movement change as well.
TEST_F(MovementData, FailedBalanceStatementLeavesEverythingAsBefore) {
    ASSERT_EQ(rk("1", "5"), QString());
    const QString in = lastRecord("SSXH", "StockStorage");
    ASSERT_EQ(ck("1", "2"), QString());
    const QString out = lastRecord("SEXH", "StockExport");
    exec(QStringLiteral("create trigger Fault before update on StockList begin "
                        "select raise(abort,'注入故障'); end"));
    exec(QStringLiteral("create trigger FaultIns before insert on StockList begin "
                        "select raise(abort,'注入故障'); end"));
    const QString before = snapshot();
    struct Case {
        const char* message;
        std::function<QString()> run;
    } cases[] = {
        {"项目入库数据添加失败！", [&] { return rk("1", "1"); }},
        {"项目入库数据添加失败！", [&] { return rk("3", "1"); }}, // first row of the item
        {"项目入库数据更新失败！", [&] { return dm->Update_XMRK(in, "1", "6", "5", "2024-01-01", "x"); }},
        {"项目入库数据删除失败！", [&] { return dm->Delete_XMRK(in, "5"); }},
        {"项目出库数据添加失败！", [&] { return ck("1", "1"); }},
        {"项目出库数据更新失败！", [&] { return dm->Update_XMCK(out, "1", "1", "2", "2024-01-01", "x"); }},
        {"项目出库数据删除失败！", [&] { return dm->Delete_XMCK(out, "2"); }},
    };
    for (const auto& c : cases) {
        shown.clear();
        const QString error = c.run();
        EXPECT_TRUE(error.contains(QStringLiteral("注入故障"))) << c.message << error.toStdString();
        ASSERT_EQ(shown.size(), 1) << c.message;
        EXPECT_EQ(shown[0], QString::fromUtf8(c.message) + error);
        EXPECT_EQ(snapshot(), before) << c.message;
    }
    // The connection is usable again: nothing was left open.
    exec(QStringLiteral("drop trigger Fault"));
    exec(QStringLiteral("drop trigger FaultIns"));
    EXPECT_EQ(rk("1", "1"), QString());
}

TEST_F(MovementData, RefusedInputChangesNothing) {
    ASSERT_EQ(rk("1", "5"), QString());
    const QString in = lastRecord("SSXH", "StockStorage");
    ASSERT_EQ(ck("1", "1"), QString());
    const QString out = lastRecord("SEXH", "StockExport");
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
        {"change of a removed storage-in", [&] { return dm->Update_XMRK("999", "1", "2", "1", "2024-01-01", ""); }},
        {"delete of a removed storage-in", [&] { return dm->Delete_XMRK("999", "1"); }},
        {"change of a removed export-out", [&] { return dm->Update_XMCK("999", "1", "2", "1", "2024-01-01", ""); }},
        {"delete of a removed export-out", [&] { return dm->Delete_XMCK("999", "1"); }},
        {"record number with statement text", [&] { return dm->Delete_XMRK(in + " or 1=1", "5"); }},
        {"change to an unreadable quantity", [&] { return dm->Update_XMCK(out, "1", "x", "1", "2024-01-01", ""); }},
        {"change to nan", [&] { return dm->Update_XMRK(in, "1", "nan", "5", "2024-01-01", ""); }},
        {"delete of an infinite quantity", [&] { return dm->Delete_XMCK(out, "inf"); }},
    };
    for (const auto& c : cases) {
        shown.clear();
        EXPECT_FALSE(c.run().isEmpty()) << c.name;
        EXPECT_EQ(shown.size(), 1) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(MovementData, TextsWithQuotesAndLongRemarksAreStoredVerbatim) {
    const QString remark = QStringLiteral("O'Neil 的 '备注' ") + QString(5000, QLatin1Char('x'));
    const QString project = QStringLiteral("HT-'1'");
    CurrentProjectNo = project;
    ASSERT_EQ(rk("1", "3", project, remark), QString());
    EXPECT_EQ(value("select SSBZ from StockStorage"), remark);
    const QString in = lastRecord("SSXH", "StockStorage");
    ASSERT_EQ(dm->Update_XMRK(in, "1", "4", "3", "2024-01-02", remark + "'"), QString());
    expectBalance(balance(1, project), {4, 4, 0}, "quoted project");
    EXPECT_EQ(value("select SSBZ from StockStorage"), remark + "'");
}

// Without a count of balance rows the storage-in cannot know whether to create one.
TEST_F(MovementData, FailedBalanceCountRefusesTheStorageIn) {
    sqlite3_set_authorizer(
        dm->ASQLite3DB.handle(),
        [](void*, int action, const char* table, const char*, const char*, const char*) {
            return action == SQLITE_READ && table && QByteArray(table) == "StockList" ? SQLITE_DENY
                                                                                      : SQLITE_OK;
        },
        nullptr);
    EXPECT_FALSE(rk("1", "5").isEmpty());
    sqlite3_set_authorizer(dm->ASQLite3DB.handle(), nullptr, nullptr);
    EXPECT_EQ(value("select count(*) from StockStorage"), QStringLiteral("0"));
    EXPECT_EQ(value("select count(*) from StockList"), QStringLiteral("0"));
    ASSERT_EQ(shown.size(), 2); // the count's own message, then the operation's
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("项目入库数据添加失败！")));
}

// After a random sequence of writes every balance row equals the sums of its movements.
TEST_F(MovementData, RandomSequenceKeepsBalancesEqualToMovementSums) {
    std::mt19937 rng(8);
    const QStringList projects{QStringLiteral("HT-1"), QStringLiteral("HT-2")};
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    auto quantity = [&] {
        // Up to two decimals, at times with a trailing zero as typed.
        const int hundredths = 1 + pick(2000);
        QString t = QString::number(hundredths / 100) + QStringLiteral(".") +
                    QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
        return pick(3) == 0 ? QString::number(hundredths / 100 + 1) : t;
    };
    struct Record {
        QString no, item, project, quantity;
    };
    std::vector<Record> ins, outs;
    for (int op = 0; op < 400; ++op) {
        const int kind = pick(6);
        const QString project = projects[pick(2)];
        const QString item = QString::number(1 + pick(3));
        QString error;
        if (kind <= 1) {
            const QString q = quantity();
            error = rk(item, q, project);
            ins.push_back({lastRecord("SSXH", "StockStorage"), item, project, q});
        } else if (kind == 2) {
            const QString q = quantity();
            error = ck(item, q, project);
            if (error.isEmpty())
                outs.push_back({lastRecord("SEXH", "StockExport"), item, project, q});
            else {
                EXPECT_EQ(value(QStringLiteral("select count(*) from StockList where SLJCKXH=%1 and SLHTBH='%2'")
                                    .arg(item, project)),
                          QStringLiteral("0"));
                shown.clear();
            }
            continue;
        } else {
            auto& list = (kind % 2) ? ins : outs;
            if (list.empty())
                continue;
            const size_t at = size_t(pick(int(list.size())));
            Record& r = list[at];
            CurrentProjectNo = r.project;
            const bool in = &list == &ins;
            if (kind >= 4) {
                const QString q = quantity();
                error = in ? dm->Update_XMRK(r.no, r.item, q, r.quantity, "2024-05-01", "改")
                           : dm->Update_XMCK(r.no, r.item, q, r.quantity, "2024-05-01", "改");
                r.quantity = q;
            } else {
                error = in ? dm->Delete_XMRK(r.no, r.quantity) : dm->Delete_XMCK(r.no, r.quantity);
                list.erase(list.begin() + std::ptrdiff_t(at));
            }
        }
        ASSERT_EQ(error, QString()) << "operation " << op;
    }
    TQuery q(dm->ASQLite3DB);
    q.setSQL(QStringLiteral(
        "select L.SLKCL, L.SLZRKL, L.SLZCKL,"
        " (select ifnull(sum(SSRKSL),0) from StockStorage where SSJCKXH=L.SLJCKXH and SSHTBH=L.SLHTBH),"
        " (select ifnull(sum(SECKSL),0) from StockExport where SEJCKXH=L.SLJCKXH and SEHTBH=L.SLHTBH),"
        " L.SLJCKXH, L.SLHTBH from StockList L"));
    q.Open();
    EXPECT_GE(q.RecordCount(), 4);
    for (int row = 0; row < q.RecordCount(); ++row) {
        const double stock = q.Value(row, 0).toDouble(), in = q.Value(row, 1).toDouble(),
                     out = q.Value(row, 2).toDouble();
        const std::string where = (q.ValueText(row, 5) + " " + q.ValueText(row, 6)).toStdString();
        EXPECT_NEAR(in, q.Value(row, 3).toDouble(), 1e-9) << where;
        EXPECT_NEAR(out, q.Value(row, 4).toDouble(), 1e-9) << where;
        EXPECT_NEAR(stock, in - out, 1e-9) << where;
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

} // namespace
