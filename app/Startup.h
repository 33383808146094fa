#pragma once
// The program's run from start to end, after the application object exists: the
// single-instance guard, the data module, the main window behind the login, the event loop.
#include "UDM_Maintenance.h"

#include <QString>
#include <memory>
#include <thread>

// The program's title: application title, single-instance name, main window caption.
inline const QString kProgramTitle = QStringLiteral("TallyvaneV1.0【单机版】");

struct TStartupOptions {
    QString dbFile = QStringLiteral("XMDB.db"); // resolved against the current directory
    bool dbMustExist = false;                   // named by --db: refused, never created, when missing
    QString server;                             // --server: a libpq connection string; empty:
                                                // the one stored by 连接设置, else the file
    QString appPath;                            // empty: the executable's folder (AppPath)
    QString lockFolder;                         // empty: the user's runtime folder
    QString settingsFile;                       // empty: the user's own settings store
    QString logFolder;                          // empty: Log/ beside the executable
    QString backupFolder;                       // empty: Backup/ beside the executable
    bool dailyBackup = true;                    // the day's first start copies the file
};

// "宋体" drawn with the installed Song face, and Chinese text readable on a bare machine.
void InstallChineseFonts();
// Qt's own dialogs (file dialogs, their buttons and tips) speak Simplified Chinese, from the
// translations beside the program or Qt's own; false when none was found.
bool InstallChineseTranslations();
// The window icon and the desktop entry's id (io.tallyvane.Tallyvane).
void InstallProgramIdentity();

// Returns the process exit code.
int RunProgram(const TStartupOptions& options = TStartupOptions());

struct TDataFolder;
// An installed program works in the user's data folder: the database unless --db named one,
// AppPath (backups, the template note) and the run log all go there. A portable folder keeps
// the options as they are.
void UseDataFolder(const TDataFolder& data, TStartupOptions& options);

// The day's first copy of the database, made on a thread and a connection of its own so the
// login never waits for it. Its failure goes to the run log only: it must not stop a start.
class TDailyBackup {
public:
    TDailyBackup(const QString& dbFile, const QString& backupFolder, const QString& logFolder);
    // Waits for the copy; a failure not logged yet is logged now.
    ~TDailyBackup();
    TDailyBackup(const TDailyBackup&) = delete;
    TDailyBackup& operator=(const TDailyBackup&) = delete;

    // Waits for the copy and returns its outcome.
    Maintenance::TDailyBackupResult wait();

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
