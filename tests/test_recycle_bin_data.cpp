// 回收站: deleted records come back exactly through the movement writes and their guards, or
// not at all; who may restore what; the log values that make it possible.
#include "DataModuleFixture.h"
#include "SqlQuery.h"
#include "UDM_Maintenance.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

namespace {

struct RecycleBin : EngineTest {
    // If the base SetUp skipped the test, the return keeps the inserts below from running.
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        // Two items, two projects; HT-1 holds receipts, issues, a transfer to HT-2 and a limit.
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values (1,'水泥','P.O42.5','吨'),"
                            "(2,'砂','中','方'),(3,'未用','','个');"
                            "insert into ProjectInfo(PIHTBH,PIXMMC,PIBZ) values ('HT-1','一','备；注=1'),"
                            "('HT-2','二','');"));
        // The admin is set before the writes, and every movement goes through the data module
        // rather than raw SQL. By the fixture's dates, HT-1 holds 100 − 30 − 20 = 50 of item 1,
        // and item 3 is never moved.
        dm->Set_CurrentUser(QStringLiteral("admin"), TRole::Admin);
        ASSERT_EQ(dm->Insert_XMRK("1", "100", "2024-03-01", "HT-1", QStringLiteral("首批；含=税")), QString());
        ASSERT_EQ(dm->Insert_XMRK("2", "8.5", "2024-03-02", "HT-1", QString()), QString());
        ASSERT_EQ(dm->Insert_XMCK("1", "30", "2024-03-05", "HT-1", QString()), QString());
        ASSERT_EQ(dm->Insert_Transfer("1", "20", "2024-03-06", "HT-1", "HT-2"), QString());
        ASSERT_EQ(dm->Insert_XMRK("1", "5", "2024-03-07", "HT-2", QString()), QString());
        ASSERT_EQ(dm->Save_StockLimits("HT-1", {"1"}, "10", "500"), QString());
    }
    // Every row a restore must bring back, numbers and all (a link by its two halves).
    QString snapshot() {
        // Each row is joined with | and each table ends with a -- line, so a changed value, key or
        // row count changes the text. StockTransfer contributes only the keys of its two halves,
        // and StockLimit only the listed columns.
        QStringList parts;
        for (const char* sql : {"select * from ProjectInfo order by PIHTBH", "select * from StockBase order by SBXH",
                                "select * from StockStorage order by SSXH", "select * from StockExport order by SEXH",
                                "select * from StockList order by SLXH",
                                "select DBSEXH, DBSSXH from StockTransfer order by DBSEXH",
                                "select YJXH, YJHTBH, YJJCKXH, YJZD, YJZG from StockLimit order by YJXH"}) {
            TQuery q(dm->ASQLite3DB);
            q.setSQL(QString::fromUtf8(sql));
            q.Open();
            for (int r = 0; r < q.RecordCount(); ++r) {
                QStringList row;
                for (int c = 0; c < q.FieldCount(); ++c)
                    row << q.ValueText(r, c);
                parts << row.join(QLatin1Char('|'));
            }
            parts << QStringLiteral("--");
        }
        return parts.join(QLatin1Char('\n'));
    }
    // Returns the newest OperationLog number, or 0 when the log is empty. Called right after a
    // delete, it gives that delete's line.
    qint64 lastLine() {
        return dm->ASQLite3DB.scalarInt(QStringLiteral("select max(OLXH) from OperationLog")).value_or(0);
    }
    // Returns the largest key of column in the rows matching where, as text, or "0" when none
    // match. For example, key("SSXH", "StockStorage", "SSJCKXH=2") is the single receipt of item
    // 2.
    QString key(const char* column, const char* table, const char* where = "1=1") {
        return QString::number(dm->ASQLite3DB
                                   .scalarInt(QStringLiteral("select max(%1) from %2 where %3")
                                                  .arg(QLatin1String(column), QLatin1String(table), QLatin1String(where)))
                                   .value_or(0));
    }
    // True when the maintenance balance check reports no findings.
    bool balancesClean() { return Maintenance::CheckBalances(dm->ASQLite3DB).empty(); }
};

INSTANTIATE_ON_BOTH_ENGINES(RecycleBin);

// what labels the trace output; remove runs one delete against the fixture and returns its error
// text.
struct DeleteCase {
    const char* what;
    std::function<QString(RecycleBin&)> remove;
};

