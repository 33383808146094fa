#pragma once
// Who may do what: the roles a user of the program has and the rights each role gives. One
// table decides it (RoleAllows); the data module refuses a write the current role lacks, and
// the windows grey the same writes.
#include <QString>
#include <QStringList>
#include <optional>

enum class TRole { Admin, Storekeeper, Viewer };

enum class TRight {
    Movements,   // storage-in, export-out, transfers, the overview's delete
    Catalogue,   // add, change, delete items
    Projects,    // add, change, delete projects
    StockCount,  // count, post, discard
    Import,      // catalogue import and its undo
    Users,       // user management
    Maintenance, // rebuild, restore
    Restore,     // bringing back what was deleted
    Plans,       // material plans of a project
};

bool RoleAllows(TRole role, TRight right);

// Stored as the server's group names end ("admin", "storekeeper", "viewer"), shown in Chinese.
QString RoleCode(TRole role);
std::optional<TRole> RoleFromCode(const QString& code);
QString RoleName(TRole role); // 管理员, 材料员, 查看
const QStringList& RoleNames();
std::optional<TRole> RoleFromName(const QString& name);

// The refusal of a right the role lacks, in the user's words.
QString RefusalText(TRole role, TRight right);
