#include "SettingsStore.h"

#include "UPublic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
    if (!m_ini) {
        QSettings settings(m_location, QSettings::NativeFormat);
        for (const auto& [name, value] : values)
            settings.setValue(name, value);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            throw TAppError(QStringLiteral("无法写入 ") + m_location);
        return;
    }
    const auto cannotWrite = [this](const QString& reason) {
        return TAppError(QStringLiteral("无法写入 ") + m_location +
                         (reason.isEmpty() ? QString() : QStringLiteral("：") + reason));
    };
    const QFileInfo info(m_location);
    if (!QDir().mkpath(info.absolutePath()))
        throw TAppError(QStringLiteral("无法创建文件夹 ") + info.absolutePath());

    // QSettings writes through QSaveFile, which in Qt 6.4 misses a failed flush (a full disk)
    // and puts a cut-short file in place. So the values go into a copy of the store (created
    // owner-only), the copy is read back from disk, and only a complete copy replaces it.
    QTemporaryFile copy(m_location + QStringLiteral(".XXXXXX"));
    if (!copy.open())
        throw cannotWrite(copy.errorString());
    if (info.exists()) {
        QFile current(m_location);
        if (!current.open(QIODevice::ReadOnly))
            throw cannotWrite(current.errorString());
        const QByteArray bytes = current.readAll();
        if (copy.write(bytes) != bytes.size() || !copy.flush())
            throw cannotWrite(copy.errorString());
    }
    copy.close();

    QMap<QString, QVariant> expected;
    {
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        for (const auto& [name, value] : values)
            settings.setValue(name, value);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            throw cannotWrite(QString());
        for (const QString& key : settings.allKeys())
            expected.insert(key, settings.value(key));
    }
    // Under a name QSettings has never seen, the read-back parses the file on disk rather than
    // QSettings's own memory of what it meant to write.
    if (!copy.rename(m_location + QStringLiteral(".") + QFileInfo(copy.fileName()).suffix() +
                     QStringLiteral("-check")))
        throw cannotWrite(copy.errorString());
    {
        const QSettings written(copy.fileName(), QSettings::IniFormat);
        if (written.status() != QSettings::NoError || written.allKeys().size() != expected.size())
            throw cannotWrite(QStringLiteral("写入的内容不完整"));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            if (written.value(it.key()) != it.value())
                throw cannotWrite(QStringLiteral("写入的内容不完整"));
    }
    if (!copy.setPermissions(kOwnerOnly))
        throw TAppError(QStringLiteral("无法设置文件权限 ") + m_location);

    const QFileInfo before(m_location);
    const QByteArray from = QFile::encodeName(copy.fileName());
    if (std::rename(from.constData(), QFile::encodeName(m_location).constData()) != 0)
        throw cannotWrite(QString::fromLocal8Bit(std::strerror(errno)));
    copy.setAutoRemove(false);
    // QSettings keeps what it read of a file until the file's size or time changes; a store
    // replaced within the same millisecond by one of the same size must still look changed.
    const QFileInfo after(m_location);
    if (before.exists() && after.size() == before.size() &&
        after.lastModified() == before.lastModified()) {
        QFile replaced(m_location);
        if (replaced.open(QIODevice::ReadWrite))
            replaced.setFileTime(before.lastModified().addMSecs(1),
                                 QFileDevice::FileModificationTime);
    }
}