TEST_P(RecycleBin, EachDeleteComesBackExactlyAndTheBalancesAgree) {
    // Each delete picks its row by a condition: item 2's receipt, the issue with an empty remark,
    // the HT-2 receipt carrying a remark, base item 3, the whole HT-1 project, and HT-1's balance
    // row for item 1.
    const DeleteCase cases[] = {
        {"receipt", [](RecycleBin& t) { return t.dm->Delete_XMRK(t.key("SSXH", "StockStorage", "SSJCKXH=2")); }},
        {"issue", [](RecycleBin& t) { return t.dm->Delete_XMCK(t.key("SEXH", "StockExport", "SEBZ=''")); }},
        {"transfer half", [](RecycleBin& t) { return t.dm->Delete_XMRK(t.key("SSXH", "StockStorage", "SSHTBH='HT-2' and SSBZ<>''")); }},
        {"item", [](RecycleBin& t) { return t.dm->Delete_JCK("3"); }},
        {"project", [](RecycleBin& t) { return t.dm->Delete_XM("HT-1"); }},
        {"overview", [](RecycleBin& t) {
             return t.dm->Delete_KCZL_Info("HT-1", t.key("SLXH", "StockList", "SLHTBH='HT-1' and SLJCKXH=1"), "1");
         }},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The snapshot must differ after the delete, so the delete did something, and must be
        // identical after restoring that delete's own log line, with the balances still in
        // agreement.
        const QString before = snapshot();
        ASSERT_EQ(c.remove(*this), QString());
        ASSERT_NE(snapshot(), before);
        const qint64 line = lastLine();
        ASSERT_EQ(dm->Restore_Deleted(line), QString()) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(balancesClean());
        // Logged, and never twice.
        EXPECT_TRUE(dm->ReadFieldValue(QStringLiteral("OperationLog"), QStringLiteral("OLDZ"),
                                       QStringLiteral(" where OLXH=%1").arg(lastLine()))
                        .startsWith(QStringLiteral("恢复")));
        // The restore wrote a log line of its own. Restoring the same delete line again must be
        // refused with the already-restored text and leave the data untouched.
        const QString restored = snapshot();
        EXPECT_TRUE(dm->Restore_Deleted(line).contains(QStringLiteral("已经恢复过")));
        EXPECT_EQ(snapshot(), restored);
    }
}

// What stops a restore, and that it then changes nothing at all.
TEST_P(RecycleBin, ARestoreThatCannotBeDoneSaysWhyAndChangesNothing) {
    const struct {
        const char* what;
        std::function<qint64(RecycleBin&)> prepare; // returns the delete line to restore
        const char* says;
    } cases[] = {
        {"item number reused",
         [](RecycleBin& t) {
             t.dm->Delete_JCK("3");
             const qint64 line = t.lastLine();
             t.dm->Insert_JCK("3", "新物品", "", "个", QString());
             return line;
         },
         "序号为 3 的基础库物品已被其他物品使用"},
        {"project number reused",
         [](RecycleBin& t) {
             t.dm->Delete_XM("HT-2");
             const qint64 line = t.lastLine();
             QStringList v(12);
             v[0] = QStringLiteral("HT-2");
             t.dm->Insert_XM(v);
             return line;
         },
         "合同编号“HT-2”已被其他项目使用"},
        {"issue beyond today's stock",
         [](RecycleBin& t) {
             t.dm->Delete_XMCK(t.key("SEXH", "StockExport", "SEBZ=''")); // the 30: 80 left
             const qint64 line = t.lastLine();
             // After the 30 is deleted, HT-1 holds 80 of item 1. Issuing 55 leaves 25, so bringing
             // back the 30 would issue more than is in stock.
             t.dm->Insert_XMCK("1", "55", "2024-03-10", "HT-1", QString());
             return line;
         },
         "大于库存量"},
        {"issue that would leave an earlier day negative",
         [](RecycleBin& t) {
             // The 55 of 03-10 deleted; 50 issued on 03-02 and 50 received on 03-20: 80 today,
             // but only 30 on 03-10.
             t.dm->Delete_XMCK(t.key("SEXH", "StockExport", "SEBZ=''"));
             const qint64 line = t.lastLine();
             // Working through it: 100 received on 03-01, 50 issued on 03-02 and 20 transferred on
             // 03-06 leave 30 on 03-10. Restoring the 55 would put that day at −25, even though
             // today's stock is 80.
             t.dm->Insert_XMCK("1", "50", "2024-03-02", "HT-1", QString());
             t.dm->Insert_XMRK("1", "50", "2024-03-20", "HT-1", QString());
             return line;
         },
         "库存将为负"},
        {"item gone meanwhile",
         [](RecycleBin& t) {
             t.dm->Delete_XMRK(t.key("SSXH", "StockStorage", "SSJCKXH=2"));
             const qint64 line = t.lastLine();
             // The item is removed with raw SQL, not through the module, so the restore is the
             // first code to find it missing.
             t.exec(QStringLiteral("delete from StockBase where SBXH=2"));
             return line;
         },
         "已从基础库中删除"},
    };
    // All cases share one fixture and run in order, each starting from what the previous left. The
    // fourth case deletes the 55 issued by the third, because that is then the newest issue with
    // an empty remark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 line = c.prepare(*this);
        const QString before = snapshot();
        const int lines = count(QStringLiteral("OperationLog"));
        // shown is cleared after prepare, so only the refusal's own message is counted. The data,
        // the log count and RecycleRestore must all be unchanged.
        shown.clear();
        const QString result = dm->Restore_Deleted(line);
        EXPECT_TRUE(result.contains(QString::fromUtf8(c.says))) << result.toStdString();
        EXPECT_EQ(shown.size(), 1);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(count(QStringLiteral("OperationLog")), lines);
        EXPECT_EQ(count(QStringLiteral("RecycleRestore")), 0);
    }
}

