#pragma once
// The program's users: table Login keeps names and passwords as ever; table UserRole beside it
// keeps each user's role and whether they may log in. A user without a row there is an
// enabled 管理员, as every user of an older file was. On a server the users are the server's
// login roles in the program's groups, listed read-only.
#include "UDM_Session.h"

#include <optional>
#include <vector>

class TQuery;

class TUserData : public virtual TDbSession {
public:
    struct TUser {
        QString name;
        TRole role = TRole::Admin;
        bool enabled = true;
    };
    // The users with role and state, in the login's order (LGDLYH, JSMC 角色, ZTMC 状态),
    // searched by name. Failures are shown and leave the list empty.
    void Read_Users(TQuery& list, const TListSearch& search = {});
    // One user's role and state, read at the login; no value when it cannot be read (logged)
    // or the user is unknown: the login then lets nobody in.
    std::optional<TUser> Read_User(const QString& name);
    // The user logs in: their role governs every write from now on.
    void Set_CurrentUser(const QString& name, TRole role);

    // Writes, each a 管理员's and logged. Return "" on success, else the reason (shown).
    QString Insert_User(const QString& name, const QString& password, TRole role);
    // Nobody disables themself, and one enabled 管理员 always stays.
    QString Set_UserEnabled(const QString& name, bool enabled);
    QString Set_UserRole(const QString& name, TRole role);
    QString Reset_UserPassword(const QString& name, const QString& password);

protected:
    TUserData() = default;

private:
    // On a server the users are its roles, changed by the server's administrator: the refusal
    // naming the statement to run there (shown and logged); "" on a file.
    QString OnServerOnly(const QString& operation, const QString& statement);
};
