// Users and their roles, what each role may write, and the operation log the writes leave.
#include "DataModuleFixture.h"
#include "PasswordHash.h"
#include "SqlQuery.h"

#include <functional>
#include <set>

namespace {

struct UserData : EngineTest {
    void SetUp() override {
        PasswordHash::UseFastLimitsForTests();
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values (1,'水泥','P.O42.5','吨');"
                            "insert into ProjectInfo(PIHTBH,PIXMMC) values ('HT-1','一'),('HT-2','二');"));
    }
    // Everything a write could leave behind, to tell that a refused one left nothing.
    QString fingerprint() {
        QStringList parts;
        for (const char* t : {"StockStorage", "StockList", "StockBase", "ProjectInfo", "Login",
                              "UserRole", "StockCount", "OperationLog"})
            parts << QString::number(count(QString::fromLatin1(t)));
        parts << dm->ReadFieldValue(QStringLiteral("ProjectNow"), QStringLiteral("CurrentHTBH"),
                                    QString());
        return parts.join(QLatin1Char(','));
    }
    // The log's lines as "action|project|key|before|after", oldest first.
    QStringList logLines() {
        QStringList lines;
        TStatement s(dm->ASQLite3DB, QStringLiteral("select OLDZ, OLHTBH, OLJL, OLQ, OLH, OLYH from "
                                                    "OperationLog order by OLXH"));
        while (s.step())
            lines << QStringList{s.qtext(0), s.qtext(1), s.qtext(2), s.qtext(3), s.qtext(4)}.join(
                         QLatin1Char('|'));
        return lines;
    }
};

INSTANTIATE_ON_BOTH_ENGINES(UserData);

TEST_P(UserData, UsersAreAddedWithRoleAndHashedPasswordAndOldUsersCountAsEnabledAdmins) {
    // The delivered admin has no row in the added table: an enabled 管理员.
    const auto admin = dm->Read_User(QStringLiteral("admin"));
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->role, TRole::Admin);
    EXPECT_TRUE(admin->enabled);

    EXPECT_EQ(dm->Insert_User(QStringLiteral(" 王工 "), QStringLiteral("gh7!"), TRole::Viewer), QString());
    const auto wang = dm->Read_User(QStringLiteral("王工"));
    ASSERT_TRUE(wang);
    EXPECT_EQ(wang->role, TRole::Viewer);
    EXPECT_TRUE(wang->enabled);
    const QString stored = dm->Read_LoginPassword(QStringLiteral("王工")).value_or(QString());
    EXPECT_TRUE(PasswordHash::Verify(stored, QStringLiteral("gh7!")));

    // A name taken (or empty) is refused, and nothing of it is stored.
    const QString before = fingerprint();
    EXPECT_NE(dm->Insert_User(QStringLiteral("王工"), QStringLiteral("x"), TRole::Admin), QString());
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
    dm->Set_CurrentUser(QStringLiteral("admin"), TRole::Admin);
    const QString before = fingerprint();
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

TEST_P(UserData, EachWriteIsRefusedBeforeWritingWhenTheRoleLacksItsRight) {
    struct Write {
        const char* what;
        TRight right;
        std::function<QString(TDMProject&)> run;
    };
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
             QStringList v(12);
             v[0] = QStringLiteral("HT-9");
             return d.Insert_XM(v);
         }},
        {"make current", TRight::Projects, [](TDMProject& d) { return d.Save_CurrentProject("HT-2"); }},
        {"count date", TRight::StockCount,
         [](TDMProject& d) { return d.Save_StockTakeDate("HT-1", "2024-03-20"); }},
        {"undo import", TRight::Import,
         [](TDMProject& d) {
             QStringList inUse;
             int removed = 0, kept = 0;
             return d.Undo_Import(1, inUse, removed, kept);
         }},
        {"add user", TRight::Users,
         [](TDMProject& d) { return d.Insert_User("zhao", "p", TRole::Viewer); }},
        {"rebuild", TRight::Maintenance, [](TDMProject& d) { return d.Rebuild_KCHD(); }},
    };
    for (const TRole role : {TRole::Viewer, TRole::Storekeeper, TRole::Admin}) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(RoleCode(role).toStdString()) + ": " + w.what);
            const bool allowed = role == TRole::Admin ||
                                 (role == TRole::Storekeeper && kStorekeeper.count(w.right) > 0);
            dm->SetCurrentRole(role);
            shown.clear();
            const QString before = fingerprint();
            const QString result = w.run(*dm);
            if (allowed) {
                EXPECT_FALSE(result.contains(QStringLiteral("无权")));
                continue;
            }
            EXPECT_EQ(result, RefusalText(role, w.right));
            EXPECT_EQ(shown, QStringList{result});
            EXPECT_EQ(fingerprint(), before);
        }
    }
    // No login (tests, the command line): everything as before.
    dm->SetCurrentRole(std::nullopt);
    EXPECT_EQ(writes[0].run(*dm), QString());
}

} // namespace
