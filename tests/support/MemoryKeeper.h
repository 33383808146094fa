#pragma once
// A keyring in memory for the tests, so no test touches the user's own keyring; "running"
// false plays a machine without one.
#include "PasswordKeeper.h"

#include <QMap>

class TMemoryKeeper : public TPasswordKeeper {
public:
    bool running = false;
    QMap<QString, QString> entries;

    bool available() override { return running; }
    std::optional<QString> read(const QString& key) override {
        if (!running || !entries.contains(key))
            return std::nullopt;
        return entries.value(key);
    }
    bool write(const QString& key, const QString& password, QString& reason) override {
        if (!running) {
            reason = QStringLiteral("no keyring");
            return false;
        }
        entries[key] = password;
        return true;
    }
    void remove(const QString& key) override { entries.remove(key); }
};

// The keeper every widget test starts with: no keyring running.
inline TMemoryKeeper& NoKeyring() {
    static TMemoryKeeper keeper;
    return keeper;
}
