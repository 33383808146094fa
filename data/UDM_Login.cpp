// The data module's side of the login: stored passwords of table Login, and on a server the
// connection made with the storekeeper's own role and the check of that role's grants.
#include "UDM_Login.h"

#include "EngineError.h"

#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "uProgLog.h"

#include <libpq-fe.h>

namespace {

void logOnly(const QString& operation, const QString& text) {
    if (LogFile)
        LogFile->AddLog(3, QStringLiteral("TDMProject.") + operation, text);
}

} // namespace

bool TLoginData::Read_LoginUsers(QStringList& users) {
    const auto failure = attempt([&] {
        QStringList read;
        TStatement s(ASQLite3DB, QStringLiteral("select LGDLYH from Login order by LGXH"));
        while (s.step())
            read << s.qtext(0);
        users = std::move(read);
    });
    if (failure)
        logOnly(QStringLiteral("Read_LoginUsers"), *failure);
    return !failure;
}

bool TLoginData::Save_LoginPassword(const QString& user, const QString& stored) {
    const auto failure = attempt([&] {
        TStatement s(ASQLite3DB, QStringLiteral("update Login set LGDLMM = ?1 where LGDLYH = ?2"));
        s.bind(1, stored);
        s.bind(2, user);
        s.step();
    });
    if (failure)
        ReportFailure(QStringLiteral("Save_LoginPassword"), QStringLiteral("更新数据错误！"), *failure);
    return !failure;
}

std::optional<QString> TLoginData::Read_LoginPassword(const QString& user, bool show) {
    QString stored;
    const auto failure = attempt([&] {
        stored = ASQLite3DB
                     .scalarText(QStringLiteral("select LGDLMM from Login where LGDLYH = ?1"), {user})
                     .value_or(QString());
    });
    if (failure) {
        if (show)
            ReportFailure(QStringLiteral("Read_LoginPassword"), QStringLiteral("读取数据错误！"),
                          *failure);
        else
            logOnly(QStringLiteral("Read_LoginPassword"), *failure);
        return std::nullopt;
    }
    return stored;
}

bool TLoginData::Upgrade_LoginPassword(const QString& user, const QString& oldStored,
                                       const QString& newStored) {
    const auto failure = attempt([&] {
        TStatement s(ASQLite3DB, QStringLiteral("update Login set LGDLMM = ?1 where LGDLYH = ?2 "
                                                "and LGDLMM = ?3"));
        s.bind(1, newStored);
        s.bind(2, user);
        s.bind(3, oldStored);
        s.step();
    });
    if (failure)
        logOnly(QStringLiteral("Upgrade_LoginPassword"), *failure);
    return !failure;
}

QString TLoginData::LoginToServer(const QString& role, const QString& password) {
    const QString connInfo = m_pendingServer;
    QString reason;
    const auto failure = attempt([&] {
        try {
            ASQLite3DB.openServer(connInfo, role, password);
        } catch (const TDbError& e) {
            // Not a connection lost during a write: why the server said no, in Chinese.
            if (EngineError::Classify(e) != EngineError::Kind::Connection)
                throw;
            reason = QStringLiteral("无法以“%1”登录数据库服务器：").arg(role) +
                     EngineError::ConnectFailureReason(e);
            return;
        }
        // No usage of any schema on the search path: the tables are out of reach (and an
        // attempt to make them would fail with the engine's words).
        if (ASQLite3DB.scalarInt(QStringLiteral("select 1 where current_schema() is null")) == 1) {
            reason = QStringLiteral("服务器账户“%1”缺少权限：不能使用数据库中的模式（schema 的 usage）。"
                                    "请数据库管理员把它加入 tallyvane_storekeeper 或 "
                                    "tallyvane_viewer 组（见说明书的授权语句）。")
                         .arg(role);
            return;
        }
        // A standby (or a database set read-only) refuses every write, a revoke too.
        m_readOnly = ASQLite3DB.scalarInt(QStringLiteral(
                         "select 1 where current_setting('transaction_read_only') = 'on'")) == 1;
        if (Dialect::HasNoTables(ASQLite3DB))
            createServerSchema();
        if (!m_readOnly)
            keepUsersFromTheGroups();
        bool readOnlyRole = false;
        reason = CheckServerGrants(readOnlyRole);
        m_readOnly = m_readOnly || readOnlyRole;
        if (reason.isEmpty())
            SetCurrentRole(RoleFromServerGroups(readOnlyRole));
    });
    if (failure) {
        ASQLite3DB.close();
        logOnly(QStringLiteral("LoginToServer"), *failure);
        return QStringLiteral("无法以“%1”登录数据库服务器：").arg(role) + *failure;
    }
    if (!reason.isEmpty()) {
        ASQLite3DB.close();
        logOnly(QStringLiteral("LoginToServer"), reason);
        return reason;
    }
    m_pendingServer.clear();
    m_serverRole = role;
    m_serverAuthenticates = true;
    DbConnected = true;
    if (!m_readOnly)
        ApplySchemaAdditions();
    return QString();
}

