// The users, their roles and states (table UserRole beside Login).
#include "UDM_Users.h"

#include "PasswordHash.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "uProgLog.h"

namespace {

// Role and state of every user, Login's own users first; a missing UserRole row reads as an
// enabled 管理员.
const char* const kUsers =
    "select L.LGDLYH, coalesce(R.URJS, 'admin') as URJS, coalesce(R.URTY, 0) as URTY, L.LGXH "
    "from "
    "Login L left join UserRole R on R.URYH = L.LGDLYH";

// Reads one user through kUsers. A role code that RoleFromCode cannot read becomes Viewer, and
// URTY 0 means enabled; for example, a row (name, storekeeper code, 1) gives a disabled user.
TUserData::TUser readUser(TConnection& db, const QString& name) {
    TStatement s(db, QString::fromLatin1(kUsers) + QStringLiteral(" where L.LGDLYH = ?1"));
    s.bind(1, name);
    // No Login row means no user; a Login row without a UserRole row still reads, as an enabled
    // admin, through the coalesce in kUsers.
    if (!s.step())
        throw TAppError(QStringLiteral("用户“%1”不存在").arg(name));
    TUserData::TUser user{s.qtext(0), RoleFromCode(s.qtext(1)).value_or(TRole::Viewer),
                          s.qtext(2).toInt() == 0};
    return user;
}

// The text logged as a user's state before and after a change.
QString describe(const TUserData::TUser& user) {
    return QStringLiteral("角色：%1；状态：%2")
        .arg(RoleName(user.role), user.enabled ? QStringLiteral("启用") : QStringLiteral("停用"));
}

// The user's row in UserRole, made with the values they had without one, then set.
void writeUser(TConnection& db, const TUserData::TUser& user) {
    // Inserts a default row only when the name has none, so the update that follows always finds
    // exactly the row to set; for a new user it first writes ('admin', 0) and is then overwritten.
    TStatement add(db, QStringLiteral("insert into UserRole (URYH, URJS, URTY) select ?1, "
                                      "'admin', 0 where not exists (select 1 from UserRole where "
                                      "URYH = ?1)"));
    add.bind(1, user.name);
    add.step();
    TStatement set(db, QStringLiteral("update UserRole set URJS = ?1, URTY = ?2 where URYH = ?3"));
    set.bind(1, RoleCode(user.role));
    // Stored inverted: 0 for enabled, 1 for disabled.
    set.bind(2, qint64(user.enabled ? 0 : 1));
    set.bind(3, user.name);
    set.step();
}

// After a change: one enabled 管理员 at least, or nobody could manage the users again.
void requireAnAdmin(TConnection& db) {
    // Counts through kUsers, so Login users without a UserRole row count as enabled admins. It
    // runs after writeUser inside the same transaction, so the throw undoes the change; for
    // example, setting the only enabled admin to Viewer leaves 0 and is refused.
    const qint64 admins =
        db.scalarInt(QStringLiteral("select count(*) from (") + QString::fromLatin1(kUsers) +
                     QStringLiteral(") U where U.URJS = 'admin' and U.URTY = 0"))
            .value_or(0);
    if (admins == 0)
        throw TAppError(QStringLiteral("至少要保留一个启用的管理员"));
}

// On a server the users are the server's login roles, each in one of the program's groups
// (its highest counts), disabled when it may not log in. Shown read-only: managing roles needs
// the server's own rights, which the program's connection should not carry.
const char* const kServerUsers =
    "select r.rolname::text as LGDLYH, case min(case g.rolname when 'tallyvane_admin' then 1 "
    "when 'tallyvane_storekeeper' then 2 else 3 end) when 1 then '管理员' when 2 then '材料员' "
    "else '查看' end as JSMC, case when r.rolcanlogin then '启用' else '停用' end as ZTMC from "
    "pg_roles r join pg_auth_members m on m.member = r.oid join pg_roles g on g.oid = m.roleid "
    "where g.rolname in ('tallyvane_admin', 'tallyvane_storekeeper', 'tallyvane_viewer') "
    "group by r.rolname, r.rolcanlogin";

// Builds the server group name from the role code; these are the three groups kServerUsers reads.
QString groupOf(TRole role) { return QStringLiteral("tallyvane_") + RoleCode(role); }

// A role's name as the server reads it back exactly (case and any character kept).
QString QuotedIdentifier(QString name) {
    // Doubles each double quote and wraps the name in quotes, so a name a"b becomes "a""b".
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

// Returns empty when the file keeps its own users, so the caller goes on. On a server nothing is
// written: the statement an administrator must run is reported, and the same text is returned,
// which callers pass on as their error.
QString TUserData::OnServerOnly(const QString& operation, const QString& statement) {
    if (!ServerAuthenticates())
        return QString();
    const QString text = QStringLiteral("网络版的用户是数据库服务器的账户，请数据库管理员在服务器上执行（psql）：\n") +
                         statement;
    ReportFailure(operation, QString(), text);
    return text;
}

void TUserData::Read_Users(TQuery& list, const TListSearch& search) {
    const auto failure = attempt([&] {
        // The search condition refers to the wrapped query's columns LGDLYH, JSMC and ZTMC, which
        // both branches produce, so the same condition works in either mode.
        const QString condition = SearchCondition(search);
        const QString where =
            condition.isEmpty() ? QString() : QStringLiteral("where ") + condition;
        // Server users come from the server's roles and are sorted by name; local users follow
        // their Login order (LGXH).
        if (ServerAuthenticates()) {
            list.setSQL(QStringLiteral("select * from (") + QString::fromUtf8(kServerUsers) +
                        QStringLiteral(") U ") + where + QStringLiteral(" order by U.LGDLYH"));
            list.Open();
            return;
        }
        // Role and state in the user's words; the names are the stored codes' own.
        list.setSQL(QStringLiteral("select U.LGDLYH, case U.URJS when 'admin' then '管理员' when "
                                   "'storekeeper' then '材料员' else '查看' end as JSMC, case "
                                   "U.URTY when 0 then '启用' else '停用' end as ZTMC from (") +
                    QString::fromLatin1(kUsers) + QStringLiteral(") U ") + where +
                    QStringLiteral(" order by U.LGXH"));
        list.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_Users"), QStringLiteral("读取数据错误！"), *failure);
}

// Empty when the name is not found or when the read failed (readUser throws for an unknown name);
// a failure is written to the log file only, not shown.
std::optional<TUserData::TUser> TUserData::Read_User(const QString& name) {
    std::optional<TUser> user;
    const auto failure = attempt([&] {
        // A file whose additions could not be made yet has only Login: everyone is a 管理员
        // there, as before.
        if (!Dialect::HasTable(ASQLite3DB, QStringLiteral("UserRole"))) {
            // Without UserRole, anyone present in Login reads as an enabled Admin.
            if (ASQLite3DB.scalarText(QStringLiteral("select LGDLYH from Login where LGDLYH = ?1"),
                                      {name}))
                user = TUser{name, TRole::Admin, true};
            return;
        }
        user = readUser(ASQLite3DB, name);
    });
    if (failure && LogFile)
        LogFile->AddLog(3, QStringLiteral("TDMProject.Read_User"), *failure);
    return user;
}

void TUserData::Set_CurrentUser(const QString& name, TRole role) {
    LoginUserName = name;
    SetCurrentRole(role);
}

QString TUserData::Insert_User(const QString& name, const QString& password, TRole role) {
    const QString operation = QStringLiteral("Insert_User");
    if (const QString refused = Refused(TRight::Users, operation); !refused.isEmpty())
        return refused;
    // The name is trimmed before the server statement is built and before any check; on a server
    // the password is never put into the shown statement.
    const QString user = TrimText(name);
    if (const QString server = OnServerOnly(
            operation, QStringLiteral("create role %1 login password '…' in role %2;")
                           .arg(QuotedIdentifier(user), groupOf(role)));
        !server.isEmpty())
        return server;
    return InTransaction(operation, QStringLiteral("添加用户失败！"), [&] {
        if (user.isEmpty())
            throw TAppError(QStringLiteral("用户名不能为空"));
        // A name already in Login is refused before anything is inserted.
        if (ASQLite3DB.scalarText(QStringLiteral("select LGDLYH from Login where LGDLYH = ?1"),
                                  {user}))
            throw TAppError(QStringLiteral("用户“%1”已经存在").arg(user));
        // The next LGXH is the largest plus one, or 1 for an empty Login table.
        TStatement s(ASQLite3DB, QStringLiteral("insert into Login (LGXH, LGDLYH, LGDLMM) select "
                                                "coalesce(max(LGXH), 0) + 1, ?1, ?2 from Login"));
        s.bind(1, user);
        // Only the hash from PasswordHash::Make is stored.
        s.bind(2, PasswordHash::Make(password));
        s.step();
        const TUser added{user, role, true};
        writeUser(ASQLite3DB, added);
        LogOperation(QStringLiteral("添加用户"), QString(), user, QString(), describe(added));
    });
}

namespace {

// Reads the user, applies change to a copy, writes it back, requires an admin and logs the before
// and after states, all in one transaction; a throw anywhere, including from requireAnAdmin,
// leaves nothing written.
template <typename Change>
QString changeUser(TUserData& dm, const QString& operation, const QString& fixedMessage,
                   const QString& action, const QString& name, Change&& change) {
    if (const QString refused = dm.Refused(TRight::Users, operation); !refused.isEmpty())
        return refused;
    return dm.InTransaction(operation, fixedMessage, [&] {
        const TUserData::TUser before = readUser(dm.ASQLite3DB, name);
        TUserData::TUser after = before;
        change(after);
        writeUser(dm.ASQLite3DB, after);
        requireAnAdmin(dm.ASQLite3DB);
        dm.LogOperation(action, QString(), name, describe(before), describe(after));
    });
}

} // namespace

QString TUserData::Set_UserEnabled(const QString& name, bool enabled) {
    // This check runs before the server branch, so a user cannot disable their own login in either
    // mode.
    if (!enabled && name == LoginUserName) {
        const QString text = QStringLiteral("不能停用当前登录的用户！");
        ReportFailure(QStringLiteral("Set_UserEnabled"), QString(), text);
        return text;
    }
    if (const QString server = OnServerOnly(
            QStringLiteral("Set_UserEnabled"),
            QStringLiteral("alter role %1 %2;")
                .arg(QuotedIdentifier(name), enabled ? QStringLiteral("login") : QStringLiteral("nologin")));
        !server.isEmpty())
        return server;
    return changeUser(*this, QStringLiteral("Set_UserEnabled"),
                      enabled ? QStringLiteral("启用用户失败！") : QStringLiteral("停用用户失败！"),
                      enabled ? QStringLiteral("启用用户") : QStringLiteral("停用用户"), name,
                      [&](TUser& u) { u.enabled = enabled; });
}

QString TUserData::Set_UserRole(const QString& name, TRole role) {
    // On a server the user is revoked from the two other groups and granted the chosen one; for
    // Storekeeper that gives two revokes, then one grant.
    if (ServerAuthenticates()) {
        QStringList statements;
        for (TRole other : {TRole::Admin, TRole::Storekeeper, TRole::Viewer})
            if (other != role)
                statements << QStringLiteral("revoke %1 from %2;").arg(groupOf(other), QuotedIdentifier(name));
        statements << QStringLiteral("grant %1 to %2;").arg(groupOf(role), QuotedIdentifier(name));
        return OnServerOnly(QStringLiteral("Set_UserRole"), statements.join(QLatin1Char('\n')));
    }
    return changeUser(*this, QStringLiteral("Set_UserRole"), QStringLiteral("设置角色失败！"),
                      QStringLiteral("设置角色"), name, [&](TUser& u) { u.role = role; });
}

// On a server only the psql \password command for the role is shown.
QString TUserData::Reset_UserPassword(const QString& name, const QString& password) {
    if (const QString server = OnServerOnly(QStringLiteral("Reset_UserPassword"),
                                            QStringLiteral("\\password ") + QuotedIdentifier(name));
        !server.isEmpty())
        return server;
    // The password itself never enters the log: only that it was reset.
    return changeUser(*this, QStringLiteral("Reset_UserPassword"), QStringLiteral("重置密码失败！"),
                      QStringLiteral("重置密码"), name, [&](TUser& u) {
                          // This change writes Login directly and leaves the TUser untouched, so
                          // writeUser stores the same role and state, and the log's before and
                          // after texts are equal.
                          TStatement s(ASQLite3DB, QStringLiteral("update Login set LGDLMM = ?1 "
                                                                  "where LGDLYH = ?2"));
                          s.bind(1, PasswordHash::Make(password));
                          s.bind(2, u.name);
                          s.step();
                      });
}
