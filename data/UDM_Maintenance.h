#pragma once
// Keeping the stock file safe: consistent copies, the automatic daily backups, the test of a
// file before it may replace the working one, and the comparison of every balance row with
// the movements behind it. These work on raw engine handles so that the background backup
// and the command line can use their own connections, away from the data module's.
#include "Decimal.h"
#include "SqlQuery.h"
#include "UPublic.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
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
    NegativeStock,  // balance as its movements say, but below zero: movements must be fixed
    NegativeHistory // ends at or above zero, but was below zero at a day (`day`): movements too
};
QString KindText(DifferenceKind kind);
bool Repairable(DifferenceKind kind);
// The same for a kind as the list shows it (KindText).
bool RepairableKindText(const QString& kindText);

struct TBalanceDifference {
    DifferenceKind kind = DifferenceKind::Mismatch;
    QString projectNo;
    qint64 itemNo = 0;
    bool hasRow = false; // stored values are meaningful only with a balance row
    double storedStock = 0, storedIn = 0, storedOut = 0;
    TDecimal stock, in, out; // from the movements, exactly
    QString day;             // NegativeHistory: the first day below zero
    // Only rows of existing items and projects whose stored values differ are rebuilt from
    // their movements; a negative stock is what the movements say.
    bool repairable() const { return Repairable(kind); }
};

// Every difference of the file, ordered by project and item. Stored values within binary
// noise of the exact sums are no difference; with `artefacts` they are listed as mismatches
// too (the rebuild writes them exactly). Throws TDbError.
// Long work telling how far it is: the table at hand, its rows done and in all.
using TRowProgress = std::function<void(const QString& table, qint64 done, qint64 total)>;
std::vector<TBalanceDifference> CheckBalances(TConnection& db, bool artefacts = false,
                                              const TRowProgress& progress = {});
std::vector<TBalanceDifference> CheckBalances(sqlite3* db, bool artefacts = false,
                                              const TRowProgress& progress = {});
// Writes the computed numbers of the repairable differences (update or insert of the balance
// row); the caller holds the transaction. Throws TDbError.
void ApplyRebuild(TConnection& db, const std::vector<TBalanceDifference>& differences);
void ApplyRebuild(sqlite3* db, const std::vector<TBalanceDifference>& differences);
// Replaces temp.KCHD with the differences: kind HDLB, SLHTBH, SLJCKXH, the stored SLKCL,
// SLZRKL, SLZCKL (null without a balance row) and the computed JSKCL, JSZRKL, JSZCKL, in the
// order given (HDXH). The caller holds the transaction. Throws TDbError.
void ListDifferences(TConnection& db, const std::vector<TBalanceDifference>& differences);
void ListDifferences(sqlite3* db, const std::vector<TBalanceDifference>& differences);
// One line of the command line's report: contract, item, stored in/out/balance, computed
// in/out/balance and the kind of difference, tab-separated; the stored numbers are empty
// without a balance row.
QString DifferenceLine(const TBalanceDifference& difference);

// ---- long steps --------------------------------------------------------------------------

// A failure told in the program's words; the engine's own words (and any statement) are kept
// apart for the run log.
class TMaintenanceError : public TAppError {
public:
    TMaintenanceError(const QString& text, const QString& detail)
        : TAppError(text), m_detail(detail) {}
    const QString& detail() const noexcept { return m_detail; }

private:
    QString m_detail;
};

// Where a long maintenance step runs. By default at once, on the caller's thread; a window
// runs it on a worker thread and stays usable, and may ask it to stop. The work handed over
// never touches a window or the data module's connection.
class TLongTask {
public:
    virtual ~TLongTask() = default;
    virtual void run(const std::function<void()>& work) { work(); }
    void requestCancel() { m_cancel = true; }
    bool cancelRequested() const { return m_cancel; }
    // For the work's options: polls this task (none: never cancelled).
    static std::function<bool()> poller(const TLongTask* task) {
        return [task] { return task && task->cancelRequested(); };
    }

private:
    std::atomic<bool> m_cancel{false};
};

// How long a copy or restore waits for another program's lock before it gives up.
inline constexpr int kLockWaitMs = 5000;
QString LockedText();
QString CancelledText();

// ---- copies -----------------------------------------------------------------------------

