// The server authenticates: the README's set-up statements, run as written on a fresh
// cluster, give storekeepers, viewers and administrators the rights the program expects, and
// the program logs in with the person's own role, checks its grants and opens read-only where
// it cannot write.
#include "RunTool.h"
#include "TestDb.h"
#include "UDM.h"
#include "UPublic.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

const QString kCluster = QStringLiteral(TALLYVANE_SOURCE_DIR "/scripts/pg-test-cluster");

// The statements of the README's set-up block, exactly as a reader copies them.
QString readmeSetUp() {
    QFile readme(QStringLiteral(TALLYVANE_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(readme.readAll());
    const QString start = QStringLiteral("```sql\n-- tallyvane: server set-up\n");
    const int from = text.indexOf(start);
    if (from < 0)
        return QString();
    const int to = text.indexOf(QStringLiteral("```"), from + start.size());
    return text.mid(from + 6, to - from - 6);
}

// A plain libpq session as the role, as psql would be: the program is not involved.
class Session {
public:
    explicit Session(const QString& connInfo) : m_pg(PQconnectdb(connInfo.toUtf8().constData())) {
        PQsetNoticeProcessor(m_pg, [](void*, const char*) {}, nullptr);
    }
    ~Session() { PQfinish(m_pg); }
    bool connected() const { return PQstatus(m_pg) == CONNECTION_OK; }
    // "" when the statement ran, else the server's SQLSTATE.
    QString run(const QString& sql) {
        PGresult* r = PQexec(m_pg, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(r);
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const QString result = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                                   ? QString()
                                   : QString::fromLatin1(state ? state : "?");
        PQclear(r);
        return result;
    }

    // The first value of a query's first row, "" when there is none or it failed.
    QString value(const QString& sql) {
        PGresult* r = PQexec(m_pg, sql.toUtf8().constData());
        const QString v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                              ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                              : QString();
        PQclear(r);
        return v;
    }

private:
    PGconn* m_pg;
};

class ServerRolesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestServer().isEmpty())
            GTEST_SKIP() << "no test server (TALLYVANE_TEST_PG); scripts/test starts one";
        ResetRunGlobals();
        ASSERT_TRUE(dir.isValid());
        // Started as root the server runs as another user, who must reach its folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ExeGroup | QFile::ExeOther);
        clusterDir = dir.filePath(QStringLiteral("pg"));
        RunTool(QStringLiteral("bash"), {kCluster, QStringLiteral("start"), clusterDir}, 120000);
        started = true;
    }
    void TearDown() override {
        if (started)
            RunTool(QStringLiteral("bash"), {kCluster, QStringLiteral("stop"), clusterDir});
        ResetRunGlobals();
    }
    // The README's set-up block as written, by a superuser, stopping at the first error.
    void runReadmeSetUp() {
        const QString setUp = readmeSetUp();
        ASSERT_FALSE(setUp.isEmpty()) << "README has no set-up block";
        const QString script = dir.filePath(QStringLiteral("setup.sql"));
        {
            QFile f(script);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(setUp.toUtf8());
        }
        RunTool(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                         QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
                                         as(QStringLiteral("tallyvane"), QStringLiteral("tallyvane_test")),
                                         QStringLiteral("-f"), script});
    }
    QString as(const QString& role, const QString& db = QStringLiteral("tallyvane")) const {
        return QStringLiteral("host=%1 dbname=%2 user=%3").arg(clusterDir, db, role);
    }

    QTemporaryDir dir;
    QString clusterDir;
    bool started = false;
};

