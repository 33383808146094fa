/*
 * Decides what each role may do, and turns a role into its stored code or shown name and back,
 * using one table of roles. RefusalText combines a role's name with a phrase for the refused
 * right.
 */
#include "UDM_Rights.h"

bool RoleAllows(TRole role, TRight right) {
    switch (role) {
    case TRole::Admin:
        return true;
    case TRole::Storekeeper:
        // A storekeeper has every right except user management, maintenance and restoring deleted
        // records.
        return right != TRight::Users && right != TRight::Maintenance && right != TRight::Restore;
    case TRole::Viewer:
        return false;
    }
    // Reached only for a value outside the enum: no right is given.
    return false;
}

namespace {

struct RoleRow {
    TRole role;
    const char* code;
    const char* name;
};

// The order here is the order RoleNames lists, and rowOf's fallback depends on Viewer being third.
const RoleRow kRoles[] = {
    {TRole::Admin, "admin", "管理员"},
    {TRole::Storekeeper, "storekeeper", "材料员"},
    {TRole::Viewer, "viewer", "查看"},
};

const RoleRow& rowOf(TRole role) {
    for (const RoleRow& r : kRoles)
        if (r.role == role)
            return r;
    // A role missing from the table reads as Viewer.
    return kRoles[2];
}

QString doing(TRight right) {
    switch (right) {
    case TRight::Movements: return QStringLiteral("修改出入库记录");
    case TRight::Catalogue: return QStringLiteral("修改基础库");
    case TRight::Projects: return QStringLiteral("修改项目");
    case TRight::StockCount: return QStringLiteral("盘点");
    case TRight::Import: return QStringLiteral("导入或撤销导入");
    case TRight::Users: return QStringLiteral("管理用户");
    case TRight::Maintenance: return QStringLiteral("进行数据维护");
    case TRight::Restore: return QStringLiteral("恢复已删除的记录");
    case TRight::Plans: return QStringLiteral("修改材料计划");
    }
    return QString();
}

} // namespace

QString RoleCode(TRole role) { return QString::fromLatin1(rowOf(role).code); }

std::optional<TRole> RoleFromCode(const QString& code) {
    for (const RoleRow& r : kRoles)
        if (code == QLatin1String(r.code))
            return r.role;
    return std::nullopt;
}

QString RoleName(TRole role) { return QString::fromUtf8(rowOf(role).name); }

const QStringList& RoleNames() {
    // The list is built once, on the first call, and shared afterwards.
    static const QStringList names = [] {
        QStringList list;
        for (const RoleRow& r : kRoles)
            list << QString::fromUtf8(r.name);
        return list;
    }();
    return names;
}

std::optional<TRole> RoleFromName(const QString& name) {
    for (const RoleRow& r : kRoles)
        if (name == QString::fromUtf8(r.name))
            return r.role;
    return std::nullopt;
}

QString RefusalText(TRole role, TRight right) {
    // For example, Viewer and Import give "当前用户的角色“查看”无权导入或撤销导入，请联系管理员！".
    return QStringLiteral("当前用户的角色“%1”无权%2，请联系管理员！").arg(RoleName(role), doing(right));
}
