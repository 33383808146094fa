#include "CommandLine.h"

#include "EngineError.h"

#include "SqlDialect.h"
#include "SqlQuery.h"
#include "UDM_Maintenance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace {

void writeLine(FILE* stream, const QString& line) {
    // A script's output lands in mails and logs: never a password in it.
    const QByteArray bytes = (PasswordHash::MaskPasswords(line) + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

const QString kUsage = QStringLiteral(
    "用法：Tallyvane [--db 数据库文件 | --server 连接串] [--backup 备份文件] [--check]\n"
    "      Tallyvane --db 数据库文件 --server 连接串 --copy-to-server\n"
    "  --db 文件      使用这个数据库文件（必须已经存在），默认为当前文件夹中的 XMDB.db\n"
    "                （安装的程序：用户数据文件夹 ~/.local/share/Tallyvane 中的 XMDB.db）\n"
    "  --server 连接串  网络版：使用 PostgreSQL 服务器上的数据库，例如\n"
    "                \"host=服务器 port=5432 dbname=tallyvane user=用户名\"；\n"
    "                密码由 ~/.pgpass 或 PGPASSWORD 提供，不要写在连接串中\n"
    "  --backup 文件  把数据库备份到这个文件后退出（网络版：用 pg_dump 写出 .dump 备份，\n"
    "                用 pg_restore 恢复）\n"
    "  --check        核对库存后退出：0 一致，1 有差异，2 无法读取\n"
    "  --copy-to-server  把检查无误的数据库文件复制到服务器上一个空的数据库中（一个事务）\n"
    "不带 --backup 或 --check 时启动桌面程序。");

// The options QApplication takes for itself, with one dash or two; those in the first list
// carry a value (also written as -option=value).
const QStringList kQtOptionsWithValue = {
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
    QStringLiteral("qwindowtitle"), QStringLiteral("title"), QStringLiteral("qwindowicon"),
    QStringLiteral("icon"), QStringLiteral("display"), QStringLiteral("name"),
    QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("session"),
    QStringLiteral("qmljsdebugger"), QStringLiteral("visual"), QStringLiteral("ncols"),
    QStringLiteral("cmap"), QStringLiteral("im"), QStringLiteral("inputstyle"),
    QStringLiteral("dialogs"), QStringLiteral("fontengine"), QStringLiteral("darkmode")};
const QStringList kQtFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                              QStringLiteral("testability"), QStringLiteral("nograb"),
                              QStringLiteral("dograb"), QStringLiteral("sync")};

// 0: not Qt's; 1: a Qt option complete in itself; 2: a Qt option followed by its value.
int qtOption(const QString& arg) {
    if (!arg.startsWith(QLatin1Char('-')))
        return 0;
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const int equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0)
        return kQtOptionsWithValue.contains(name.left(equals)) ? 1 : 0;
    if (kQtFlags.contains(name))
        return 1;
    return kQtOptionsWithValue.contains(name) ? 2 : 0;
}

// Long work's progress on one line of the terminal, rewritten in place a few times a second;
// nothing at all when stderr is a file or a pipe, so scripts and their logs see only results.
class TerminalProgress {
public:
    TerminalProgress() : m_on(isatty(fileno(stderr)) == 1) { m_clock.start(); }
    ~TerminalProgress() { end(); }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    Maintenance::TRowProgress rows() {
        if (!m_on)
            return {};
        return [this](const QString& table, qint64 done, qint64 total) {
            show(QStringLiteral("%1：%2 / %3 行").arg(table).arg(done).arg(total), done, total);
        };
    }
    // The backup copies pages, so many after each step: the whole is the file's page count.
    std::function<void()> pages(const QString& file, int pagesPerStep) {
        if (!m_on)
            return {};
        const qint64 total = std::max<qint64>(1, QFileInfo(file).size() / pageSize(file));
        const QString name = QFileInfo(file).fileName();
        const auto showPages = [this, name, total](qint64 done) {
            show(QStringLiteral("备份 %1：%2 / %3 页").arg(name).arg(done).arg(total), done, total);
        };
        // The last step ends the copy without a call: complete() shows it.
        m_complete = [showPages, total] { showPages(total); };
        return [showPages, total, pagesPerStep, steps = qint64(0)]() mutable {
            showPages(std::min(total, ++steps * pagesPerStep));
        };
    }
    // The work succeeded: its last figure.
    void complete() {
        if (m_complete)
            m_complete();
    }
    // Ends the line, before a result is written.
    void end() {
        if (m_shown)
            std::fputs("\n", stderr);
        m_shown = false;
    }

private:
    void show(const QString& what, qint64 done, qint64 total) {
        const bool last = done >= total;
        if (m_shown && !last && m_clock.elapsed() - m_lastAt < 200)
            return;
        m_lastAt = m_clock.elapsed();
        const int percent = total > 0 ? int(std::min<qint64>(100, done * 100 / total)) : 100;
        // \r back to the line's start, ESC[K clears what a longer line left.
        const QByteArray line =
            (QStringLiteral("\r%1（%2%）\x1b[K").arg(what).arg(percent)).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        m_shown = true;
    }
    // The page size the file's header gives (bytes 16-17, big-endian; 1 means 65536).
    static qint64 pageSize(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return 4096;
        const QByteArray header = f.read(18);
        if (header.size() < 18)
            return 4096;
        const int size = (uchar(header[16]) << 8) | uchar(header[17]);
        return size == 1 ? 65536 : size >= 512 ? size : 4096;
    }

