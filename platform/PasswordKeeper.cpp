/*
 * Keeps login passwords in the desktop keyring through QtKeychain jobs run synchronously under one
 * service name. PasswordKeeper hands out a test keeper when one is installed, else a single
 * keyring keeper built on first use.
 */
#include "PasswordKeeper.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Tallyvane");

// Runs a keychain job to its end: the jobs report through the event loop.
void runJob(QKeychain::Job& job) {
    // The job lives on the caller's stack, so it must not delete itself.
    job.setAutoDelete(false);
    // Never a plain file in place of the keyring.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // User input is held back while waiting, so the user cannot act on the window mid-job.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

class TKeyringKeeper : public TPasswordKeeper {
public:
    bool available() override {
        if (!m_available) {
            // Reading an entry nobody wrote tells a running keyring ("not found") from none.
            QKeychain::ReadPasswordJob job(kService);
            job.setKey(QStringLiteral("probe"));
            runJob(job);
            // The probe runs once and its result is cached for the keeper's lifetime, so a keyring
            // started later is not seen.
            m_available = job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
        }
        return *m_available;
    }
    std::optional<QString> read(const QString& key) override {
        if (!available())
            return std::nullopt;
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(key);
        runJob(job);
        // Any error, a missing entry included, reads as no password.
        if (job.error() != QKeychain::NoError)
            return std::nullopt;
        return job.textData();
    }
    bool write(const QString& key, const QString& password, QString& reason) override {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(key);
        job.setTextData(password);
        runJob(job);
        // reason is set even on success; write does not first ask available().
        reason = job.errorString();
        return job.error() == QKeychain::NoError;
    }
    void remove(const QString& key) override {
        if (!available())
            return;
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(key);
        runJob(job);
    }

private:
    std::optional<bool> m_available;
};

TPasswordKeeper* installed = nullptr;

} // namespace

TPasswordKeeper& PasswordKeeper() {
    static TKeyringKeeper keyring;
    return installed ? *installed : keyring;
}

void SetPasswordKeeper(TPasswordKeeper* keeper) {
    installed = keeper;
}
