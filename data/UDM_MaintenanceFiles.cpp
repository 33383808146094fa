#include "UDM_Maintenance.h"

#include "MaintenanceStmt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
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
#include <unistd.h>
#endif

namespace Maintenance {

using namespace detail;

// ---- copies -------------------------------------------------------------------------------

sqlite3* OpenReadOnly(const QString& file) {
    if (!QFileInfo(file).isFile())
        throw TDbError(QStringLiteral("文件不存在"), file);
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? engineMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw TDbError(msg, file);
    }
    // A program writing at the same moment gets its turn; the copy then waits briefly.
    sqlite3_busy_timeout(db, 5000);
    return db;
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
        const QString msg = engineMessage(dest);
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
        return engineMessage(dest);
    int rc;
    do {
        rc = sqlite3_backup_step(backup, options.pagesPerStep);
        if (rc == SQLITE_OK && options.afterStep)
            options.afterStep();
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return QString::fromUtf8(sqlite3_errstr(rc)) + QStringLiteral("：") + engineMessage(dest);
    try {
        const QString problems = checkResult(dest, "PRAGMA quick_check");
        if (!problems.isEmpty())
            return QStringLiteral("副本检查未通过：") + problems;
    } catch (const TAppError& e) {
        return e.text();
    }
    return QString();
}

// A power failure after the rename must not find a backup name over half-written pages.
QString flushToDisk(const QString& file) {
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

} // namespace

QString CopyDatabase(sqlite3* source, const QString& target, const TCopyOptions& options) {
    const QString temp = target + QStringLiteral(".tmp");
    QFile::remove(temp);
    QString error = copyInto(source, temp, options);
    if (error.isEmpty())
        error = flushToDisk(temp);
    if (error.isEmpty()) {
        std::error_code ec;
        // Replaces an older file of that name in one step.
        std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                                std::filesystem::path(target.toStdU16String()), ec);
        if (ec)
            error = QString::fromLocal8Bit(ec.message().c_str());
    }
    if (!error.isEmpty()) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        return QStringLiteral("备份到“%1”失败：%2").arg(QDir::toNativeSeparators(target), error);
    }
    return QString();
}

QString CopyDatabaseFile(const QString& sourceFile, const QString& target,
                         const TCopyOptions& options) {
    sqlite3* source = nullptr;
    try {
        source = OpenReadOnly(sourceFile);
    } catch (const TAppError& e) {
        return QStringLiteral("无法打开数据库文件：") + e.text();
    }
    Closer close{source};
    return CopyDatabase(source, target, options);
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
    const QString today = now.date().toString(QStringLiteral("yyyyMMdd"));
    for (const QString& path : AutomaticBackups(folder))
        if (QFileInfo(path).fileName().mid(5, 8) == today)
            return result;
    // Copies of an earlier run that was killed half-way.
    const QFileInfoList stale =
        QDir(folder).entryInfoList({QStringLiteral("XMDB-*.db.tmp")}, QDir::Files);
    for (const QFileInfo& file : stale)
        if (file.lastModified().secsTo(now) > 600)
            QFile::remove(file.filePath());

    sqlite3* source = nullptr;
    try {
        source = OpenReadOnly(dbFile);
    } catch (const TAppError& e) {
        result.error = QStringLiteral("无法打开数据库文件：") + e.text();
        return result;
    }
    Closer close{source};
    // A start from another folder opens (and so creates) an empty XMDB.db there: it must
    // neither count as the day's backup nor push a real one out of the fourteen.
    try {
        RequireProgramSchema(source);
    } catch (const TAppError& e) {
        result.error = QStringLiteral("不是本程序的数据库文件：") + e.text();
        return result;
    }
    result.error = BackupIntoFolder(source, folder, now, &result.file, options);
    if (!result.error.isEmpty())
        return result;
    result.made = true;
    const QStringList all = AutomaticBackups(folder);
    for (int i = kKeepBackups; i < all.size(); ++i)
        QFile::remove(all[i]);
    return result;
}

// ---- files offered for a restore --------------------------------------------------------------

