#pragma once
// The per-user store of the remembered login: on Windows the registry key
// HKEY_CURRENT_USER\Software\Quillmere, elsewhere an INI file in the user's configuration
// folder. It holds a password in plain text, so the file is readable by its owner only.
#include <QList>
#include <QPair>
#include <QString>

class TSettingsStore {
public:
    // The current user's store.
    TSettingsStore();
    // An INI file at that path (tests).
    explicit TSettingsStore(const QString& iniFile);

    // A missing value reads as empty text.
    QString readString(const QString& name) const;
    // Writes the values together; throws TAppError when the store cannot be written. The INI
    // file is replaced only by a complete one: after a failure the earlier file is unchanged.
    void writeStrings(const QList<QPair<QString, QString>>& values);

    // The file (or registry key) behind the store.
    const QString& location() const { return m_location; }
    bool isIniFile() const { return m_ini; }

    // Where the current user's INI file lives on systems without a registry.
    static QString defaultIniPath();

private:
    QString m_location;
    bool m_ini = true;
};
