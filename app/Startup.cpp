#include "Startup.h"

#include "DataFolder.h"

#include "DialogService.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "UDM.h"
#include "UFrmServerSettings.h"
#include "UMain.h"
#include "UPublic.h"
#include "uProgLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <memory>
#include <mutex>
#include <optional>

void InstallChineseFonts() {
#ifndef Q_OS_WIN
    // Noto Serif CJK first: a Song face whose Latin letters and digits are the serif face's
    // own, so "P.O42.5" never reads as "P.042.5" (UMing draws its O like a zero).
    const QStringList song = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                              QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), song);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
    QFont font = QApplication::font();
    font.setFamilies({font.family(), QStringLiteral("WenQuanYi Zen Hei")});
    QApplication::setFont(font);
#endif
}

void InstallProgramIdentity() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tallyvane-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // The desktop entry's id: Wayland's app id, and what docks match the windows to.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.tallyvane.Tallyvane"));
}

bool InstallChineseTranslations() {
    static QTranslator translator; // lives as long as the application
    const QStringList folders = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        if (translator.load(QStringLiteral("qtbase_zh_CN"), folder))
            return QCoreApplication::installTranslator(&translator);
    }
    return false;
}

int RunProgram(const TStartupOptions& options) {
    TSingleInstance instance(kProgramTitle, options.lockFolder);
    // A guard that cannot be made (no writable folder) keeps nobody out: the database
    // itself copes with two users.
    if (instance.tryAcquire() == TSingleInstance::Result::HeldElsewhere) {
        Dialogs().messageBox(
            nullptr, QStringLiteral("\"") + kProgramTitle + QStringLiteral("\"已经在运行！"),
            QStringLiteral("提示"), MsgIcon::Information, MsgButtons::Ok);
        return 0;
    }

    std::unique_ptr<TSettingsStore> settings =
        options.settingsFile.isEmpty() ? std::make_unique<TSettingsStore>()
                                       : std::make_unique<TSettingsStore>(options.settingsFile);
    // A file named by --db wins over the server stored in 连接设置.
    const QString server = !options.server.isEmpty() || options.dbMustExist
                               ? options.server
                               : settings->readString(kServerSetting).trimmed();

    if (server.isEmpty() && options.dbMustExist && !QFileInfo(options.dbFile).isFile()) {
        // Opening would create an empty file under the mistyped name and fail at the login.
        ShowError(nullptr, QStringLiteral("数据库文件“%1”不存在，程序将退出。")
                               .arg(QDir::toNativeSeparators(QFileInfo(options.dbFile).absoluteFilePath())));
        return 2;
    }

    const auto showError = [](const QString& text) { ShowError(nullptr, text); };
    std::unique_ptr<TDMProject> dm =
        server.isEmpty() ? std::make_unique<TDMProject>(options.dbFile, options.appPath, showError)
                         : std::make_unique<TDMProject>(TServerConnection{server, true},
                                                        options.appPath, showError);
    DMProject = dm.get();
    std::optional<TDailyBackup> dailyBackup;
    // A server's database is backed up with the server's tools (pg_dump), not file copies.
    if (options.dailyBackup && DbConnected && server.isEmpty())
        dailyBackup.emplace(dm->DatabaseFileName(),
                            options.backupFolder.isEmpty() ? AppPath + QStringLiteral("Backup")
                                                           : options.backupFolder,
                            options.logFolder);
    int code = 0;
    {
        TFrmMain mainWindow(*settings, options.logFolder);
        if (!mainWindow.runLoginGate())
            return 0; // the main window never appeared
        // The loop ends when the confirmed close hides the last window.
        QApplication::setQuitOnLastWindowClosed(true);
        code = QApplication::exec();
    } // the main window goes first (freeing the run log), then the data module
    return code;
}

// ---- the daily backup ------------------------------------------------------------------------

struct TDailyBackup::State {
    std::mutex lock;
    QString logFolder;
    std::optional<Maintenance::TDailyBackupResult> result;
    bool logged = false;

    // Logs a failure once, into the run's log or, when the run has none any more, its own.
    void logOutcome() {
        std::lock_guard<std::mutex> guard(lock);
        if (logged || !result || result->error.isEmpty())
            return;
        const QString source = QStringLiteral("TDailyBackup");
        if (LogFile) {
            LogFile->AddLog(3, source, result->error);
        } else {
            const auto own = logFolder.isEmpty()
                                 ? std::make_unique<TLogFile>()
                                 : std::make_unique<TLogFile>(logFolder, QStringLiteral("Tallyvane"));
            own->AddLog(3, source, result->error);
        }
        logged = true;
    }
};

TDailyBackup::TDailyBackup(const QString& dbFile, const QString& backupFolder,
                           const QString& logFolder)
    : m_state(std::make_shared<State>()) {
    m_state->logFolder = logFolder;
    // The application outlives this object, which joins the thread.
    QCoreApplication* app = QCoreApplication::instance();
    m_thread = std::thread([state = m_state, dbFile, backupFolder, app] {
        auto result =
            Maintenance::RunDailyBackup(dbFile, backupFolder, QDateTime::currentDateTime());
        {
            std::lock_guard<std::mutex> guard(state->lock);
            state->result = std::move(result);
        }
        // The run log belongs to the user-interface thread: the failure is written there as
        // soon as its event loop (the login's or the main window's) turns.
        if (app)
            QMetaObject::invokeMethod(app, [state] { state->logOutcome(); }, Qt::QueuedConnection);
    });
}

TDailyBackup::~TDailyBackup() {
    wait();
    m_state->logOutcome();
}

Maintenance::TDailyBackupResult TDailyBackup::wait() {
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->result.value_or(Maintenance::TDailyBackupResult());
}

void UseDataFolder(const TDataFolder& data, TStartupOptions& options) {
    if (data.portable || data.folder.isEmpty())
        return;
    options.appPath = data.folder + QStringLiteral("/");
    options.logFolder = data.folder + QStringLiteral("/Log");
    if (!options.dbMustExist)
        options.dbFile = data.folder + QStringLiteral("/XMDB.db");
}
