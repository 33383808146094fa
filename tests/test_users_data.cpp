// Users and their roles, what each role may write, and the operation log the writes leave.
#include "DataModuleFixture.h"
#include "PasswordHash.h"
#include "SqlQuery.h"

#include <functional>
#include <set>

namespace {

struct UserData : EngineTest {
    void SetUp() override {
        // Fast hashing limits are set before the engine fixture starts, so the hashing that
        // Insert_User and Reset_UserPassword do stays quick.
        PasswordHash::UseFastLimitsForTests();
        EngineTest::SetUp();
        // A skipped engine gets no seed rows; the tests for it do not run.
        if (IsSkipped())
            return;
        // One catalogue item (1) and two projects (HT-1, HT-2) are seeded; every write below that
        // names item "1" or moves stock from HT-1 to HT-2 depends on these rows.
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values (1,'水泥','P.O42.5','吨');"
                            "insert into ProjectInfo(PIHTBH,PIXMMC) values ('HT-1','一'),('HT-2','二');"));
    }
    // Everything a write could leave behind, to tell that a refused one left nothing.
    QString fingerprint() {
        // Only row counts are compared, so an update that changes values in place leaves the
        // fingerprint unchanged; the refusal checks rely on counts alone.
        QStringList parts;
        for (const char* t : {"StockStorage", "StockList", "StockBase", "ProjectInfo", "Login",
                              "UserRole", "StockCount", "OperationLog"})
            parts << QString::number(count(QString::fromLatin1(t)));
        // The current project is a value, not a row count, so it is read separately;
        // Save_CurrentProject changes only this.
        parts << dm->ReadFieldValue(QStringLiteral("ProjectNow"), QStringLiteral("CurrentHTBH"),
                                    QString());
        return parts.join(QLatin1Char(','));
    }
    // The log's lines as "action|project|key|before|after", oldest first.
    QStringList logLines() {
        QStringList lines;
        // OLYH is selected but not joined into the lines; the user column is checked directly at
        // the end of the log test.
        TStatement s(dm->ASQLite3DB, QStringLiteral("select OLDZ, OLHTBH, OLJL, OLQ, OLH, OLYH from "
                                                    "OperationLog order by OLXH"));
        while (s.step())
            lines << QStringList{s.qtext(0), s.qtext(1), s.qtext(2), s.qtext(3), s.qtext(4)}.join(
                         QLatin1Char('|'));
        return lines;
    }
};

// Each TEST_P below runs once per engine; the log test branches on isServer for the user it
// expects.
INSTANTIATE_ON_BOTH_ENGINES(UserData);

TEST_P(UserData, UsersAreAddedWithRoleAndHashedPasswordAndOldUsersCountAsEnabledAdmins) {
    // The delivered admin has no row in the added table: an enabled 管理员.
    const auto admin = dm->Read_User(QStringLiteral("admin"));
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->role, TRole::Admin);
    EXPECT_TRUE(admin->enabled);

    // An empty result means success; the name is stored trimmed, so " 王工 " is read back as "王工".
    EXPECT_EQ(dm->Insert_User(QStringLiteral(" 王工 "), QStringLiteral("gh7!"), TRole::Viewer), QString());
    const auto wang = dm->Read_User(QStringLiteral("王工"));
    ASSERT_TRUE(wang);
    EXPECT_EQ(wang->role, TRole::Viewer);
    EXPECT_TRUE(wang->enabled);
    // A missing password reads as empty, which Verify then rejects.
    const QString stored = dm->Read_LoginPassword(QStringLiteral("王工")).value_or(QString());
    EXPECT_TRUE(PasswordHash::Verify(stored, QStringLiteral("gh7!")));

    // A name taken (or empty) is refused, and nothing of it is stored.
    const QString before = fingerprint();
    // Any non-empty result is a refusal text.
    EXPECT_NE(dm->Insert_User(QStringLiteral("王工"), QStringLiteral("x"), TRole::Admin), QString());
    // A name of spaces trims to empty and is refused like a taken one.
    EXPECT_NE(dm->Insert_User(QStringLiteral("  "), QStringLiteral("x"), TRole::Admin), QString());
    EXPECT_EQ(fingerprint(), before);
    EXPECT_FALSE(dm->Read_User(QStringLiteral("nobody")));

    EXPECT_EQ(dm->Reset_UserPassword(QStringLiteral("王工"), QStringLiteral("new")), QString());
    EXPECT_TRUE(PasswordHash::Verify(dm->Read_LoginPassword(QStringLiteral("王工")).value_or(QString()),
                                     QStringLiteral("new")));
    EXPECT_EQ(dm->Set_UserRole(QStringLiteral("王工"), TRole::Storekeeper), QString());
    EXPECT_EQ(dm->Set_UserEnabled(QStringLiteral("王工"), false), QString());
    EXPECT_EQ(dm->Read_User(QStringLiteral("王工"))->role, TRole::Storekeeper);
    EXPECT_FALSE(dm->Read_User(QStringLiteral("王工"))->enabled);
}

