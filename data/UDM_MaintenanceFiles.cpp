#include "UDM_Maintenance.h"

#include "FileWrites.h"
#include "MaintenanceStmt.h"
#include "UDM.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Maintenance {

using namespace detail;

// ---- long steps ------------------------------------------------------------------------------

QString LockedText() {
    return QStringLiteral("数据库文件正被其他程序使用，等待 %1 秒后仍未释放，请稍后再试")
        .arg(kLockWaitMs / 1000);
}

QString CancelledText() { return QStringLiteral("操作已取消"); }

namespace {

// The program's words for what the engine reported; its own words go to the log.
QString failureText(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return LockedText();
    case SQLITE_INTERRUPT:
        return CancelledText();
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间不足");
    case SQLITE_READONLY:
        if (rc == SQLITE_READONLY_ROLLBACK)
            return QStringLiteral("文件留有一次中断的写入，需要对文件及其文件夹有写入权限才能撤销，"
                                  "请以有写入权限的用户运行一次本程序");
        return QStringLiteral("没有写入文件的权限");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有访问文件的权限");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开文件");
    case SQLITE_NOTADB:
        return QStringLiteral("所选文件不是本系统的数据库文件");
    case SQLITE_CORRUPT:
        return QStringLiteral("数据库文件已损坏");
    case SQLITE_IOERR:
        return QStringLiteral("读写文件时出错");
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
        return QStringLiteral("文件中的数据不符合本系统的要求");
    default:
        return QStringLiteral("数据库操作失败");
    }
}

TMaintenanceError engineFailure(sqlite3* db, const QString& detail = QString()) {
    const int rc = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    QString words = engineMessage(db);
    if (!detail.isEmpty())
        words += QStringLiteral("\n\n") + detail;
    return TMaintenanceError(failureText(rc), words);
}

// Waits for another program's lock within a deadline; a cancel ends the wait at once.
struct TLockWait {
    QDeadlineTimer deadline;
    std::function<bool()> cancelled;
    bool gaveUp = false;

    explicit TLockWait(int ms, std::function<bool()> cancel = {})
        : deadline(ms), cancelled(std::move(cancel)) {}
    bool stop() {
        gaveUp = gaveUp || deadline.hasExpired() || (cancelled && cancelled());
        return gaveUp;
    }
    // The engine's busy handler: 0 ends the wait with SQLITE_BUSY.
    static int handler(void* self, int) {
        auto* wait = static_cast<TLockWait*>(self);
        if (wait->stop())
            return 0;
        sqlite3_sleep(20);
        return 1;
    }
    QString reason() const {
        return cancelled && cancelled() ? CancelledText() : LockedText();
    }
};

} // namespace

// ---- copies -------------------------------------------------------------------------------

sqlite3* OpenWorkingFile(const QString& file) {
    if (!QFileInfo(file).isFile())
        throw TMaintenanceError(
            QStringLiteral("数据库文件“%1”不存在").arg(QDir::toNativeSeparators(file)), file);
    const QByteArray name = file.toUtf8();
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE: a mistyped name must never leave an empty file behind.
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    if (rc != SQLITE_OK) {
        const TMaintenanceError error = engineFailure(db, file);
        sqlite3_close(db);
        throw error;
    }
    // A program writing at the same moment gets its turn; the reader then waits briefly.
    sqlite3_busy_timeout(db, kLockWaitMs);
    return db;
}

bool SameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#else
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
#endif
}

void RemoveAbandonedCopies(const QString& folder, const QDateTime& now) {
    const QFileInfoList stale =
        QDir(folder).entryInfoList({QStringLiteral("*.db.tmp")}, QDir::Files);
    for (const QFileInfo& file : stale)
        if (file.lastModified().secsTo(now) > 60)
            QFile::remove(file.filePath());
}

