#pragma once
// Keeping the stock file safe: consistent copies, the automatic daily backups, the test of a
// file before it may replace the working one, and the comparison of every balance row with
// the movements behind it. These work on raw engine handles so that the background backup
// and the command line can use their own connections, away from the data module's.
#include "Decimal.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct sqlite3;

namespace Maintenance {

// ---- balance check --------------------------------------------------------------------

enum class DifferenceKind {
    Mismatch,      // stored balance, total in or total out differs from the movements
    MissingRow,    // movements without a balance row
    NoMovements,   // a balance row with stock or totals but no movement behind it
    ItemDeleted,   // movements or balance row of an item the catalogue no longer has
    ProjectDeleted, // movements or balance row of a project that no longer exists
    NegativeStock   // balance as its movements say, but below zero: movements must be fixed
};
QString KindText(DifferenceKind kind);
bool Repairable(DifferenceKind kind);

struct TBalanceDifference {
    DifferenceKind kind = DifferenceKind::Mismatch;
    QString projectNo;
    qint64 itemNo = 0;
    bool hasRow = false; // stored values are meaningful only with a balance row
    double storedStock = 0, storedIn = 0, storedOut = 0;
    TDecimal stock, in, out; // from the movements, exactly
    // Only rows of existing items and projects whose stored values differ are rebuilt from
    // their movements; a negative stock is what the movements say.
    bool repairable() const { return Repairable(kind); }
};

// Every difference of the file, ordered by project and item. Stored values within binary
// noise of the exact sums are no difference; with `artefacts` they are listed as mismatches
// too (the rebuild writes them exactly). Throws TDbError.
std::vector<TBalanceDifference> CheckBalances(sqlite3* db, bool artefacts = false);
// Writes the computed numbers of the repairable differences (update or insert of the balance
// row); the caller holds the transaction. Throws TDbError.
void ApplyRebuild(sqlite3* db, const std::vector<TBalanceDifference>& differences);
// Replaces temp.KCHD with the differences: kind HDLB, SLHTBH, SLJCKXH, the stored SLKCL,
// SLZRKL, SLZCKL (null without a balance row) and the computed JSKCL, JSZRKL, JSZCKL, in the
// order given (HDXH). The caller holds the transaction. Throws TDbError.
void ListDifferences(sqlite3* db, const std::vector<TBalanceDifference>& differences);
// One line of the command line's report: contract, item, stored in/out/balance, computed
// in/out/balance and the kind of difference, tab-separated; the stored numbers are empty
// without a balance row.
QString DifferenceLine(const TBalanceDifference& difference);

// ---- copies -----------------------------------------------------------------------------

struct TCopyOptions {
    int pagesPerStep = 4096;
    // Called after every step of the copy (tests stop the process here).
    std::function<void()> afterStep;
};

// A consistent copy of the open database into target: written under target + ".tmp", checked
// with quick_check, then renamed over target. Returns "" or the failure's text; a failure
// leaves nothing under the target's name that was not there before.
QString CopyDatabase(sqlite3* source, const QString& target,
                     const TCopyOptions& options = TCopyOptions());
// The same from a file, opened read-only (never created).
QString CopyDatabaseFile(const QString& sourceFile, const QString& target,
                         const TCopyOptions& options = TCopyOptions());

// Opens an existing file read-only; throws TDbError when it cannot be opened.
sqlite3* OpenReadOnly(const QString& file);

// ---- automatic backups ------------------------------------------------------------------

inline constexpr int kKeepBackups = 14;
// "XMDB-yyyyMMdd-HHmmss.db"
QString AutomaticBackupName(const QDateTime& when);
// The time an automatic backup's name carries; invalid for any other name.
QDateTime AutomaticBackupTime(const QString& fileName);
// Paths of the automatic backups in folder, newest first.
QStringList AutomaticBackups(const QString& folder);

// A copy of the open database into folder under the automatic name of `when` (a later
// second when that name is taken); returns "" or the failure's text, madeFile the path.
QString BackupIntoFolder(sqlite3* source, const QString& folder, const QDateTime& when,
                         QString* madeFile = nullptr, const TCopyOptions& options = {});

struct TDailyBackupResult {
    bool made = false; // false also when today's backup already existed
    QString file;
    QString error;     // "" unless the backup failed
};
// The first run of a day copies dbFile into folder, then keeps the newest kKeepBackups.
TDailyBackupResult RunDailyBackup(const QString& dbFile, const QString& folder,
                                  const QDateTime& now, const TCopyOptions& options = {});

// ---- files offered for a restore --------------------------------------------------------

struct TDatabaseFileInfo {
    QString path;
    QDateTime made;    // from an automatic name, else the file's modification time
    qint64 size = 0;
    qint64 items = 0, projects = 0, storageIns = 0, exportOuts = 0;
    QString problem;   // why the file cannot be used; "" when it can
};
// fullCheck runs integrity_check (for a restore); otherwise only the schema and counts.
TDatabaseFileInfo InspectDatabaseFile(const QString& file, bool fullCheck);
// Throws TAppError when the open database lacks a table, view or column the program uses.
void RequireProgramSchema(sqlite3* db);

// Replaces the content of the open live database with candidate's, in one transaction of
// the engine. Throws TDbError.
void RestoreInto(sqlite3* live, const QString& candidate);

} // namespace Maintenance