TEST_P(UserData, NobodyDisablesThemselfAndOneEnabledAdminAlwaysStays) {
    ASSERT_EQ(dm->Insert_User(QStringLiteral("li"), QStringLiteral("p"), TRole::Storekeeper), QString());
    // admin becomes the logged-in user here; the "disable oneself" case needs that.
    dm->Set_CurrentUser(QStringLiteral("admin"), TRole::Admin);
    const QString before = fingerprint();
    // `says` is a fragment of the refusal, matched with contains, so the wording around it may
    // vary.
    struct Case {
        const char* what;
        std::function<QString()> change;
        const char* says;
    } cases[] = {
        {"disable oneself", [&] { return dm->Set_UserEnabled(QStringLiteral("admin"), false); },
         "不能停用当前登录的用户"},
        {"last admin to a viewer", [&] { return dm->Set_UserRole(QStringLiteral("admin"), TRole::Viewer); },
         "至少要保留一个启用的管理员"},
        {"unknown user", [&] { return dm->Set_UserRole(QStringLiteral("zz"), TRole::Admin); }, "不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.change().contains(QString::fromUtf8(c.says)));
        // Checked after every case, so a refusal that wrote something is caught at its own case
        // and not at a later one.
        EXPECT_EQ(fingerprint(), before);
    }
    // With a second admin, the first may step down; the second then cannot be disabled.
    ASSERT_EQ(dm->Set_UserRole(QStringLiteral("li"), TRole::Admin), QString());
    EXPECT_EQ(dm->Set_UserRole(QStringLiteral("admin"), TRole::Storekeeper), QString());
    EXPECT_TRUE(dm->Set_UserEnabled(QStringLiteral("li"), false).contains(QStringLiteral("至少要保留")));
}

// What the issue gives each role, written out rather than read from the program's table.
const std::set<TRight> kStorekeeper = {TRight::Movements, TRight::Catalogue, TRight::Projects,
                                       TRight::StockCount, TRight::Import};

// Every role is tried against every guarded write, and each refusal is checked for its exact text,
// one message shown, and no change.
TEST_P(UserData, EachWriteIsRefusedBeforeWritingWhenTheRoleLacksItsRight) {
    struct Write {
        const char* what;
        TRight right;
        std::function<QString(TDMProject&)> run;
    };
    // The right next to each write is the one it needs; Users and Maintenance are in no non-admin
    // set, so only Admin passes them.
    const Write writes[] = {
        {"storage-in", TRight::Movements,
         [](TDMProject& d) { return d.Insert_XMRK("1", "5", "2024-03-15", "HT-1", QString()); }},
        {"overview delete", TRight::Movements,
         [](TDMProject& d) { return d.Delete_KCZL_Info("HT-1", "1", "1"); }},
        {"transfer", TRight::Movements,
         [](TDMProject& d) { return d.Insert_Transfer("1", "1", "2024-03-15", "HT-1", "HT-2"); }},
        {"catalogue add", TRight::Catalogue,
         [](TDMProject& d) { return d.Insert_JCK("7", "砂", "中", "方", QString()); }},
        {"project add", TRight::Projects,
         [](TDMProject& d) {
             // A twelve-field project record of empty strings with only the contract number set.
             QStringList v(12);
             v[0] = QStringLiteral("HT-9");
             return d.Insert_XM(v);
         }},
        {"make current", TRight::Projects, [](TDMProject& d) { return d.Save_CurrentProject("HT-2"); }},
        {"count date", TRight::StockCount,
         [](TDMProject& d) { return d.Save_StockTakeDate("HT-1", "2024-03-20"); }},
        {"undo import", TRight::Import,
         [](TDMProject& d) {
             // The out-parameters are only there to make the call; for an allowed role the result
             // is checked only for the absence of "无权".
             QStringList inUse;
             int removed = 0, kept = 0;
             return d.Undo_Import(1, inUse, removed, kept);
         }},
        {"add user", TRight::Users,
         [](TDMProject& d) { return d.Insert_User("zhao", "p", TRole::Viewer); }},
        {"rebuild", TRight::Maintenance, [](TDMProject& d) { return d.Rebuild_KCHD(); }},
    };
    // Three roles times ten writes gives thirty cases on one database; writes that succeed stay,
    // so later ones run on changed data, which is why allowed results are not required to be
    // empty.
    for (const TRole role : {TRole::Viewer, TRole::Storekeeper, TRole::Admin}) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(RoleCode(role).toStdString()) + ": " + w.what);
            // For example, Storekeeper with "add user" needs Users, which kStorekeeper lacks, so
            // it is refused; Viewer is refused every write.
            const bool allowed = role == TRole::Admin ||
                                 (role == TRole::Storekeeper && kStorekeeper.count(w.right) > 0);
            dm->SetCurrentRole(role);
            // Cleared so the comparison below sees only the message from this write.
            shown.clear();
            const QString before = fingerprint();
            const QString result = w.run(*dm);
            if (allowed) {
                EXPECT_FALSE(result.contains(QStringLiteral("无权")));
                continue;
            }
            // The refusal must equal RefusalText exactly and be shown once, and the unchanged
            // fingerprint shows it came before any write.
            EXPECT_EQ(result, RefusalText(role, w.right));
            EXPECT_EQ(shown, QStringList{result});
            EXPECT_EQ(fingerprint(), before);
        }
    }
    // No login (tests, the command line): everything as before.
    dm->SetCurrentRole(std::nullopt);
    // With no role set, the storage-in of 5 into HT-1 succeeds with an empty result.
    EXPECT_EQ(writes[0].run(*dm), QString());
}