TEST_P(RecycleBin, AStorekeeperRestoresOnlyTheirOwnDeletesAndAViewerNothing) {
    // On a server the author is the server role the storekeeper logged in with; this fixture's
    // connection has no login, so every line names its one session user.
    if (dm->ASQLite3DB.isServer())
        GTEST_SKIP() << "a server's authors are its roles";
    // Adds a storekeeper account. The admin deletes item 3, then the storekeeper deletes item 2's
    // receipt, giving one delete line per author.
    ASSERT_EQ(dm->Insert_User(QStringLiteral("li"), QStringLiteral("p"), TRole::Storekeeper), QString());
    ASSERT_EQ(dm->Delete_JCK("3"), QString()); // by admin
    const qint64 adminLine = lastLine();
    dm->Set_CurrentUser(QStringLiteral("li"), TRole::Storekeeper);
    ASSERT_EQ(dm->Delete_XMRK(key("SSXH", "StockStorage", "SSJCKXH=2")), QString());
    const qint64 ownLine = lastLine();

    // Each sees the lines they may restore.
    TQuery list(dm->ASQLite3DB);
    // With no filter, the storekeeper's bin lists only their own line; its first column is the log
    // line number.
    dm->Read_RecycleBin(list, {});
    ASSERT_EQ(list.RecordCount(), 1);
    EXPECT_EQ(list.ValueText(0, 0), QString::number(ownLine));

    const QString before = snapshot();
    // A storekeeper restoring the admin's delete is refused. A viewer cannot restore even that
    // same storekeeper's line and gets the standard refusal for the role and right. Both attempts
    // leave the snapshot unchanged.
    EXPECT_TRUE(dm->Restore_Deleted(adminLine).contains(QStringLiteral("只能恢复本人删除的记录")));
    EXPECT_EQ(snapshot(), before);
    dm->Set_CurrentUser(QStringLiteral("wang"), TRole::Viewer);
    EXPECT_EQ(dm->Restore_Deleted(ownLine), RefusalText(TRole::Viewer, TRight::Restore));
    EXPECT_EQ(snapshot(), before);

    // Once the storekeeper's restore succeeds, that line leaves the bin. The admin's list then
    // holds only the admin's own delete, which the admin may restore.
    dm->Set_CurrentUser(QStringLiteral("li"), TRole::Storekeeper);
    EXPECT_EQ(dm->Restore_Deleted(ownLine), QString());
    dm->Set_CurrentUser(QStringLiteral("admin"), TRole::Admin);
    dm->Read_RecycleBin(list, {});
    ASSERT_EQ(list.RecordCount(), 1);
    EXPECT_EQ(list.ValueText(0, 0), QString::number(adminLine));
    EXPECT_EQ(dm->Restore_Deleted(adminLine), QString());
}

TEST_P(RecycleBin, LogValuesKeepAnyTextAndReadAsLines) {
    const QString remark = QStringLiteral("首批；含=税\"引号\"");
    // OLH stores the new values as JSON, so a remark containing ；, = and double quotes comes back
    // exactly. LogValuesText turns the value into key=value lines.
    ASSERT_EQ(dm->Insert_XMRK("2", "1", "2024-03-08", "HT-1", remark), QString());
    const QString after = dm->ReadFieldValue(QStringLiteral("OperationLog"), QStringLiteral("OLH"),
                                             QStringLiteral(" where OLXH=%1").arg(lastLine()));
    EXPECT_EQ(QJsonDocument::fromJson(after.toUtf8()).object().value(QStringLiteral("SSBZ")).toString(), remark);
    EXPECT_TRUE(LogValuesText(after).split(QLatin1Char('\n')).contains(QStringLiteral("SSBZ=") + remark));
    // A delete's value: a count line per table, then its rows.
    ASSERT_EQ(dm->Delete_XM(QStringLiteral("HT-2")), QString());
    // Deleting HT-2 logs in OLQ one count line per table, starting with the project. The two
    // receipts are the transfer's receiving half and the receipt of 5.
    const QStringList lines = LogValuesText(dm->ReadFieldValue(QStringLiteral("OperationLog"), QStringLiteral("OLQ"),
                                                               QStringLiteral(" where OLXH=%1").arg(lastLine())))
                                  .split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("项目=1"));
    EXPECT_TRUE(lines.contains(QStringLiteral("入库记录=2")));
    // Older lines read as they always did.
    EXPECT_EQ(LogValuesText(QStringLiteral("SBMC=砂；SBGG=中")), QStringLiteral("SBMC=砂\nSBGG=中"));
    // Plain older values split at ； into lines, and an empty value reads as empty text.
    EXPECT_EQ(LogValuesText(QString()), QString());
}

} // namespace
