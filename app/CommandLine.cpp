#include "CommandLine.h"

#include "EngineError.h"

#include "SqlDialect.h"
#include "SqlQuery.h"
#include "UDM_Maintenance.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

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
        code = writeDifferences(Maintenance::CheckBalances(db));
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
    try {
        const qint64 rows = Maintenance::CopyFileToServer(command.dbFile, command.server);
        writeLine(stdout, QStringLiteral("已复制到服务器：%1 行").arg(rows));
    } catch (const TAppError& e) {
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
        const QString error = Maintenance::CopyDatabaseFile(command.dbFile, command.backupFile);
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
            code = std::max(code, writeDifferences(Maintenance::CheckBalances(db)));
        } catch (const TAppError& e) {
            writeLine(stderr, QStringLiteral("无法读取数据库文件：") + e.text());
            code = BatchUnreadable;
        }
        sqlite3_close_v2(db);
    }
    return code;
}