namespace {

// quick_check answers "ok" or lists what is wrong.
QString checkResult(sqlite3* db, const char* pragma) {
    Stmt s(db, pragma);
    QStringList problems;
    while (s.step() && problems.size() < 5) {
        const QString line = QString::fromStdString(s.text(0));
        if (line != QLatin1String("ok"))
            problems << line;
    }
    return problems.join(QLatin1Char('\n'));
}

QString copyInto(sqlite3* source, const QString& temp, const TCopyOptions& options) {
    sqlite3* dest = nullptr;
    if (sqlite3_open_v2(temp.toUtf8().constData(), &dest,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const QString msg = failureText(sqlite3_extended_errcode(dest));
        sqlite3_close(dest);
        return msg;
    }
    Closer closeDest{dest};
    // The copy has no journal of its own: until the rename it is only a temporary file,
    // flushed to the disk once at the end instead of at every step.
    sqlite3_exec(dest, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                 nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
    if (!backup)
        return failureText(sqlite3_extended_errcode(dest));
    TLockWait wait(options.lockWaitMs, options.cancelled);
    int rc;
    for (;;) {
        rc = sqlite3_backup_step(backup, options.pagesPerStep);
        if (rc == SQLITE_OK && options.afterStep)
            options.afterStep();
        if (rc == SQLITE_OK && wait.cancelled && wait.cancelled()) {
            rc = SQLITE_INTERRUPT;
            break;
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Another program holds the file: wait a bounded time, never for ever.
            if (wait.stop())
                break;
            sqlite3_sleep(50);
            continue;
        }
        if (rc != SQLITE_OK)
            break;
    }
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_INTERRUPT)
        return rc == SQLITE_INTERRUPT ? CancelledText() : wait.reason();
    if (rc != SQLITE_DONE)
        return failureText(sqlite3_extended_errcode(dest) != SQLITE_OK
                               ? sqlite3_extended_errcode(dest)
                               : rc);
    try {
        // A source in WAL mode hands its mode on with its first page: every copy is a single
        // file with a rollback journal, whatever it was made from.
        Stmt mode(dest, "PRAGMA journal_mode=DELETE");
        mode.step();
    } catch (const TAppError&) {
        return failureText(sqlite3_extended_errcode(dest));
    }
    try {
        const QString problems = checkResult(dest, "PRAGMA quick_check");
        if (!problems.isEmpty())
            return QStringLiteral("副本检查未通过：") + problems;
    } catch (const TAppError&) {
        return QStringLiteral("副本检查未通过：") + failureText(sqlite3_extended_errcode(dest));
    }
    return QString();
}

// The working file with a lock wait that gives up in time and heeds a cancel.
struct TWorkingConnection {
    sqlite3* db;
    TLockWait wait;
    TWorkingConnection(const QString& file, const TCopyOptions& options)
        : db(OpenWorkingFile(file)), wait(options.lockWaitMs, options.cancelled) {
        sqlite3_busy_handler(db, &TLockWait::handler, &wait);
    }
    ~TWorkingConnection() { sqlite3_close_v2(db); }
    TWorkingConnection(const TWorkingConnection&) = delete;
    TWorkingConnection& operator=(const TWorkingConnection&) = delete;
};

} // namespace

// A power failure after the rename must not find a backup name over half-written pages.
QString FlushToDisk(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return f.errorString();
#ifdef Q_OS_WIN
    const bool ok = _commit(f.handle()) == 0;
#else
    const bool ok = ::fsync(f.handle()) == 0;
#endif
    return ok ? QString() : QStringLiteral("无法写入磁盘");
}

QString FlushAndReplace(const QString& temp, const QString& target) {
    if (QString error = FlushToDisk(temp); !error.isEmpty())
        return error;
    std::error_code ec;
    // Replaces an older file of that name in one step.
    std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), ec);
    return ec ? QString::fromLocal8Bit(ec.message().c_str()) : QString();
}

QString CopyDatabase(sqlite3* source, const QString& target, const TCopyOptions& options) {
    // Named as the engine will name it: it folds "dir/../" without asking the system, and a
    // failed copy must remove the very file it made.
    const QString temp = QDir::cleanPath(QFileInfo(target).absoluteFilePath()) + QStringLiteral(".tmp");
    RemoveStaleTemporaries(target);
    QFile::remove(temp);
    for (const char* beside : {"-journal", "-wal", "-shm"})
        QFile::remove(temp + QLatin1String(beside));
    QString error = copyInto(source, temp, options);
    if (error.isEmpty())
        error = FlushAndReplace(temp, target);
    if (!error.isEmpty()) {
        QFile::remove(temp);
        for (const char* beside : {"-journal", "-wal", "-shm"})
            QFile::remove(temp + QLatin1String(beside));
        return QStringLiteral("备份到“%1”失败：%2").arg(QDir::toNativeSeparators(target), error);
    }
    return QString();
}

