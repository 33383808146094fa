/*
 * Decides where the program keeps its files and prepares that place. The first ChooseDataFolder
 * prefers the executable's folder when that folder is writable and already holds XMDB.db.
 * Otherwise it makes a Tallyvane folder under the user's data root, readable and writable by the
 * owner only, and fills it through copyDelivered with the delivered database, which is required,
 * and the template, which is optional. The overload without arguments passes in this machine's
 * folders. Failures come back as text in TDataFolder rather than as exceptions; the folder is set
 * as soon as it exists.
 */
#include "DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kDatabase = QStringLiteral("XMDB.db");
const QString kTemplate = QStringLiteral("基础库模板.xls");

// Copies a delivered file into the folder unless the user has one already. The copy goes
// through a temporary name, so an interrupted first start never leaves half a database.
QString copyDelivered(const QString& from, const QString& folder, const QString& name,
                      bool required) {
    const QString target = QDir(folder).filePath(name);
    // An existing file is the user's own and is never overwritten, so every later start returns
    // here without touching it.
    if (QFileInfo::exists(target))
        return QString();
    if (!QFileInfo::exists(from))
        return required ? QStringLiteral("找不到随程序提供的文件“%1”").arg(QDir::toNativeSeparators(from))
                        : QString();
    // A stale .tmp left by an interrupted earlier start is removed first, because QFile::copy
    // fails when its target already exists.
    const QString temp = target + QStringLiteral(".tmp");
    QFile::remove(temp);
    if (!QFile::copy(from, temp))
        return QStringLiteral("无法复制“%1”到“%2”").arg(QDir::toNativeSeparators(from),
                                                       QDir::toNativeSeparators(folder));
    QFile copy(temp);
    // The package installs read-only files; the user's copy is theirs to write.
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The finished copy appears under its real name in one rename; if the rename fails, the
    // temporary file is removed so nothing half-made stays behind.
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        return QStringLiteral("无法创建“%1”").arg(QDir::toNativeSeparators(target));
    }
    return QString();
}

bool writableFolder(const QString& folder) {
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace

TDataFolder ChooseDataFolder(const QString& exeFolder, const QString& userDataRoot,
                             const QString& deliveredFolder) {
    TDataFolder out;
    const QString exe = QDir(exeFolder).absolutePath();
    // Portable only when both conditions hold: a writable folder without XMDB.db still falls
    // through to the user's folder.
    if (writableFolder(exe) && QFileInfo(QDir(exe).filePath(kDatabase)).isFile()) {
        out.folder = exe;
        out.portable = true;
        return out;
    }
    if (userDataRoot.isEmpty()) {
        out.error = QStringLiteral("找不到用户的数据文件夹");
        return out;
    }
    const QString folder = QDir(userDataRoot).absoluteFilePath(QStringLiteral("Tallyvane"));
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            out.error = QStringLiteral("无法创建数据文件夹“%1”").arg(QDir::toNativeSeparators(folder));
            return out;
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    out.folder = folder;
    const QString delivered = QDir(deliveredFolder).absolutePath();
    // The template is tried only after the database copy succeeded, and its absence is no error
    // because it is not required.
    out.error = copyDelivered(QDir(delivered).filePath(kDatabase), folder, kDatabase, true);
    if (out.error.isEmpty())
        out.error = copyDelivered(QDir(delivered).filePath(kTemplate), folder, kTemplate, false);
    return out;
}

TDataFolder ChooseDataFolder() {
    const QString exe = QCoreApplication::applicationDirPath();
    return ChooseDataFolder(exe, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                            QDir(exe).absoluteFilePath(QStringLiteral("../share/tallyvane")));
}