struct TCopyOptions {
    int pagesPerStep = 4096;
    int lockWaitMs = kLockWaitMs;
    // Called after every step of the copy (tests stop the process here).
    std::function<void()> afterStep;
    // Polled between steps and while waiting for a lock: true ends the copy as a failure.
    std::function<bool()> cancelled;
};

// A consistent copy of the open database into target: written under target + ".tmp", checked
// with quick_check, then renamed over target. The copy keeps the rollback journal whatever
// the source uses. Returns "" or the failure's text; a failure leaves nothing under the
// target's name that was not there before.
QString CopyDatabase(sqlite3* source, const QString& target,
                     const TCopyOptions& options = TCopyOptions());
// The same from a working file (OpenWorkingFile), waiting at most options.lockWaitMs for it.
QString CopyDatabaseFile(const QString& sourceFile, const QString& target,
                         const TCopyOptions& options = TCopyOptions());

// Opens an existing database file of the program (never creates one). Read-write where the
// system allows it, so a journal left by a writer that died is rolled back before anything is
// read; read-only otherwise. Throws TMaintenanceError.
sqlite3* OpenWorkingFile(const QString& file);
// True when both names reach the same file (device and inode), whatever the spelling or
// links; false when either does not exist.
bool SameFile(const QString& a, const QString& b);
// Removes copies (*.db.tmp) abandoned half-way in folder by a run that was stopped, when
// older than a minute (a running copy writes its file all the time).
void RemoveAbandonedCopies(const QString& folder, const QDateTime& now);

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
// Every start clears abandoned copies beside the backups and the file; the first run of a
// day then copies dbFile into folder and keeps the newest kKeepBackups.
TDailyBackupResult RunDailyBackup(const QString& dbFile, const QString& folder,
                                  const QDateTime& now, const TCopyOptions& options = {});

// ---- files offered for a restore --------------------------------------------------------

// What reading an untrusted file may spend: the engine's steps in hundreds (0: the default of
// the work) and a request to stop. Either ends the work as a failure, never as a hang.
struct TWorkLimit {
    qint64 hundredSteps = 0;
    std::function<bool()> cancelled;
};
// About a second of the engine's work for a line of the backup list, a minute for the test.
inline constexpr qint64 kListBudget = 3000000;
inline constexpr qint64 kCheckBudget = 60000000;

struct TDatabaseFileInfo {
    QString path;
    QDateTime made;    // from an automatic name, else the file's modification time
    qint64 size = 0;
    qint64 items = 0, projects = 0, storageIns = 0, exportOuts = 0;
    QString problem;   // why the file cannot be used, in the program's words; "" when it can
    QString detail;    // the engine's words behind the problem, for the run log
    // Full check only: balance rows that differ from their movements where a rebuild makes
    // them right; the restore rebuilds them.
    int balancesToRebuild = 0;
};
// What in a database of the program's schema the program would trip over: quantities that are
// no positive decimal, counters at their end, counted rows, transfer links and import records
// that do not join what they name. Up to ten reasons in the user's words; empty when none.
// Throws TDbError.
QStringList ContentProblems(sqlite3* db);
// The file is opened read-only as it is on the disk, runs none of its own code (no views,
// triggers or functions of its schema) and is read within the limit. fullCheck (for a
// restore) adds integrity_check and the comparison of every table with the delivered schema.
TDatabaseFileInfo InspectDatabaseFile(const QString& file, bool fullCheck,
                                      const TWorkLimit& limit = {});
// Throws TAppError when the open database lacks a table, view or column the program uses.
// strict: also the declared types, keys and the sequence table of the delivered schema, and
// no columns of its own.
void RequireProgramSchema(sqlite3* db, bool strict = false);
// The tables, indexes and views of the delivered schema, in the order they are made.
struct TSchemaObject {
    QString type, name, sql;
};
const std::vector<TSchemaObject>& DeliveredSchema();

// Replaces the content of the working file with candidate's in one transaction on a
// connection of its own: everything of the file's schema is dropped, the delivered tables,
// indexes and views are made again and only the rows of the program's tables are copied;
// the file keeps its page size and journal mode. leftOut receives what the candidate had
// beyond the delivered schema (never carried over). Throws TMaintenanceError.
void RestoreInto(const QString& workingFile, const QString& candidate,
                 const TCopyOptions& options = {}, QStringList* leftOut = nullptr);