void RequireProgramSchema(sqlite3* db) {
    static const std::map<QString, QStringList> tables = {
        {QStringLiteral("StockBase"), {"SBXH", "SBMC", "SBGG", "SBDW", "SBBZ"}},
        {QStringLiteral("ProjectInfo"),
         {"PIHTBH", "PIXMMC", "PIQYDW", "PIYZF", "PIQDRQ", "PIHTFZR", "PIZBQ", "PIXMCY",
          "PISGRQ", "PIWGRQ", "PIYSRQ", "PIBZ"}},
        {QStringLiteral("StockStorage"), {"SSXH", "SSJCKXH", "SSRKSL", "SSRKRQ", "SSHTBH", "SSBZ"}},
        {QStringLiteral("StockExport"), {"SEXH", "SEJCKXH", "SECKSL", "SECKRQ", "SEHTBH", "SEBZ"}},
        {QStringLiteral("StockList"), {"SLXH", "SLJCKXH", "SLKCL", "SLZRKL", "SLZCKL", "SLHTBH"}},
        {QStringLiteral("Login"), {"LGXH", "LGDLYH", "LGDLMM"}},
        {QStringLiteral("ProjectNow"), {"id", "CurrentHTBH"}},
        {QStringLiteral("V_StockList"), {}},
        {QStringLiteral("V_StockStorage"), {}},
        {QStringLiteral("V_StockExport"), {}},
    };
    for (const auto& [name, columns] : tables) {
        const bool view = name.startsWith(QLatin1String("V_"));
        Stmt s(db, "select count(*) from sqlite_schema where type=?1 and name=?2 collate nocase");
        sqlite3_bind_text(s.stmt, 1, view ? "view" : "table", -1, SQLITE_STATIC);
        const QByteArray n = name.toUtf8();
        sqlite3_bind_text(s.stmt, 2, n.constData(), -1, SQLITE_TRANSIENT);
        if (!s.step() || sqlite3_column_int(s.stmt, 0) == 0)
            throw TAppError((view ? QStringLiteral("缺少视图 ") : QStringLiteral("缺少表 ")) +
                            name);
        if (view) {
            // A view over a column that is gone fails when it is read.
            countOf(db, ("select count(*) from (select * from " + n + " limit 1)").constData());
            continue;
        }
        QSet<QString> present;
        Stmt info(db, ("select name from pragma_table_info('" + n + "')").constData());
        while (info.step())
            present.insert(QString::fromStdString(info.text(0)).toUpper());
        for (const QString& column : columns)
            if (!present.contains(column.toUpper()))
                throw TAppError(QStringLiteral("表 %1 缺少字段 %2").arg(name, column));
    }
}

TDatabaseFileInfo InspectDatabaseFile(const QString& file, bool fullCheck) {
    TDatabaseFileInfo info;
    info.path = file;
    const QFileInfo fi(file);
    info.size = fi.size();
    info.made = AutomaticBackupTime(fi.fileName());
    if (!info.made.isValid())
        info.made = fi.lastModified();
    sqlite3* db = nullptr;
    try {
        db = OpenReadOnly(file);
    } catch (const TAppError& e) {
        info.problem = QStringLiteral("无法打开文件：") + e.text();
        return info;
    }
    Closer close{db};
    try {
        // The first read tells a file that is not a database at all.
        countOf(db, "select count(*) from sqlite_schema");
    } catch (const TAppError& e) {
        info.problem = QStringLiteral("不是有效的数据库文件：") + e.text();
        return info;
    }
    try {
        if (fullCheck) {
            const QString problems = checkResult(db, "PRAGMA integrity_check");
            if (!problems.isEmpty()) {
                info.problem = QStringLiteral("数据库文件已损坏：") + problems;
                return info;
            }
        }
    } catch (const TAppError& e) {
        info.problem = QStringLiteral("数据库文件已损坏：") + e.text();
        return info;
    }
    try {
        RequireProgramSchema(db);
    } catch (const TAppError& e) {
        info.problem = QStringLiteral("不是本程序的数据库：") + e.text();
        return info;
    }
    try {
        info.items = countOf(db, "select count(*) from StockBase");
        info.projects = countOf(db, "select count(*) from ProjectInfo");
        info.storageIns = countOf(db, "select count(*) from StockStorage");
        info.exportOuts = countOf(db, "select count(*) from StockExport");
    } catch (const TAppError& e) {
        info.problem = QStringLiteral("数据库文件已损坏：") + e.text();
    }
    return info;
}

void RestoreInto(sqlite3* live, const QString& candidate) {
    sqlite3* source = OpenReadOnly(candidate);
    Closer close{source};
    sqlite3_backup* backup = sqlite3_backup_init(live, "main", source, "main");
    if (!backup)
        throw TDbError(engineMessage(live), candidate);
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw TDbError(QString::fromUtf8(sqlite3_errstr(rc)) + QStringLiteral("：") +
                           engineMessage(live),
                       candidate);
}

} // namespace Maintenance