TEST_F(ServerRolesTest, ReadmeSetUpGivesEachGroupItsRightsAndTheProgramChecksThem) {
    runReadmeSetUp();
    if (HasFatalFailure())
        return;

    const QString server = QStringLiteral("host=%1 dbname=tallyvane").arg(clusterDir);
    // The administrator's first start makes the tables; storekeepers then work in them.
    {
        TDMProject admin(TServerConnection{server, true}, dir.path() + QStringLiteral("/"));
        EXPECT_TRUE(admin.AwaitsServerLogin());
        EXPECT_FALSE(DbConnected);
        ASSERT_EQ(admin.LoginToServer(QStringLiteral("lihua"), QString()).toStdString(), "");
        EXPECT_TRUE(DbConnected);
        EXPECT_FALSE(admin.ReadOnly());
        EXPECT_EQ(admin.CurrentRole(), TRole::Admin);
        EXPECT_EQ(admin.Insert_JCK(QStringLiteral("1"), QStringLiteral("水泥"), QStringLiteral("P.O 42.5"),
                                   QStringLiteral("吨"), QString()),
                  QString());
    }
    {
        TDMProject storekeeper(TServerConnection{server, true}, dir.path() + QStringLiteral("/"));
        ASSERT_EQ(storekeeper.LoginToServer(QStringLiteral("wang"), QString()).toStdString(), "");
        EXPECT_FALSE(storekeeper.ReadOnly());
        // The role comes from the server's groups: a storekeeper manages no users.
        EXPECT_EQ(storekeeper.CurrentRole(), TRole::Storekeeper);
        EXPECT_FALSE(storekeeper.May(TRight::Users));
        EXPECT_EQ(storekeeper.Insert_JCK(QStringLiteral("2"), QStringLiteral("钢筋"), QStringLiteral("12"),
                                         QStringLiteral("吨"), QString()),
                  QString());
    }
    {
        TDMProject viewer(TServerConnection{server, true}, dir.path() + QStringLiteral("/"));
        ASSERT_EQ(viewer.LoginToServer(QStringLiteral("zhao"), QString()).toStdString(), "");
        EXPECT_TRUE(viewer.ReadOnly());
        EXPECT_EQ(viewer.CurrentRole(), TRole::Viewer);
        EXPECT_NE(viewer.Insert_JCK(QStringLiteral("3"), QStringLiteral("砂"), QStringLiteral("中"),
                                    QStringLiteral("方"), QString()),
                  QString());
    }
    // The users are the server's login roles, listed with their groups; changing them is the
    // server administrator's statement, named rather than run.
    {
        TDMProject admin(TServerConnection{server, true}, dir.path() + QStringLiteral("/"));
        ASSERT_EQ(admin.LoginToServer(QStringLiteral("lihua"), QString()).toStdString(), "");
        TQuery users(admin.ASQLite3DB);
        admin.Read_Users(users);
        QStringList rows;
        for (int r = 0; r < users.RecordCount(); ++r)
            rows << users.ValueText(r, 0) + QLatin1Char('=') + users.ValueText(r, 1) +
                        QLatin1Char('/') + users.ValueText(r, 2);
        EXPECT_EQ(rows.join(QLatin1Char(',')),
                  QStringLiteral("lihua=管理员/启用,wang=材料员/启用,zhao=查看/启用"));
        EXPECT_TRUE(admin.Set_UserEnabled(QStringLiteral("wang"), false)
                        .contains(QStringLiteral("alter role \"wang\" nologin;")));
        EXPECT_TRUE(admin.Set_UserRole(QStringLiteral("wang"), TRole::Viewer)
                        .contains(QStringLiteral("grant tallyvane_viewer to \"wang\";")));
    }

    // With a plain SQL connection (psql): what each role may and may not do.
    const QString denied = QStringLiteral("42501");
    const struct {
        const char* role;
        const char* sql;
        bool allowed;
    } cases[] = {
        {"wang", "select LGDLYH, LGDLMM from Login", false},
        {"wang", "update Login set LGDLMM = 'x'", false},
        {"wang", "delete from Login", false},
        {"wang", "insert into Login(LGDLYH, LGDLMM) values('me', 'x')", false},
        {"wang", "grant select on Login to wang", false},
        {"wang", "create table mine(a int)", false},
        {"wang", "drop table StockList", false},
        {"wang", "alter table StockBase add column x int", false},
        {"wang", "select count(*) from StockBase", true},
        {"wang", "insert into ProjectInfo(PIHTBH) values('HT-1')", true},
        {"zhao", "select count(*) from StockBase", true},
        {"zhao", "select LGDLMM from Login", false},
        {"zhao", "insert into ProjectInfo(PIHTBH) values('HT-2')", false},
        {"zhao", "update StockBase set SBMC = 'x'", false},
        {"zhao", "delete from StockBase", false},
        {"lihua", "select count(*) from Login", true},
        // The log is the server's: read by all, written only through its function and the
        // tables' triggers, which nobody else may switch off.
        {"wang", "select count(*) from OperationLog", true},
        {"wang", "insert into OperationLog(OLDZ) values('x')", false},
        {"wang", "update OperationLog set OLYH = 'lihua'", false},
        {"wang", "delete from OperationLog", false},
        {"wang", "truncate OperationLog", false},
        {"wang", "delete from OperationLogMark", false},
        {"wang", "insert into OperationLogMark(OMTX) values(txid_current())", false},
        {"wang", "alter table StockStorage disable trigger all", false},
        {"wang", "set session_replication_role = replica", false},
        {"zhao", "select tallyvane_log('入库添加', '', '', '', '')", false},
        {"zhao", "insert into OperationLog(OLDZ) values('x')", false},
        {"zhao", "select count(*) from OperationLog", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + ": " + c.sql);
        Session session(as(QString::fromLatin1(c.role)));
        ASSERT_TRUE(session.connected());
        EXPECT_EQ(session.run(QString::fromLatin1(c.sql)), c.allowed ? QString() : denied);
    }

    // A change made with psql, without the program, still leaves its line: who, what, the row.
    {
        Session wang(as(QStringLiteral("wang")));
        ASSERT_EQ(wang.run(QStringLiteral("insert into StockStorage(SSJCKXH, SSRKSL, SSRKRQ, SSHTBH) "
                                          "values(2, '7', '2024-03-01', 'HT-1')")),
                  QString());
        const QString line = QStringLiteral(
            "from OperationLog where OLDZ = '直接修改' and OLJL = (select max(SSXH)::text from "
            "StockStorage)");
        EXPECT_EQ(wang.value(QStringLiteral("select OLYH || '|' || OLHTBH || '|' || OLQ ") + line),
                  QStringLiteral("wang|HT-1|"));
        const QJsonObject after =
            QJsonDocument::fromJson(wang.value(QStringLiteral("select OLH ") + line).toUtf8()).object();
        EXPECT_EQ(after.value(QStringLiteral("SSRKSL")).toString(), QStringLiteral("7"));
        // The program's own write: its one line, by the connected role.
        TDMProject storekeeper(TServerConnection{server, true}, dir.path() + QStringLiteral("/"));
        ASSERT_EQ(storekeeper.LoginToServer(QStringLiteral("wang"), QString()).toStdString(), "");
        const QString lines = QStringLiteral("select count(*) from OperationLog");
        const QString before = wang.value(lines);
        ASSERT_EQ(storekeeper.Insert_XMRK(QStringLiteral("2"), QStringLiteral("5"),
                                          QStringLiteral("2024-03-02"), QStringLiteral("HT-1"), QString()),
                  QString());
        EXPECT_EQ(wang.value(lines).toInt(), before.toInt() + 1);
        EXPECT_EQ(wang.value(QStringLiteral("select OLYH || '|' || OLDZ from OperationLog order by "
                                            "OLXH desc limit 1")),
                  QStringLiteral("wang|入库添加"));
    }

    // A role outside the groups is told in Chinese what it lacks, and nothing stays open.
    Session super(as(QStringLiteral("tallyvane")));
    ASSERT_EQ(super.run(QStringLiteral("create role nobody login")), QString());
    ASSERT_EQ(super.run(QStringLiteral("grant connect on database tallyvane to nobody")), QString());
    {
        TDMProject stranger(TServerConnection{server, true}, dir.path() + QStringLiteral("/"));
        const QString refused = stranger.LoginToServer(QStringLiteral("nobody"), QString());
        EXPECT_TRUE(refused.contains(QStringLiteral("服务器账户“nobody”缺少权限"))) << refused.toStdString();
        EXPECT_FALSE(stranger.ASQLite3DB.isOpen());
        EXPECT_FALSE(DbConnected);
    }
    // A server that takes no writes (a standby acts alike): the storekeeper works read-only.
    ASSERT_EQ(super.run(QStringLiteral("alter database tallyvane set default_transaction_read_only = on")),
              QString());
    {
        TDMProject storekeeper(TServerConnection{server, true}, dir.path() + QStringLiteral("/"));
        ASSERT_EQ(storekeeper.LoginToServer(QStringLiteral("wang"), QString()).toStdString(), "");
        EXPECT_TRUE(storekeeper.ReadOnly());
    }
}


