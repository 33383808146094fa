#pragma once
// Backups and the balance check from a shell, for scheduled use: no display, no login.
#include <QString>
#include <QStringList>

struct TCommandLine {
    bool backup = false;
    QString backupFile;
    bool check = false;
    QString dbFile = QStringLiteral("XMDB.db");
    bool dbGiven = false; // --db named the file: it must exist, it is never created
    QString server;       // --server: a libpq connection string; the network edition
    bool serverGiven() const { return !server.isEmpty(); }
    bool copyToServer = false; // --copy-to-server: the --db file into the empty --server database
    QString error; // a switch without its value, or an argument the program does not know
    // True when the arguments ask for work without the desktop program.
    bool batch() const { return backup || check || copyToServer; }
};

// Reads the arguments after the program's name. Qt's own options (-platform, -style ...) are
// left to the application object; anything else unknown is an error.
TCommandLine ParseCommandLine(const QStringList& arguments);
// True for the arguments of a batch run, and for arguments that must be refused, so that a
// script never waits at a login (decided before any application object exists).
bool IsBatchRun(int argc, char** argv);

enum BatchExit { BatchClean = 0, BatchDifferences = 1, BatchUnreadable = 2 };
// Runs the backup and/or the check and returns the exit code: 0 when all went well and the
// balances agree, 1 when the check found differences, 2 when the arguments were wrong, the
// file could not be read or the copy not written.
int RunBatch(const TCommandLine& command);
// Writes why the arguments were refused and how to call the program, on stderr.
void WriteUsage(const QString& error);
