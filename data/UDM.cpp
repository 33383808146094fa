#include "UDM.h"

#include "EngineError.h"
#include "PasswordHash.h"
#include "UDMAttempt.h"
#include "uProgLog.h"

#include <QCoreApplication>
#include <QDir>

TDMProject* DMProject = nullptr;

namespace {

QString executableFolder() {
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                               : QDir::currentPath();
    dir = QDir::toNativeSeparators(dir);
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

} // namespace

TDMProject::TDMProject(const QString& dbFile, const QString& appPath,
                       std::function<void(const QString& text)> showError)
    : TDMProject(false, dbFile, appPath, std::move(showError)) {}

TDMProject::TDMProject(const TServerConnection& server, const QString& appPath,
                       std::function<void(const QString& text)> showError)
    : TDMProject(true, server.connInfo, appPath, std::move(showError), !server.loginFirst) {
    if (server.loginFirst) {
        m_pendingServer = server.connInfo;
        m_openError.clear();
    }
}

TDMProject::TDMProject(bool server, const QString& target, const QString& appPath,
                       std::function<void(const QString& text)> showError, bool connectNow) {
    ShowErrorMessage = std::move(showError);
    AppPath = appPath.isEmpty() ? executableFolder() : appPath;
    if (!connectNow) {
        DbConnected = false; // the login connects (LoginToServer)
        return;
    }
    std::optional<QString> failure;
    try {
        openConnection(target, server);
    } catch (const TDbError& e) {
        // A server not reached at all is no lost connection of a write: say which server (its
        // password masked) and what to check; the engine's words go to the run log.
        if (server && EngineError::Classify(e) == EngineError::Kind::Connection) {
            failure = QStringLiteral("无法连接数据库服务器（%1）。")
                          .arg(PasswordHash::MaskPasswords(target)) +
                      EngineError::ConnectFailureReason(e);
        } else {
            failure = attempt([&] { throw; });
        }
    } catch (...) {
        failure = attempt([&] { throw; });
    }
    DbConnected = !failure;
    if (!failure) {
        // An older file gets the program's later indexes, after a backup.
        ApplySchemaAdditions();
    } else {
        m_openError = *failure;
        // The run log does not exist yet at this point of the start-up: message only.
        if (ShowErrorMessage)
            ShowErrorMessage(QStringLiteral("数据库连接失败，请联系开发人员！") + *failure);
    }
}

TDMProject::~TDMProject() {
    if (DMProject == this)
        DMProject = nullptr;
}