    bool m_on;
    bool m_shown = false;
    std::function<void()> m_complete;
    QElapsedTimer m_clock;
    qint64 m_lastAt = 0;
};

// One line per difference on stdout; the exit code the check gives.
int writeDifferences(const std::vector<Maintenance::TBalanceDifference>& differences) {
    for (const auto& d : differences)
        writeLine(stdout, Maintenance::DifferenceLine(d));
    return differences.empty() ? BatchClean : BatchDifferences;
}

// The batch work on a server's database. Its backup is the server's own pg_dump archive: one
// consistent snapshot while others work, read back by pg_restore; the check is the file's.
int runOnServer(const TCommandLine& command) {
    if (command.backup) {
        const QString error = Maintenance::DumpServerDatabase(command.server, command.backupFile);
        if (!error.isEmpty()) {
            writeLine(stderr, error);
            return BatchUnreadable;
        }
        writeLine(stdout, QStringLiteral("已备份到 %1").arg(QDir::toNativeSeparators(command.backupFile)));
        if (!command.check)
            return BatchClean;
    }
    int code = BatchClean;
    try {
        TConnection db;
        EngineError::OpenServer(db, command.server);
        if (Dialect::HasNoTables(db))
            throw TAppError(QStringLiteral("服务器上的数据库中没有本程序的表"));
        TerminalProgress progress;
        const auto differences = Maintenance::CheckBalances(db, false, progress.rows());
        progress.end();
        code = writeDifferences(differences);
    } catch (const TAppError& e) {
        writeLine(stderr, QStringLiteral("无法读取服务器上的数据库：") + e.text());
        code = BatchUnreadable;
    }
    return code;
}

int copyToServer(const TCommandLine& command) {
    if (command.backup) {
        // A backup of a database that is to be filled only now would hold nothing.
        writeLine(stderr, QStringLiteral("--copy-to-server 不能与 --backup 同时使用"));
        return BatchUnreadable;
    }
    if (!QFileInfo(command.dbFile).isFile()) {
        writeLine(stderr, QStringLiteral("数据库文件“%1”不存在")
                              .arg(QDir::toNativeSeparators(command.dbFile)));
        return BatchUnreadable;
    }
    TerminalProgress progress;
    try {
        const qint64 rows = Maintenance::CopyFileToServer(command.dbFile, command.server, progress.rows());
        progress.end();
        writeLine(stdout, QStringLiteral("已复制到服务器：%1 行").arg(rows));
    } catch (const TAppError& e) {
        progress.end();
        writeLine(stderr, QStringLiteral("没有复制到服务器：") + e.text());
        return BatchUnreadable;
    }
    return command.check ? runOnServer(command) : BatchClean;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine command;
    const auto refuse = [&](const QString& text) {
        if (command.error.isEmpty())
            command.error = text;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool takesValue = arg == QLatin1String("--backup") || arg == QLatin1String("--db") ||
                                arg == QLatin1String("--server");
        // A connection string never starts with "--": "--server --check" lacks its value
        // (taking "--check" for it would open the windows instead of checking).
        const bool valueMissing =
            i + 1 >= arguments.size() ||
            (arg == QLatin1String("--server") && arguments[i + 1].startsWith(QLatin1String("--")));
        if (takesValue && valueMissing) {
            // Still a run from the shell: it must say so and end, never open the windows.
            refuse(arg == QLatin1String("--server") ? QStringLiteral("--server 缺少连接串")
                                                    : QStringLiteral("%1 缺少文件名").arg(arg));
            command.backup = command.backup || arg == QLatin1String("--backup");
            continue;
        }
        if (arg == QLatin1String("--backup")) {
            command.backup = true;
            command.backupFile = arguments[++i];
        } else if (arg == QLatin1String("--db")) {
            command.dbFile = arguments[++i];
            command.dbGiven = true;
        } else if (arg == QLatin1String("--server")) {
            command.server = arguments[++i].trimmed();
            // An empty string would quietly mean the file (libpq's defaults at the least).
            if (command.server.isEmpty())
                refuse(QStringLiteral("--server 缺少连接串"));
            // A command line is visible to every user of the machine (ps, /proc) and stays in
            // shell histories: refused as the 连接设置 dialog refuses it.
            else if (CheckConnInfo(command.server).hasPassword)
                refuse(QStringLiteral("--server 的连接串中不能包含密码；密码请写在 ~/.pgpass 中"
                                      "（或由 PGPASSWORD 提供）"));
        } else if (arg == QLatin1String("--check")) {
            command.check = true;
        } else if (arg == QLatin1String("--copy-to-server")) {
            command.copyToServer = true;
        } else if (const int qt = qtOption(arg)) {
            i += qt - 1; // left to the application object, with its value
        } else {
            // A mistyped option or a stray word would otherwise open the login and wait
            // there for ever in a script.
            refuse(QStringLiteral("未知的参数 %1").arg(arg));
        }
    }
    if (command.copyToServer && !(command.dbGiven && command.serverGiven()))
        refuse(QStringLiteral("--copy-to-server 需要 --db 数据库文件 和 --server 连接串"));
    if (command.dbGiven && command.serverGiven() && !command.copyToServer)
        refuse(QStringLiteral("--db 与 --server 不能同时使用"));
    return command;
}

