#pragma once
// Logins: the users and stored passwords of table Login, and on a server the connection made
// with the storekeeper's own role and the check of that role's grants.
#include "UDM_Session.h"

#include <optional>

class TLoginData : public virtual TDbSession {
public:
    // The users the login offers, in their stored order. False when the read failed (logged
    // only: the login says what it means).
    bool Read_LoginUsers(QStringList& users);
    // A user's stored password (LGDLMM); no value when it cannot be read (logged; shown too
    // with show). An unknown user reads as "".
    std::optional<QString> Read_LoginPassword(const QString& user, bool show = false);
    // Stores the user's password as given (a hash made by the caller). False on failure
    // (shown and logged).
    bool Save_LoginPassword(const QString& user, const QString& stored);
    // Replaces the user's stored password by newStored only while it still is oldStored, so a
    // change made meanwhile elsewhere stays. A failure is logged only. True when written.
    bool Upgrade_LoginPassword(const QString& user, const QString& oldStored,
                               const QString& newStored);
    // Started with TServerConnection::loginFirst and not connected yet.
    bool AwaitsServerLogin() const { return !m_pendingServer.isEmpty(); }
    const QString& PendingServer() const { return m_pendingServer; }
    // Connects to the server as the role with its typed password (empty: ~/.pgpass or
    // PGPASSWORD), makes the schema in an empty database and checks the role's grants. Returns
    // the reason in Chinese when it cannot go on (nothing kept open), "" when connected.
    QString LoginToServer(const QString& role, const QString& password);
    // The grants the connected role lacks for working as a storekeeper, named in Chinese
    // ("" when it has them); readOnlyRole is set when it may read every table but write none.
    QString CheckServerGrants(bool& readOnlyRole);
    // The program's role of the connected server role, from its groups: tallyvane_admin (or a
    // superuser, or the database's owner) 管理员, tallyvane_storekeeper 材料员, tallyvane_viewer
    // 查看; a role outside them by its grants. Set by LoginToServer. Throws TDbError.
    TRole RoleFromServerGroups(bool readOnlyRole);
    // Logged in by the server (LoginToServer): the role's name, else "".
    const QString& ServerRole() const { return m_serverRole; }
    // The server role's own password: the old one checked by the server (a second login),
    // the new one sent as a SCRAM verifier. "原密码不正确，请重新输入！" for a wrong old one,
    // another failure's text (shown and logged), "" when changed.
    QString ChangeServerPassword(const QString& oldPassword, const QString& newPassword);
    // The server accepts no writes (a standby, default_transaction_read_only, a role that may
    // only read): set at the login; windows grey their writes.
    bool ReadOnly() const { return m_readOnly; }

protected:
    TLoginData() = default;

    QString m_pendingServer; // connection string awaiting LoginToServer
    QString m_serverRole;
    bool m_readOnly = false;

private:
    void keepUsersFromTheGroups();
};