// Every write kind, one after the other on the same data: each leaves exactly one log line,
// naming the record and holding its values before and after.
TEST_P(UserData, EachWriteLeavesOneLogLineWithItsValuesBeforeAndAfter) {
    dm->Set_CurrentUser(QStringLiteral("admin"), TRole::Admin);
    // Gives the highest key of a table as text, or "0" when it is empty; it targets the record the
    // previous case created.
    const auto last = [&](const char* key, const char* table) {
        return QString::number(dm->ASQLite3DB
                                   .scalarInt(QStringLiteral("select max(%1) from %2")
                                                  .arg(QLatin1String(key), QLatin1String(table)))
                                   .value_or(0));
    };
    QStringList project9(12);
    project9[0] = QStringLiteral("HT-9");
    struct Case {
        const char* action;
        const char* project;
        const char* before; // contained; "" for none
        const char* after;
        std::function<QString()> write;
    };
    // The cases run in order on shared data: 入库修改 changes the 300 just added to 30, and 出库删除
    // removes the export changed to 12.
    const Case cases[] = {
        {"入库添加", "HT-1", "", "SSRKSL=300",
         [&] { return dm->Insert_XMRK("1", "300", "2024-03-15", "HT-1", QString()); }},
        {"入库修改", "HT-1", "SSRKSL=300", "SSRKSL=30",
         [&] { return dm->Update_XMRK(last("SSXH", "StockStorage"), "1", "30", "2024-03-15", QString()); }},
        {"出库添加", "HT-1", "", "SECKSL=10",
         [&] { return dm->Insert_XMCK("1", "10", "2024-03-16", "HT-1", QString()); }},
        {"出库修改", "HT-1", "SECKSL=10", "SECKSL=12",
         [&] { return dm->Update_XMCK(last("SEXH", "StockExport"), "1", "12", "2024-03-16", QString()); }},
        {"出库删除", "HT-1", "SECKSL=12", "",
         [&] { return dm->Delete_XMCK(last("SEXH", "StockExport")); }},
        {"调拨", "HT-1", "", "调拨至 HT-2",
         [&] { return dm->Insert_Transfer("1", "5", "2024-03-17", "HT-1", "HT-2"); }},
        {"库存总览删除", "HT-2", "入库记录=1", "",
         [&] {
             // The transfer of 5 created HT-2's overview row; its one storage-in record is the
             // "入库记录=1" expected before the delete.
             const QString row = dm->ReadFieldValue(QStringLiteral("StockList"), QStringLiteral("SLXH"),
                                                    QStringLiteral(" where SLHTBH='HT-2'"));
             return dm->Delete_KCZL_Info("HT-2", row, "1");
         }},
        {"盘点调整", "HT-1", "", "PDLSPKS=1",
         [&] {
             // The date and the counted 20 are saved without checking their results; only
             // Post_StockTake's result and log line are checked.
             dm->Save_StockTakeDate("HT-1", "2024-03-20");
             dm->Save_StockTakeCount("HT-1", "1", "20", "2024-03-20");
             return dm->Post_StockTake("HT-1");
         }},
        {"入库添加", "HT-1", "", "SSRKSL=2",
         [&] { return dm->Insert_XMRK("1", "2", "2024-03-21", "HT-1", QString()); }},
        {"入库删除", "HT-1", "SSRKSL=2", "",
         [&] { return dm->Delete_XMRK(last("SSXH", "StockStorage")); }},
        {"基础库添加", "", "", "SBMC=砂", [&] { return dm->Insert_JCK("7", "砂", "中", "方", QString()); }},
        {"基础库修改", "", "SBGG=中", "SBGG=细", [&] { return dm->Update_JCK("7", "砂", "细", "方", QString()); }},
        {"基础库删除", "", "SBGG=细", "", [&] { return dm->Delete_JCK("7"); }},
        {"项目添加", "HT-9", "", "PIHTBH=HT-9", [&] { return dm->Insert_XM(project9); }},
        {"项目修改", "HT-9", "PIXMMC=", "PIXMMC=九",
         [&] {
             // Updates a copy so project9 keeps an empty name for the "PIXMMC=" before-value.
             QStringList v = project9;
             v[1] = QStringLiteral("九");
             return dm->Update_XM(v);
         }},
        {"设为当前项目", "HT-9", "", "HT-9", [&] { return dm->Save_CurrentProject("HT-9"); }},
        {"项目删除", "HT-9", "PIXMMC=九", "", [&] { return dm->Delete_XM("HT-9"); }},
        {"添加用户", "", "", "角色：查看", [&] { return dm->Insert_User("zhao", "p", TRole::Viewer); }},
        {"停用用户", "", "状态：启用", "状态：停用", [&] { return dm->Set_UserEnabled("zhao", false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const QStringList before = logLines();
        // ASSERT stops the loop at the first failure, because each later case depends on the ones
        // before it.
        ASSERT_EQ(c.write(), QString());
        const QStringList after = logLines();
        // Exactly one new line per write; the newest one is last because the lines are ordered by
        // OLXH.
        ASSERT_EQ(after.size(), before.size() + 1);
        const QStringList line = after.back().split(QLatin1Char('|'));
        EXPECT_EQ(line[0], QString::fromUtf8(c.action));
        EXPECT_EQ(line[1], QString::fromUtf8(c.project));
        EXPECT_FALSE(line[2].isEmpty());
        const QString wantBefore = QString::fromUtf8(c.before), wantAfter = QString::fromUtf8(c.after);
        // The values as the log window shows them.
        const QString shownBefore = LogValuesText(line[3]), shownAfter = LogValuesText(line[4]);
        // An empty expectation needs an empty raw column; otherwise the text the log window shows
        // must contain it.
        EXPECT_TRUE(wantBefore.isEmpty() ? line[3].isEmpty() : shownBefore.contains(wantBefore))
            << shownBefore.toStdString();
        EXPECT_TRUE(wantAfter.isEmpty() ? line[4].isEmpty() : shownAfter.contains(wantAfter))
            << shownAfter.toStdString();
    }
    // Who did it: on a server the connected role, as the server itself writes the line.
    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("OperationLog"), QStringLiteral("OLYH"),
                                 QStringLiteral(" where OLXH=1")),
              dm->ASQLite3DB.isServer()
                  ? dm->ASQLite3DB.scalarText(QStringLiteral("select session_user::text")).value_or(QString())
                  : QStringLiteral("admin"));
}

// A write that fails leaves no line; a line that cannot be written takes its write with it.
TEST_P(UserData, AFailedWriteLeavesNoLineAndAFailedLineNoWrite) {
    // Five in stock, so the export of 6 below exceeds the stock.
    ASSERT_EQ(dm->Insert_XMRK("1", "5", "2024-03-15", "HT-1", QString()), QString());
    QStringList project1(12);
    project1[0] = QStringLiteral("HT-1");
    const struct {
        const char* what;
        std::function<QString()> write;
    } failing[] = {
        {"export beyond the stock", [&] { return dm->Insert_XMCK("1", "6", "2024-03-16", "HT-1", QString()); }},
        {"change of a missing record", [&] { return dm->Update_XMRK("999", "1", "1", "2024-03-16", QString()); }},
        {"delete of an item in use", [&] { return dm->Delete_JCK("1"); }},
        {"project number taken", [&] { return dm->Insert_XM(project1); }},
        {"user name taken", [&] { return dm->Insert_User("admin", "p", TRole::Viewer); }},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.what);
        const QString before = fingerprint();
        // Each write must fail with a message and leave every count as it was.
        EXPECT_NE(f.write(), QString());
        EXPECT_EQ(fingerprint(), before);
    }
    // From here the test expects every insert into OperationLog to fail with "log broken".
    failOn(QStringLiteral("nolog"), QStringLiteral("insert"), QStringLiteral("OperationLog"),
           QStringLiteral("log broken"));
    const QString before = fingerprint();
    // The write reports the log's failure, and the unchanged fingerprint shows its stock row did
    // not stay either.
    EXPECT_TRUE(dm->Insert_XMRK("1", "5", "2024-03-15", "HT-1", QString()).contains(QStringLiteral("log broken")));
    EXPECT_TRUE(dm->Insert_JCK("8", "石", "粗", "方", QString()).contains(QStringLiteral("log broken")));
    EXPECT_EQ(fingerprint(), before);
}

} // namespace
