#include "UDM_Maintenance.h"

#include "SqlQuery.h"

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

namespace {

QString engineMessage(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

struct Stmt {
    Stmt(sqlite3* db, const char* sql) : db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw TDbError(engineMessage(db), QString::fromUtf8(sql));
    }
    ~Stmt() { sqlite3_finalize(stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // true for a row, false at the end; throws on failure.
    bool step() {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw TDbError(engineMessage(db), QString::fromUtf8(sqlite3_sql(stmt)));
        return false;
    }
    std::string text(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return p ? std::string(p, size_t(sqlite3_column_bytes(stmt, column))) : std::string();
    }
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
};

struct Closer {
    sqlite3* db;
    ~Closer() { sqlite3_close_v2(db); }
};

qint64 countOf(sqlite3* db, const char* sql) {
    Stmt s(db, sql);
    return s.step() ? sqlite3_column_int64(s.stmt, 0) : 0;
}

// Balances are compared as the program writes them: sums of decimal texts in doubles, so
// only a difference beyond rounding noise counts.
bool differs(double stored, double computed) {
    return std::fabs(stored - computed) > 1e-6 * std::max(1.0, std::fabs(computed));
}

// The general form the movement operations write balances in (15 significant digits).
double generalForm(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value,
                                       std::chars_format::general, 15);
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

struct Key {
    int project;
    qint64 item;
    bool operator==(const Key& o) const { return project == o.project && item == o.item; }
};
struct KeyHash {
    size_t operator()(const Key& k) const {
        return std::hash<qint64>()(k.item * 1000003 + k.project);
    }
};
struct Totals {
    double in = 0, out = 0;
    bool moved = false;
    bool hasRow = false;
    double storedStock = 0, storedIn = 0, storedOut = 0;
};

// Contract numbers as small integers: the movement tables repeat a few numbers many times.
class ProjectIndex {
public:
    int of(const std::string& number) {
        if (number == m_lastName && m_last >= 0)
            return m_last;
        auto [it, added] = m_index.try_emplace(number, int(m_names.size()));
        if (added)
            m_names.push_back(number);
        m_lastName = number;
        m_last = it->second;
        return m_last;
    }
    const std::string& name(int index) const { return m_names[size_t(index)]; }

private:
    std::unordered_map<std::string, int> m_index;
    std::vector<std::string> m_names;
    std::string m_lastName;
    int m_last = -1;
};

void sumMovements(sqlite3* db, const char* sql, bool storageIn, ProjectIndex& projects,
                  std::unordered_map<Key, Totals, KeyHash>& totals) {
    Stmt s(db, sql);
    while (s.step()) {
        const int project = projects.of(s.text(0));
        Totals& t = totals[Key{project, sqlite3_column_int64(s.stmt, 1)}];
        (storageIn ? t.in : t.out) += sqlite3_column_double(s.stmt, 2);
        t.moved = true;
    }
}

} // namespace

QString KindText(DifferenceKind kind) {
    switch (kind) {
    case DifferenceKind::Mismatch:
        return QStringLiteral("库存数不符");
    case DifferenceKind::MissingRow:
        return QStringLiteral("缺少库存记录");
    case DifferenceKind::NoMovements:
        return QStringLiteral("无出入库记录");
    case DifferenceKind::ItemDeleted:
        return QStringLiteral("物品已删除");
    case DifferenceKind::ProjectDeleted:
        return QStringLiteral("项目已删除");
    }
    return QString();
}

std::vector<TBalanceDifference> CheckBalances(sqlite3* db) {
    ProjectIndex projects;
    std::unordered_map<Key, Totals, KeyHash> totals;
    totals.reserve(1 << 16);
    sumMovements(db, "select SSHTBH, SSJCKXH, SSRKSL from StockStorage", true, projects, totals);
    sumMovements(db, "select SEHTBH, SEJCKXH, SECKSL from StockExport", false, projects, totals);
    {
        Stmt s(db, "select SLHTBH, SLJCKXH, SLKCL, SLZRKL, SLZCKL from StockList");
        while (s.step()) {
            Totals& t = totals[Key{projects.of(s.text(0)), sqlite3_column_int64(s.stmt, 1)}];
            t.hasRow = true;
            t.storedStock = sqlite3_column_double(s.stmt, 2);
            t.storedIn = sqlite3_column_double(s.stmt, 3);
            t.storedOut = sqlite3_column_double(s.stmt, 4);
        }
    }
    std::unordered_set<qint64> items;
    {
        Stmt s(db, "select SBXH from StockBase");
        while (s.step())
            items.insert(sqlite3_column_int64(s.stmt, 0));
    }
    std::unordered_set<std::string> knownProjects;
    {
        Stmt s(db, "select PIHTBH from ProjectInfo");
        while (s.step())
            knownProjects.insert(s.text(0));
    }

    std::vector<TBalanceDifference> out;
    for (const auto& [key, t] : totals) {
        const bool projectGone = !knownProjects.count(projects.name(key.project));
        const bool itemGone = !items.count(key.item);
        const bool valuesDiffer = !t.hasRow || differs(t.storedStock, t.in - t.out) ||
                                  differs(t.storedIn, t.in) || differs(t.storedOut, t.out);
        // A row whose totals went back to 0 without movements is as the operations leave it.
        if (!projectGone && !itemGone && !valuesDiffer)
            continue;
        TBalanceDifference d;
        if (projectGone)
            d.kind = DifferenceKind::ProjectDeleted;
        else if (itemGone)
            d.kind = DifferenceKind::ItemDeleted;
        else if (!t.hasRow)
            d.kind = DifferenceKind::MissingRow;
        else if (!t.moved)
            d.kind = DifferenceKind::NoMovements;
        else
            d.kind = DifferenceKind::Mismatch;
        // Rounded as the movement operations write them, without the sums' binary noise.
        d.in = generalForm(t.in);
        d.out = generalForm(t.out);
        d.stock = generalForm(t.in - t.out);
        d.hasRow = t.hasRow;
        d.storedStock = t.storedStock;
        d.storedIn = t.storedIn;
        d.storedOut = t.storedOut;
        d.projectNo = QString::fromStdString(projects.name(key.project));
        d.itemNo = key.item;
        out.push_back(d);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.projectNo != b.projectNo ? a.projectNo < b.projectNo : a.itemNo < b.itemNo;
    });
    return out;
}

void ApplyRebuild(sqlite3* db, const std::vector<TBalanceDifference>& differences) {
    Stmt update(db, "update StockList set SLKCL=?1, SLZRKL=?2, SLZCKL=?3 "
                    "where SLJCKXH=?4 and SLHTBH=?5");
    Stmt insert(db, "insert into StockList(SLKCL, SLZRKL, SLZCKL, SLJCKXH, SLHTBH) "
                    "values(?1, ?2, ?3, ?4, ?5)");
    for (const auto& d : differences) {
        if (!d.repairable())
            continue;
        Stmt& s = d.hasRow ? update : insert;
        sqlite3_reset(s.stmt);
        sqlite3_bind_double(s.stmt, 1, d.stock);
        sqlite3_bind_double(s.stmt, 2, d.in);
        sqlite3_bind_double(s.stmt, 3, d.out);
        sqlite3_bind_int64(s.stmt, 4, d.itemNo);
        const QByteArray project = d.projectNo.toUtf8();
        sqlite3_bind_text(s.stmt, 5, project.constData(), int(project.size()), SQLITE_TRANSIENT);
        s.step();
    }
}

void ListDifferences(sqlite3* db, const std::vector<TBalanceDifference>& differences) {
    for (const char* sql :
         {"drop table if exists temp.KCHD",
          "create temp table KCHD(HDXH INTEGER PRIMARY KEY, HDLB TEXT, SLHTBH TEXT, "
          "SLJCKXH INTEGER, SLKCL REAL, SLZRKL REAL, SLZCKL REAL, JSKCL REAL, JSZRKL REAL, "
          "JSZCKL REAL)"}) {
        Stmt s(db, sql);
        s.step();
    }
    Stmt insert(db, "insert into temp.KCHD(HDLB, SLHTBH, SLJCKXH, SLKCL, SLZRKL, SLZCKL, "
                    "JSKCL, JSZRKL, JSZCKL) values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (const auto& d : differences) {
        sqlite3_reset(insert.stmt);
        const QByteArray kind = KindText(d.kind).toUtf8();
        const QByteArray project = d.projectNo.toUtf8();
        sqlite3_bind_text(insert.stmt, 1, kind.constData(), int(kind.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.stmt, 2, project.constData(), int(project.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert.stmt, 3, d.itemNo);
        const double stored[] = {d.storedStock, d.storedIn, d.storedOut};
        const double computed[] = {d.stock, d.in, d.out};
        for (int i = 0; i < 3; ++i) {
            if (d.hasRow)
                sqlite3_bind_double(insert.stmt, 4 + i, stored[i]);
            else
                sqlite3_bind_null(insert.stmt, 4 + i);
            sqlite3_bind_double(insert.stmt, 7 + i, computed[i]);
        }
        insert.step();
    }
}

QString DifferenceLine(const TBalanceDifference& d) {
    const auto number = [](double v) { return QString::number(v, 'g', 15); };
    QStringList fields{d.projectNo, QString::number(d.itemNo)};
    if (d.hasRow)
        fields << number(d.storedIn) << number(d.storedOut) << number(d.storedStock);
    else
        fields << QString() << QString() << QString();
    fields << number(d.in) << number(d.out) << number(d.stock);
    return fields.join(QLatin1Char('\t'));
}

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