TRole TLoginData::RoleFromServerGroups(bool readOnlyRole) {
    // The server decides what the role may write; the program's role only mirrors it, so the
    // windows grey what the server would refuse. A superuser or the database's owner may do
    // everything there.
    if (ASQLite3DB.scalarInt(QStringLiteral(
            "select count(*) from pg_roles r, pg_database d where r.rolname = session_user and "
            "d.datname = current_database() and (r.rolsuper or pg_has_role(session_user, "
            "d.datdba, 'member'))")) > 0)
        return TRole::Admin;
    const qint64 group = ASQLite3DB.scalarInt(QStringLiteral(
        "select coalesce(min(case g.rolname when 'tallyvane_admin' then 1 when "
        "'tallyvane_storekeeper' then 2 else 3 end), 0) from pg_roles g where g.rolname in "
        "('tallyvane_admin', 'tallyvane_storekeeper', 'tallyvane_viewer') and "
        "pg_has_role(session_user, g.oid, 'member')")).value_or(0);
    switch (group) {
    case 1: return TRole::Admin;
    case 2: return TRole::Storekeeper;
    case 3: return TRole::Viewer;
    }
    // Rights granted outside the groups: what the grants allow.
    return readOnlyRole ? TRole::Viewer : TRole::Storekeeper;
}

void TLoginData::keepUsersFromTheGroups() {
    // Default privileges hand every new table to the storekeepers and viewers, the users'
    // table too: its owner takes that back at every login (a database an older version made
    // is covered as well). Nobody else may, and nobody else needs to.
    if (ASQLite3DB.scalarInt(QStringLiteral(
            "select 1 from pg_tables where schemaname = current_schema() and tablename = 'login' "
            "and pg_has_role(tableowner, 'usage')")) != 1)
        return;
    ASQLite3DB.exec(QStringLiteral(
        "do $$ declare g text; begin "
        "foreach g in array array['tallyvane_storekeeper', 'tallyvane_viewer'] loop "
        "if exists (select 1 from pg_roles where rolname = g) then "
        "execute format('revoke all on table Login from %I', g); end if; end loop; "
        "revoke all on table Login from public; end $$"));
}

QString TLoginData::ChangeServerPassword(const QString& oldPassword, const QString& newPassword) {
    // The server knows whether the old password is right: a second login with it tells.
    TConnection check;
    try {
        check.openServer(ASQLite3DB.connInfo(), m_serverRole, oldPassword);
    } catch (const TDbError& e) {
        logOnly(QStringLiteral("ChangeServerPassword"), e.text());
        return QStringLiteral("原密码不正确，请重新输入！");
    }
    const auto failure = attempt([&] {
        // Sent as the server's own SCRAM verifier: the password itself never crosses the
        // network nor lands in the server's statement log.
        const QByteArray role = m_serverRole.toUtf8();
        const QByteArray typed = newPassword.toUtf8();
        char* verifier = PQencryptPasswordConn(check.serverHandle(), typed.constData(),
                                               role.constData(), nullptr);
        if (!verifier)
            throw TAppError(QString::fromUtf8(PQerrorMessage(check.serverHandle())).trimmed());
        const QString secret = QString::fromUtf8(verifier);
        PQfreemem(verifier);
        // Only the role itself may change its password, not the group it acts as.
        check.exec(QStringLiteral("set role none"));
        check.exec(QStringLiteral("alter role session_user password ") + QuotedStr(secret));
    });
    if (failure) {
        ReportFailure(QStringLiteral("ChangeServerPassword"), QStringLiteral("更新数据错误！"),
                      *failure);
        return *failure;
    }
    return QString();
}