// ---- a server's backups ----------------------------------------------------------------

// A server's database is copied by the server's own pg_dump into its custom archive, which
// pg_restore reads back (into an empty database); the program writes no format of its own.
inline const QString kServerBackupSuffix = QStringLiteral(".dump");
// "服务器备份-yyyyMMdd-HHmmss.dump"
QString ServerBackupName(const QDateTime& when);
// Whether the file is one of pg_dump's custom archives (it starts with "PGDMP").
bool IsServerBackupFile(const QString& file);

struct TServerBackupInfo {
    QString path;
    QDateTime made; // the file's modification time
    qint64 size = 0;
    bool archive = false; // IsServerBackupFile
};
// The *.dump files in folder, newest first.
std::vector<TServerBackupInfo> ServerBackups(const QString& folder);

struct TDumpOptions {
    // Polled while pg_dump runs: true stops it, and the backup fails.
    std::function<bool()> cancelled;
};
// The server database of connInfo into target through pg_dump (found on PATH) in its custom
// format, never asking for a password: written under a temporary name beside target and
// renamed over it only after pg_dump succeeded. Refuses a connection string carrying a
// password (pg_dump's command line is visible to others), a database without the program's
// tables and an existing target that is no pg_dump archive. Returns "" or the failure's text;
// a failure leaves target as it was and nothing beside it.
QString DumpServerDatabase(const QString& connInfo, const QString& target,
                           const TDumpOptions& options = {});
// Writes the file's data to the disk (fsync); "" or why not.
QString FlushToDisk(const QString& file);
// Syncs temp and renames it onto target in one step; "" or why not.
QString FlushAndReplace(const QString& temp, const QString& target);

// ---- moving to a server ----------------------------------------------------------------

// Copies a database file of the program into an empty server database in one transaction:
// the file must pass the restore's full check and the balance check; the server gets the
// program's schema and exactly the file's rows, its numbering going on after them. Returns
// the rows copied. Throws TAppError (TDbError from the server); the server is then unchanged.
qint64 CopyFileToServer(const QString& file, const QString& connInfo,
                        const TRowProgress& progress = {});

} // namespace Maintenance

// ---- the data module's maintenance operations (UDM_Maintenance.cpp) -----------------------
#include "UDM_Session.h"

class TMaintenanceData : public virtual TDbSession {
public:
    // Compares every balance row of every project with its movements and fills the window's
    // list with the differences (rows of temp.KCHD); their number, none on failure.
    std::optional<int> Check_KCHD(TQuery& list);
    // Rebuilds the balance rows of the differences that have an item and a project from
    // their movements in one transaction, logs every change and checks again (into list when
    // given). Error text; changed receives the number of rows written.
    QString Rebuild_KCHD(int* changed = nullptr, TQuery* list = nullptr);
    // A verified copy of the open file under fileName, made on a connection of its own that
    // waits a bounded time for another program's lock; on a server pg_dump's archive of the
    // server's database (Maintenance::DumpServerDatabase). task runs it (default: at once).
    // Error text.
    QString Backup_Database(const QString& fileName, Maintenance::TLongTask* task = nullptr);
    // Why nothing is restored on a server, and with what it is done there.
    static QString ServerRestoreText();
    // The full test of a file offered for a restore (never the open file itself; on a server
    // refused with ServerRestoreText); the engine's words behind a problem go to the run log
    // only.
    Maintenance::TDatabaseFileInfo Test_RestoreFile(const QString& candidate,
                                                    Maintenance::TLongTask* task = nullptr);
    // Tests candidate, backs the open file up into backupFolder (safetyCopy receives that
    // copy's path), replaces the file's content with candidate's rows in one transaction and
    // opens the connection again; every list on the connection is closed first and told to
    // re-read (allChanged) after. Error text; on failure the file's content is unchanged.
    QString Restore_Database(const QString& candidate, const QString& backupFolder,
                             QString* safetyCopy = nullptr, Maintenance::TLongTask* task = nullptr);
    // Closes every list and the connection and opens the same file again. Error text.
    QString ReopenDatabase();
    // The open file's full path; "" when none is open.
    QString DatabaseFileName() const;

protected:
    TMaintenanceData() = default;
};
