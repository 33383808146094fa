#pragma once
// Where a remembered login password is kept: the desktop's keyring (Secret Service, KWallet,
// the Windows credential store) through QtKeychain, never a file of ours. Where no keyring
// runs the login remembers the user name only and says so.
#include <QString>
#include <optional>

class TPasswordKeeper {
public:
    virtual ~TPasswordKeeper() = default;
    // False when no keyring answers (a headless machine, no Secret Service running).
    virtual bool available() = 0;
    // The password kept under the key; no value when none is kept or no keyring runs.
    virtual std::optional<QString> read(const QString& key) = 0;
    // False when it could not be kept; reason gets the keyring's words.
    virtual bool write(const QString& key, const QString& password, QString& reason) = 0;
    virtual void remove(const QString& key) = 0;
};

// The keeper the login uses: the keyring, or the one a test installed.
TPasswordKeeper& PasswordKeeper();
// Installs a keeper (tests: never the user's own keyring); nullptr goes back to the keyring.
void SetPasswordKeeper(TPasswordKeeper* keeper);