QString CopyDatabaseFile(const QString& sourceFile, const QString& target,
                         const TCopyOptions& options) {
    try {
        TWorkingConnection source(sourceFile, options);
        return CopyDatabase(source.db, target, options);
    } catch (const TMaintenanceError& e) {
        return QStringLiteral("无法打开数据库文件：") + e.text();
    }
}

// ---- automatic backups ----------------------------------------------------------------------

namespace {
const QString kNameFormat = QStringLiteral("'XMDB-'yyyyMMdd-HHmmss'.db'");
}

QString AutomaticBackupName(const QDateTime& when) { return when.toString(kNameFormat); }

QDateTime AutomaticBackupTime(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^XMDB-\\d{8}-\\d{6}\\.db$"));
    if (!pattern.match(fileName).hasMatch())
        return QDateTime();
    return QDateTime::fromString(fileName, kNameFormat);
}

QStringList AutomaticBackups(const QString& folder) {
    QStringList names;
    const QStringList candidates =
        QDir(folder).entryList({QStringLiteral("XMDB-*.db")}, QDir::Files, QDir::Name);
    for (const QString& name : candidates)
        if (AutomaticBackupTime(name).isValid())
            names.prepend(QDir(folder).filePath(name)); // the name sorts by time
    return names;
}

QString BackupIntoFolder(sqlite3* source, const QString& folder, const QDateTime& when,
                         QString* madeFile, const TCopyOptions& options) {
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return QStringLiteral("无法创建备份文件夹“%1”").arg(QDir::toNativeSeparators(folder));
    QDateTime at = when;
    QString path = QDir(folder).filePath(AutomaticBackupName(at));
    while (QFileInfo::exists(path)) {
        at = at.addSecs(1);
        path = QDir(folder).filePath(AutomaticBackupName(at));
    }
    const QString error = CopyDatabase(source, path, options);
    if (error.isEmpty() && madeFile)
        *madeFile = path;
    return error;
}

TDailyBackupResult RunDailyBackup(const QString& dbFile, const QString& folder,
                                  const QDateTime& now, const TCopyOptions& options) {
    TDailyBackupResult result;
    // Copies of an earlier run that was stopped half-way: a backup, or the safety copy of a
    // restore, fills the disk with files nobody will ever use.
    RemoveAbandonedCopies(folder, now);
    RemoveAbandonedCopies(QFileInfo(dbFile).absolutePath(), now);
    const QString today = now.date().toString(QStringLiteral("yyyyMMdd"));
    for (const QString& path : AutomaticBackups(folder))
        if (QFileInfo(path).fileName().mid(5, 8) == today)
            return result;

    try {
        TWorkingConnection source(dbFile, options);
        // A start from another folder opens (and so creates) an empty XMDB.db there: it must
        // neither count as the day's backup nor push a real one out of the fourteen.
        try {
            RequireProgramSchema(source.db);
        } catch (const TAppError& e) {
            result.error = QStringLiteral("不是本程序的数据库文件：") + e.text();
            return result;
        }
        result.error = BackupIntoFolder(source.db, folder, now, &result.file, options);
    } catch (const TMaintenanceError& e) {
        result.error = QStringLiteral("无法打开数据库文件：") + e.text();
        return result;
    }
    if (!result.error.isEmpty())
        return result;
    result.made = true;
    const QStringList all = AutomaticBackups(folder);
    for (int i = kKeepBackups; i < all.size(); ++i)
        QFile::remove(all[i]);
    return result;
}

// ---- files offered for a restore --------------------------------------------------------------