bool IsBatchRun(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TCommandLine command = ParseCommandLine(arguments);
    return command.batch() || !command.error.isEmpty();
}

void WriteUsage(const QString& error) {
    writeLine(stderr, error);
    writeLine(stderr, kUsage);
}

int RunBatch(const TCommandLine& command) {
    if (!command.error.isEmpty()) {
        WriteUsage(command.error);
        return BatchUnreadable;
    }
    if (command.copyToServer)
        return copyToServer(command);
    if (command.serverGiven())
        return runOnServer(command);
    if (!QFileInfo(command.dbFile).isFile()) {
        // Named, and never created: a mistyped path must not leave an empty file behind.
        writeLine(stderr, QStringLiteral("数据库文件“%1”不存在")
                              .arg(QDir::toNativeSeparators(command.dbFile)));
        return BatchUnreadable;
    }
    int code = BatchClean;
    if (command.backup) {
        // By identity: a link or another spelling of the working file is still that file.
        if (Maintenance::SameFile(command.backupFile, command.dbFile)) {
            writeLine(stderr, QStringLiteral("不能备份到正在使用的数据库文件本身"));
            return BatchUnreadable;
        }
        // An empty file (0 bytes) or another program's database has none of our tables: a
        // copy of it is no backup, and a script must not take it for one.
        sqlite3* db = nullptr;
        try {
            db = Maintenance::OpenWorkingFile(command.dbFile);
            Maintenance::RequireProgramSchema(db);
        } catch (const TAppError& e) {
            sqlite3_close_v2(db);
            writeLine(stderr, QStringLiteral("“%1”不是本程序的数据库文件，没有备份：%2")
                                  .arg(QDir::toNativeSeparators(command.dbFile), e.text()));
            return BatchUnreadable;
        }
        sqlite3_close_v2(db);
        TerminalProgress progress;
        Maintenance::TCopyOptions options;
        options.afterStep = progress.pages(command.dbFile, options.pagesPerStep);
        const QString error = Maintenance::CopyDatabaseFile(command.dbFile, command.backupFile, options);
        if (error.isEmpty())
            progress.complete();
        progress.end();
        if (!error.isEmpty()) {
            writeLine(stderr, error);
            return BatchUnreadable;
        }
        writeLine(stdout, QStringLiteral("已备份到 %1").arg(QDir::toNativeSeparators(command.backupFile)));
    }
    if (command.check) {
        sqlite3* db = nullptr;
        try {
            db = Maintenance::OpenWorkingFile(command.dbFile);
            Maintenance::RequireProgramSchema(db);
            TerminalProgress progress;
            const auto differences = Maintenance::CheckBalances(db, false, progress.rows());
            progress.end();
            code = std::max(code, writeDifferences(differences));
        } catch (const TAppError& e) {
            writeLine(stderr, QStringLiteral("无法读取数据库文件：") + e.text());
            code = BatchUnreadable;
        }
        sqlite3_close_v2(db);
    }
    return code;
}