// With password logins (the test cluster trusts its socket otherwise): the server checks the
// old password by a second login, stores only its SCRAM verifier, and the old one stops working.
TEST_F(ServerRolesTest, ARoleChangesItsOwnPasswordAndTheServerChecksTheOldOne) {
    runReadmeSetUp();
    if (HasFatalFailure())
        return;
    Session super(as(QStringLiteral("tallyvane")));
    ASSERT_EQ(super.run(QStringLiteral("create role mei login password 'old-pw-1' in role tallyvane_storekeeper")),
              QString());
    {
        // pg_hba.conf is read top down: this line comes before the cluster's trust lines.
        QFile hba(clusterDir + QStringLiteral("/data/pg_hba.conf"));
        ASSERT_TRUE(hba.open(QIODevice::ReadOnly));
        const QByteArray rest = hba.readAll();
        hba.close();
        ASSERT_TRUE(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hba.write("local all mei scram-sha-256\n" + rest);
    }
    ASSERT_EQ(super.run(QStringLiteral("select pg_reload_conf()")), QString());
    const QString server = QStringLiteral("host=%1 dbname=tallyvane").arg(clusterDir);
    {
        TDMProject admin(TServerConnection{server, true}, dir.path() + QStringLiteral("/"));
        ASSERT_EQ(admin.LoginToServer(QStringLiteral("lihua"), QString()).toStdString(), "");
    }
    TDMProject mei(TServerConnection{server, true}, dir.path() + QStringLiteral("/"));
    const QString wrongLogin = mei.LoginToServer(QStringLiteral("mei"), QStringLiteral("guess"));
    EXPECT_TRUE(wrongLogin.startsWith(QStringLiteral("无法以“mei”登录数据库服务器"))) << wrongLogin.toStdString();
    EXPECT_FALSE(wrongLogin.contains(QStringLiteral("guess")));
    EXPECT_TRUE(wrongLogin.contains(QStringLiteral("密码不正确"))) << wrongLogin.toStdString();
    ASSERT_EQ(mei.LoginToServer(QStringLiteral("mei"), QStringLiteral("old-pw-1")).toStdString(), "");

    EXPECT_EQ(mei.ChangeServerPassword(QStringLiteral("not-it"), QStringLiteral("新密码-2")),
              QStringLiteral("原密码不正确，请重新输入！"));
    ASSERT_EQ(mei.ChangeServerPassword(QStringLiteral("old-pw-1"), QStringLiteral("新密码-2")).toStdString(), "");

    EXPECT_FALSE(Session(as(QStringLiteral("mei")) + QStringLiteral(" password=old-pw-1")).connected());
    EXPECT_TRUE(Session(as(QStringLiteral("mei")) + QStringLiteral(" password=新密码-2")).connected());
    // The server holds a verifier, never the password.
    Session check(as(QStringLiteral("tallyvane")));
    EXPECT_EQ(check.run(QStringLiteral("do $$ begin if (select rolpassword not like 'SCRAM-SHA-256$%' "
                                       "from pg_authid where rolname = 'mei') then raise exception 'clear'; "
                                       "end if; end $$")),
              QString());
}

} // namespace