QString TLoginData::CheckServerGrants(bool& readOnlyRole) {
    readOnlyRole = false;
    // Every table of the program's schema but the users' (storekeepers may not read it; the
    // server authenticates) and the log's marks (the server's own), and the numbering of the
    // tables with an engine-made key.
    TQuery q(ASQLite3DB);
    q.setSQL(QStringLiteral(
        "select c.relname as name, c.relkind as kind, "
        "case when c.relkind = 'S' then has_sequence_privilege(c.oid, 'usage') "
        "else has_table_privilege(c.oid, 'select') end as may_read, "
        "case when c.relkind = 'S' then has_sequence_privilege(c.oid, 'usage') "
        "else has_table_privilege(c.oid, 'insert') end as may_insert, "
        "case when c.relkind = 'S' then true else has_table_privilege(c.oid, 'update') end as may_update, "
        "case when c.relkind = 'S' then true else has_table_privilege(c.oid, 'delete') end as may_delete "
        "from pg_class c where c.relnamespace = current_schema()::regnamespace "
        "and c.relkind in ('r', 'S') and c.relname not in ('login', 'operationlogmark') "
        "and c.relname not like 'operationlog%seq' "
        "order by c.relkind, c.relname"));
    q.Open();
    QStringList unreadable, unwritable;
    int writable = 0, tables = 0;
    for (int row = 0; row < q.RecordCount(); ++row) {
        const QString name = q.ValueText(row, 0);
        const bool isTable = q.ValueText(row, 1) == QLatin1String("r");
        if (!isTable) {
            // A sequence numbers new rows: only writers need it.
            if (q.Value(row, 2).toLongLong() == 0)
                unwritable << name + QStringLiteral("（usage）");
            continue;
        }
        if (q.Value(row, 2).toLongLong() == 0)
            unreadable << name;
        ++tables;
        // The server writes the log itself: everybody only reads it.
        if (name == QLatin1String("operationlog"))
            continue;
        QStringList lacking;
        if (q.Value(row, 3).toLongLong() == 0)
            lacking << QStringLiteral("insert");
        if (q.Value(row, 4).toLongLong() == 0)
            lacking << QStringLiteral("update");
        if (q.Value(row, 5).toLongLong() == 0)
            lacking << QStringLiteral("delete");
        if (lacking.isEmpty())
            ++writable;
        else
            unwritable << name + QStringLiteral("（") + lacking.join(QLatin1Char(',')) +
                              QStringLiteral("）");
    }
    TQuery who(ASQLite3DB);
    who.setSQL(QStringLiteral("select session_user::text as name"));
    who.Open();
    const QString role = who.ValueText(0, 0);
    if (!unreadable.isEmpty())
        return QStringLiteral("服务器账户“%1”缺少权限：不能读取 %2。请数据库管理员把它加入 "
                              "tallyvane_storekeeper 或 tallyvane_viewer 组（见说明书的授权语句）。")
            .arg(role, unreadable.join(QStringLiteral("、")));
    // A viewer: may read everything and write nothing. Works read-only.
    if (writable == 0 && tables > 0) {
        readOnlyRole = true;
        return QString();
    }
    if (!unwritable.isEmpty())
        return QStringLiteral("服务器账户“%1”缺少权限：不能修改 %2。请数据库管理员把它加入 "
                              "tallyvane_storekeeper 组（见说明书的授权语句）。")
            .arg(role, unwritable.join(QStringLiteral("、")));
    return QString();
}
