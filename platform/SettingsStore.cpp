#include "SettingsStore.h"

#include "UPublic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

QString TSettingsStore::defaultIniPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillmere/Quillmere.ini");
}

TSettingsStore::TSettingsStore() {
#ifdef Q_OS_WIN
    m_location = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillmere");
    m_ini = false;
#else
    m_location = defaultIniPath();
#endif
}

TSettingsStore::TSettingsStore(const QString& iniFile) : m_location(iniFile) {}

QString TSettingsStore::readString(const QString& name) const {
    const QSettings settings(m_location, m_ini ? QSettings::IniFormat : QSettings::NativeFormat);
    const QVariant value = settings.value(name);
    // A hand-edited INI line with commas reads as a list; keep its text whole.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void TSettingsStore::writeStrings(const QList<QPair<QString, QString>>& values) {
    if (m_ini) {
        const QFileInfo info(m_location);
        if (!QDir().mkpath(info.absolutePath()))
            throw TAppError(QStringLiteral("无法创建文件夹 ") + info.absolutePath());
        // Created owner-only before the first write: the file is replaced through a
        // temporary file that takes over the permissions of the one it replaces.
        if (!info.exists()) {
            QFile file(m_location);
            if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly))
                throw TAppError(QStringLiteral("无法写入 ") + m_location + QStringLiteral("：") +
                                file.errorString());
        }
    }
    QSettings settings(m_location, m_ini ? QSettings::IniFormat : QSettings::NativeFormat);
    for (const auto& [name, value] : values)
        settings.setValue(name, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw TAppError(QStringLiteral("无法写入 ") + m_location);
    if (m_ini && !QFile::setPermissions(m_location, kOwnerOnly))
        throw TAppError(QStringLiteral("无法设置文件权限 ") + m_location);
}