namespace {

struct TColumn {
    QString name, type;
    int pk = 0;
};

std::vector<TColumn> columnsOf(sqlite3* db, const QString& table) {
    std::vector<TColumn> columns;
    Stmt info(db, "select name, type, pk, hidden from pragma_table_xinfo(?1)");
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(info.stmt, 1, name.constData(), -1, SQLITE_TRANSIENT);
    while (info.step()) {
        // Hidden and generated columns are the file's own code: never ours.
        if (sqlite3_column_int(info.stmt, 3) != 0)
            throw TAppError(QStringLiteral("表 %1 含有本系统没有的计算字段").arg(table));
        columns.push_back({QString::fromStdString(info.text(0)),
                           QString::fromStdString(info.text(1)).trimmed().toUpper(),
                           sqlite3_column_int(info.stmt, 2)});
    }
    return columns;
}

// The delivered schema, read once from the script the build also makes XMDB.db from.
struct TDelivered {
    std::vector<TSchemaObject> objects;
    std::map<QString, std::vector<TColumn>> tables; // by name
    bool sequence = false;                           // some table counts with AUTOINCREMENT
    // What later versions add (counts, transfer links, import records): a file may lack it,
    // a backup made since carries it and its rows.
    std::vector<TSchemaObject> later;
    std::map<QString, std::vector<TColumn>> laterTables;
};

const TDelivered& delivered() {
    static const TDelivered schema = [] {
        TDelivered d;
        QFile script(QStringLiteral(":/schema/XMDB.sql"));
        if (!script.open(QIODevice::ReadOnly))
            return d;
        sqlite3* db = nullptr;
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        Closer close{db};
        if (sqlite3_exec(db, script.readAll().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return d;
        // The schema's objects not met before, into objects and tables.
        const auto take = [&](std::vector<TSchemaObject>& objects,
                              std::map<QString, std::vector<TColumn>>& tables) {
            Stmt all(db, "select type, name, sql from sqlite_schema where sql is not null "
                         "and substr(name, 1, 7) <> 'sqlite_' order by rowid");
            while (all.step()) {
                const TSchemaObject object{QString::fromStdString(all.text(0)),
                                           QString::fromStdString(all.text(1)),
                                           QString::fromStdString(all.text(2))};
                if (std::any_of(d.objects.begin(), d.objects.end(),
                                [&](const TSchemaObject& o) { return o.name == object.name; }))
                    continue;
                if (object.type == QLatin1String("table"))
                    tables[object.name] = columnsOf(db, object.name);
                objects.push_back(object);
            }
        };
        take(d.objects, d.tables);
        d.sequence = countOf(db, "select count(*) from sqlite_schema where name='sqlite_sequence'") > 0;
        for (const QString& addition : TDbSession::SchemaAdditions())
            sqlite3_exec(db, addition.toUtf8().constData(), nullptr, nullptr, nullptr);
        take(d.later, d.laterTables);
        return d;
    }();
    return schema;
}

QString quotedName(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// Stops the engine when a file asks for more work than its kind may take, or on a cancel.
struct TBudget {
    qint64 left;
    std::function<bool()> cancelled;
    bool spent = false;
    static int handler(void* self, int /*unused*/ = 0) {
        auto* budget = static_cast<TBudget*>(self);
        if (budget->cancelled && budget->cancelled())
            return 1;
        if (--budget->left < 0) {
            budget->spent = true;
            return 1;
        }
        return 0;
    }
    static int tick(void* self) { return handler(self); }
};

// A file offered for a restore: read-only, as it lies on the disk (immutable: no journal,
// no lock, nothing written beside it), none of its own code trusted, every step counted.
struct TCandidate {
    sqlite3* db = nullptr;
    TBudget budget;

    TCandidate(const QString& file, const TWorkLimit& limit, qint64 defaultBudget)
        : budget{limit.hundredSteps > 0 ? limit.hundredSteps : defaultBudget, limit.cancelled} {
        for (const char* beside : {"-journal", "-wal"})
            if (QFileInfo(file + QLatin1String(beside)).size() > 0)
                throw TMaintenanceError(
                    QStringLiteral("文件旁留有未完成写入的日志文件（%1），不能直接使用")
                        .arg(QFileInfo(file).fileName() + QLatin1String(beside)),
                    file + QLatin1String(beside));
        const QByteArray uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded() +
                               QByteArrayLiteral("?immutable=1");
        const int rc = sqlite3_open_v2(uri.constData(), &db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) {
            const TMaintenanceError error = engineFailure(db, file);
            sqlite3_close(db);
            throw error;
        }
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_progress_handler(db, 100, &TBudget::tick, &budget);
    }
    ~TCandidate() { sqlite3_close_v2(db); }
    TCandidate(const TCandidate&) = delete;
    TCandidate& operator=(const TCandidate&) = delete;

    // The failure of the engine's last call, in the program's words.
    TMaintenanceError failure(const QString& detail) const {
        if (budget.spent)
            return TMaintenanceError(
                QStringLiteral("检查该文件用时过长（文件过大或结构异常），不能使用"), detail);
        return engineFailure(db, detail);
    }
};

} // namespace

const std::vector<TSchemaObject>& DeliveredSchema() { return delivered().objects; }

void RequireProgramSchema(sqlite3* db, bool strict) {
    const TDelivered& schema = delivered();
    if (schema.objects.empty())
        throw TAppError(QStringLiteral("本程序缺少数据库结构说明"));
    for (const TSchemaObject& object : schema.objects) {
        if (object.type == QLatin1String("index"))
            continue;
        const bool view = object.type == QLatin1String("view");
        Stmt s(db, "select sql from sqlite_schema where type=?1 and name=?2 collate nocase");
        sqlite3_bind_text(s.stmt, 1, view ? "view" : "table", -1, SQLITE_STATIC);
        const QByteArray n = object.name.toUtf8();
        sqlite3_bind_text(s.stmt, 2, n.constData(), -1, SQLITE_TRANSIENT);
        if (!s.step())
            throw TAppError((view ? QStringLiteral("缺少视图 ") : QStringLiteral("缺少表 ")) +
                            object.name);
        // A view is never read here: its body is the file's own code.
        if (view)
            continue;
        if (QString::fromStdString(s.text(0)).simplified().startsWith(
                QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            throw TAppError(QStringLiteral("表 %1 不是普通的数据表").arg(object.name));
        const std::vector<TColumn> present = columnsOf(db, object.name);
        for (const TColumn& wanted : schema.tables.at(object.name)) {
            const auto found = std::find_if(present.begin(), present.end(), [&](const TColumn& c) {
                return c.name.compare(wanted.name, Qt::CaseInsensitive) == 0;
            });
            if (found == present.end())
                throw TAppError(QStringLiteral("表 %1 缺少字段 %2").arg(object.name, wanted.name));
            if (strict && (found->type != wanted.type || found->pk != wanted.pk))
                throw TAppError(QStringLiteral("表 %1 的字段 %2 定义为 %3%4，应为 %5%6")
                                    .arg(object.name, wanted.name,
                                         found->type.isEmpty() ? QStringLiteral("无类型") : found->type,
                                         found->pk ? QStringLiteral(" 主键") : QString(),
                                         wanted.type,
                                         wanted.pk ? QStringLiteral(" 主键") : QString()));
        }
        if (strict && present.size() != schema.tables.at(object.name).size())
            throw TAppError(QStringLiteral("表 %1 含有本系统没有的字段").arg(object.name));
    }
    if (strict && schema.sequence &&
        countOf(db, "select count(*) from sqlite_schema where type='table' and name='sqlite_sequence'") == 0)
        throw TAppError(QStringLiteral("缺少自动编号表 sqlite_sequence"));
}

namespace {

// The schema of a file offered for a restore: an engine failure keeps its own reason (damage,
// the budget), a mismatch says the file is not the program's.
void requireSchema(TCandidate& candidate, bool strict) {
    try {
        RequireProgramSchema(candidate.db, strict);
    } catch (const TDbError& e) {
        throw candidate.failure(e.text());
    } catch (const TAppError& e) {
        throw TMaintenanceError(QStringLiteral("不是本系统的数据库文件：") + e.text(), QString());
    }
}

void copyCandidate(TCandidate& from, sqlite3* to, const TCopyOptions& options,
                   QStringList* leftOut);
void execOn(sqlite3* db, const QString& sql);

// The contents of a file offered for a restore, as the restore would leave them: its rows are
// copied into a scratch database (private, on the disk, gone when closed) by the restore's own
// steps, and what the program would trip over later is looked for there. Problems refuse the
// file (info.problem); balances that only differ from their movements are counted
// (info.balancesToRebuild) for a restore that rebuilds them.
void checkContents(TCandidate& candidate, const TWorkLimit& limit, TDatabaseFileInfo& info) {
    sqlite3* scratch = nullptr;
    if (sqlite3_open_v2("", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        const TMaintenanceError error = engineFailure(scratch);
        sqlite3_close(scratch);
        throw error;
    }
    struct Close {
        sqlite3* db;
        ~Close() { sqlite3_close_v2(db); }
    } close{scratch};
    sqlite3_exec(scratch, "pragma journal_mode=off; pragma synchronous=off", nullptr, nullptr,
                 nullptr);
    TCopyOptions options;
    options.cancelled = limit.cancelled;
    try {
        execOn(scratch, QStringLiteral("begin"));
        copyCandidate(candidate, scratch, options, nullptr);
    } catch (const TMaintenanceError&) {
        throw;
    } catch (const TAppError& e) {
        if (candidate.budget.spent)
            throw candidate.failure(e.text());
        // A row the delivered tables do not take (a duplicate link, a text key, a missing
        // number): the restore would fail the same way.
        const int rc = sqlite3_extended_errcode(scratch);
        const QString engine = QString::fromUtf8(sqlite3_errmsg(scratch));
        // The engine names the table and column after a colon ("... failed: StockTransfer.DBSEXH").
        const QString where = engine.contains(QLatin1Char(':'))
                                  ? engine.section(QLatin1Char(':'), 1).trimmed()
                                  : QString();
        const QString what = rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY
                                 ? QStringLiteral("有重复的记录")
                             : rc == SQLITE_CONSTRAINT_NOTNULL ? QStringLiteral("缺少必填的值")
                             : rc == SQLITE_CONSTRAINT_DATATYPE || rc == SQLITE_MISMATCH
                                 ? QStringLiteral("有类型不对的值")
                                 : failureText(rc);
        throw TMaintenanceError(QStringLiteral("备份中的数据不符合本系统的要求") +
                                    (where.isEmpty() ? QString() : QStringLiteral("（%1）").arg(where)) +
                                    QStringLiteral("：") + what + QStringLiteral("，不能用于恢复"),
                                e.text());
    }
    QStringList problems;
    try {
        problems = ContentProblems(scratch);
        if (problems.isEmpty())
            for (const TBalanceDifference& d : CheckBalances(scratch)) {
                if (d.repairable())
                    ++info.balancesToRebuild;
                else if (problems.size() < 10)
                    problems << QStringLiteral("项目“%1”物品编号 %2：%3")
                                    .arg(d.projectNo)
                                    .arg(d.itemNo)
                                    .arg(KindText(d.kind));
            }
    } catch (const TMaintenanceError&) {
        throw;
    } catch (const TAppError& e) {
        throw TMaintenanceError(QStringLiteral("备份中的数据无法核对，不能用于恢复"), e.text());
    }
    if (!problems.isEmpty()) {
        info.balancesToRebuild = 0;
        throw TMaintenanceError(QStringLiteral("备份中的数据有误，不能用于恢复：") +
                                    problems.join(QStringLiteral("；")),
                                QString());
    }
}

} // namespace

TDatabaseFileInfo InspectDatabaseFile(const QString& file, bool fullCheck,
                                      const TWorkLimit& limit) {
    TDatabaseFileInfo info;
    info.path = file;
    const QFileInfo fi(file);
    info.size = fi.size();
    info.made = AutomaticBackupTime(fi.fileName());
    if (!info.made.isValid())
        info.made = fi.lastModified();
    if (!fi.isFile()) {
        info.problem = QStringLiteral("文件不存在");
        return info;
    }
    const auto fail = [&](const TMaintenanceError& e) {
        info.problem = e.text();
        info.detail = e.detail();
    };
    if (limit.cancelled && limit.cancelled()) {
        info.problem = CancelledText();
        return info;
    }
    try {
        TCandidate candidate(file, limit, fullCheck ? kCheckBudget : kListBudget);
        sqlite3* db = candidate.db;
        const auto read = [&](auto&& body) {
            try {
                body();
            } catch (const TMaintenanceError&) {
                throw;
            } catch (const TAppError& e) {
                throw candidate.failure(e.text());
            }
        };
        // The first read tells a file that is not a database at all.
        read([&] { countOf(db, "select count(*) from sqlite_schema"); });
        if (fullCheck)
            read([&] {
                const QString problems = checkResult(db, "PRAGMA integrity_check");
                if (!problems.isEmpty())
                    throw TMaintenanceError(QStringLiteral("数据库文件已损坏"), problems);
            });
        requireSchema(candidate, fullCheck);
        // count(1) walks the rows, so the budget is counted; count(*) would not be.
        read([&] {
            info.items = countOf(db, "select count(1) from main.StockBase");
            info.projects = countOf(db, "select count(1) from main.ProjectInfo");
            info.storageIns = countOf(db, "select count(1) from main.StockStorage");
            info.exportOuts = countOf(db, "select count(1) from main.StockExport");
        });
        if (fullCheck)
            checkContents(candidate, limit, info);
    } catch (const TMaintenanceError& e) {
        fail(e);
    }
    return info;
}

namespace {

void execOn(sqlite3* db, const QString& sql) {
    Stmt s(db, sql.toUtf8().constData());
    while (s.step()) {
    }
}

// Copies the rows of one delivered table, column by column as the delivered schema names them.
// Whether the candidate has the table as a plain table with at least these columns.
bool hasOrdinaryTable(TCandidate& from, const QString& table, const std::vector<TColumn>& columns) {
    Stmt s(from.db, "select sql from sqlite_schema where type='table' and name=?1 collate nocase");
    const QByteArray n = table.toUtf8();
    sqlite3_bind_text(s.stmt, 1, n.constData(), -1, SQLITE_TRANSIENT);
    if (!s.step() || QString::fromStdString(s.text(0)).simplified().startsWith(
                         QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
        return false;
    const std::vector<TColumn> present = columnsOf(from.db, table);
    return std::all_of(columns.begin(), columns.end(), [&](const TColumn& wanted) {
        return std::any_of(present.begin(), present.end(), [&](const TColumn& c) {
            return c.name.compare(wanted.name, Qt::CaseInsensitive) == 0;
        });
    });
}

void copyRows(TCandidate& from, sqlite3* to, const QString& table,
              const std::vector<TColumn>& columns) {
    QStringList names, marks;
    for (const TColumn& c : columns) {
        names << quotedName(c.name);
        marks << QStringLiteral("?");
    }
    const QString list = names.join(QLatin1Char(','));
    Stmt read(from.db, (QStringLiteral("select ") + list + QStringLiteral(" from main.") +
                        quotedName(table))
                           .toUtf8()
                           .constData());
    Stmt write(to, (QStringLiteral("insert into main.") + quotedName(table) + QLatin1Char('(') +
                    list + QStringLiteral(") values(") + marks.join(QLatin1Char(',')) +
                    QLatin1Char(')'))
                       .toUtf8()
                       .constData());
    for (;;) {
        bool more = false;
        try {
            more = read.step();
        } catch (const TAppError& e) {
            throw from.failure(e.text());
        }
        if (!more)
            break;
        for (int c = 0; c < int(columns.size()); ++c)
            sqlite3_bind_value(write.stmt, c + 1, sqlite3_column_value(read.stmt, c));
        write.step();
        sqlite3_reset(write.stmt);
    }
}

} // namespace

namespace {

// The restore's writing, inside the caller's transaction on `to`: the working file's schema
// replaced by the delivered one around the candidate's rows. The test of a file runs the same
// steps into a scratch database, so it finds whatever the restore would trip over.
void copyCandidate(TCandidate& from, sqlite3* to, const TCopyOptions& options,
                   QStringList* leftOut) {
    const TDelivered& schema = delivered();
    {
        if (leftOut) {
            // What the candidate carries beyond the delivered schema stays behind.
            Stmt objects(from.db, "select type, name, sql from sqlite_schema where sql is not null "
                                  "and substr(name, 1, 7) <> 'sqlite_' order by rowid");
            while (objects.step()) {
                const TSchemaObject o{QString::fromStdString(objects.text(0)),
                                      QString::fromStdString(objects.text(1)),
                                      QString::fromStdString(objects.text(2))};
                const auto same = [&](const TSchemaObject& d) {
                    return d.type == o.type && d.name == o.name && d.sql == o.sql;
                };
                const bool ours = std::any_of(schema.objects.begin(), schema.objects.end(), same) ||
                                  std::any_of(schema.later.begin(), schema.later.end(), same);
                if (!ours)
                    *leftOut << o.type + QLatin1Char(' ') + o.name;
            }
        }
        // Everything of the working file's schema goes (whatever an earlier restore may have
        // carried in), then the delivered schema is made again around the copied rows.
        QStringList drops;
        {
            Stmt existing(to, "select type, name from sqlite_schema where sql is not null and "
                              "substr(name, 1, 7) <> 'sqlite_' and type in "
                              "('trigger','view','index','table') order by "
                              "case type when 'trigger' then 0 when 'view' then 1 "
                              "when 'index' then 2 else 3 end");
            while (existing.step())
                drops << QStringLiteral("drop %1 if exists main.%2")
                             .arg(QString::fromStdString(existing.text(0)),
                                  quotedName(QString::fromStdString(existing.text(1))));
        }
        for (const QString& drop : drops)
            execOn(to, drop);
        if (countOf(to, "select count(*) from sqlite_schema where name='sqlite_sequence'") > 0)
            execOn(to, QStringLiteral("delete from main.sqlite_sequence"));
        for (const TSchemaObject& o : schema.objects)
            if (o.type == QLatin1String("table")) {
                execOn(to, o.sql);
                copyRows(from, to, o.name, schema.tables.at(o.name));
                if (options.cancelled && options.cancelled())
                    throw TMaintenanceError(CancelledText(), QString());
            }
        if (schema.sequence) {
            Stmt counters(from.db, "select name, seq from main.sqlite_sequence");
            Stmt set(to, "insert or replace into main.sqlite_sequence(rowid, name, seq) "
                         "values((select rowid from main.sqlite_sequence where name=?1), ?1, ?2)");
            while (counters.step()) {
                const QString name = QString::fromStdString(counters.text(0));
                if (!schema.tables.count(name))
                    continue;
                const QByteArray n = name.toUtf8();
                sqlite3_bind_text(set.stmt, 1, n.constData(), -1, SQLITE_TRANSIENT);
                // Never below a number already used by a copied row.
                const qint64 used = countOf(
                    to, (QStringLiteral("select coalesce(max(rowid), 0) from main.") + quotedName(name))
                            .toUtf8()
                            .constData());
                sqlite3_bind_int64(set.stmt, 2, std::max(used, sqlite3_column_int64(counters.stmt, 1)));
                set.step();
                sqlite3_reset(set.stmt);
            }
        }
        for (const TSchemaObject& o : schema.objects)
            if (o.type != QLatin1String("table"))
                execOn(to, o.sql);
        // The later tables and indexes as a start would make them (this restore's safety copy
        // is already made), with the rows of the backup's own copies of them: a count in
        // progress, the transfer links and the import records come back with the movements.
        for (const QString& addition : TDbSession::SchemaAdditions())
            execOn(to, addition);
        for (const auto& [name, columns] : schema.laterTables)
            if (hasOrdinaryTable(from, name, columns))
                copyRows(from, to, name, columns);
    }
}

} // namespace

void RestoreInto(const QString& workingFile, const QString& candidate,
                 const TCopyOptions& options, QStringList* leftOut) {
    TCandidate from(candidate, TWorkLimit{kCheckBudget, options.cancelled}, kCheckBudget);
    requireSchema(from, true);
    TWorkingConnection live(workingFile, options);
    sqlite3* to = live.db;
    try {
        execOn(to, QStringLiteral("begin immediate"));
    } catch (const TAppError& e) {
        throw TMaintenanceError(live.wait.gaveUp ? live.wait.reason()
                                                 : failureText(sqlite3_extended_errcode(to)),
                                e.text());
    }
    try {
        copyCandidate(from, to, options, leftOut);
        // The test of the file let through balances that differ from their movements only
        // where a rebuild makes them right (the user was told): made right here, in the same
        // transaction.
        std::vector<TBalanceDifference> repairable;
        for (const TBalanceDifference& d : CheckBalances(to))
            if (d.repairable())
                repairable.push_back(d);
        if (!repairable.empty())
            ApplyRebuild(to, repairable);
        execOn(to, QStringLiteral("commit"));
    } catch (const TAppError& e) {
        sqlite3_exec(to, "rollback", nullptr, nullptr, nullptr);
        if (const auto* known = dynamic_cast<const TMaintenanceError*>(&e))
            throw *known;
        if (live.wait.gaveUp)
            throw TMaintenanceError(live.wait.reason(), e.text());
        throw engineFailure(to, e.text());
    }
}

} // namespace Maintenance
