#pragma once
// The program's run from start to end, after the application object exists: the
// single-instance guard, the data module, the main window behind the login, the event loop.
#include <QString>

// The program's title: application title, single-instance name, main window caption.
inline const QString kProgramTitle = QStringLiteral("TallyvaneV1.0【单机版】");

struct TStartupOptions {
    QString dbFile = QStringLiteral("XMDB.db"); // resolved against the current directory
    QString lockFolder;                         // empty: the user's runtime folder
    QString settingsFile;                       // empty: the user's own settings store
    QString logFolder;                          // empty: Log/ beside the executable
};

// "宋体" drawn with the installed Song face, and Chinese text readable on a bare machine.
void InstallChineseFonts();

// Returns the process exit code.
int RunProgram(const TStartupOptions& options = TStartupOptions());
