// A server's backup is the server's own: pg_dump reads one consistent snapshot while others
// go on working and writes the custom archive pg_restore reads back. The program only runs it
// safely: never waiting for a password, into a temporary name first, replacing nothing until
// pg_dump has succeeded.
#include "UDM_Maintenance.h"

#include "EngineError.h"
#include "SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace Maintenance {

namespace {

// How much of pg_dump's complaints a message carries; the rest is repetition.
constexpr int kMaxReasonChars = 600;
// Without a limit of its own an unreachable host keeps pg_dump waiting for minutes.
constexpr const char* kConnectSeconds = "15";

QString lastWords(const QByteArray& stderrBytes) {
    QString text = QString::fromLocal8Bit(stderrBytes).trimmed();
    if (text.size() > kMaxReasonChars)
        text = QStringLiteral("…") + text.right(kMaxReasonChars);
    return text;
}

// What is wrong before pg_dump may run; "" when nothing is.
QString refusal(const QString& connInfo, const QString& target) {
    const TConnInfoCheck check = CheckConnInfo(connInfo);
    if (!check.error.isEmpty())
        return QStringLiteral("连接串无法识别：") + check.error;
    if (check.hasPassword)
        return QStringLiteral("连接串中不能写密码，请把密码写在 ~/.pgpass 中");
    const QFileInfo existing(target);
    if (existing.isDir())
        return QStringLiteral("这是一个文件夹");
    // A dump written over a database file or a document would destroy it.
    if (existing.exists() && existing.size() > 0 && !IsServerBackupFile(target))
        return QStringLiteral("这个文件已经存在，且不是 pg_dump 的备份文件，不会被替换");
    try {
        TConnection db;
        db.openServer(connInfo);
        if (Dialect::HasNoTables(db))
            return QStringLiteral("服务器上的数据库中没有本程序的表");
    } catch (const TDbError& e) {
        return QStringLiteral("无法连接数据库服务器：") +
               (EngineError::Classify(e) == EngineError::Kind::Connection
                    ? EngineError::ConnectFailureReason(e)
                    : e.text());
    } catch (const TAppError& e) {
        return QStringLiteral("无法连接数据库服务器：") + e.text();
    }
    return QString();
}

// Runs pg_dump into temp; "" or why it did not succeed.
QString runPgDump(const QString& program, const QString& connInfo, const QString& temp,
                  const TDumpOptions& options) {
    QProcess dump;
    dump.setProgram(program);
    dump.setArguments({QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                       QStringLiteral("--file=") + temp, QStringLiteral("--dbname=") + connInfo});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("PGCONNECT_TIMEOUT")))
        env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QString::fromLatin1(kConnectSeconds));
    dump.setProcessEnvironment(env);
    dump.setStandardInputFile(QProcess::nullDevice());
    dump.setStandardOutputFile(QProcess::nullDevice());
    dump.start();
    if (!dump.waitForStarted())
        return QStringLiteral("无法启动 pg_dump：") + dump.errorString();
    while (!dump.waitForFinished(100)) {
        if (dump.state() == QProcess::NotRunning)
            break;
        if (options.cancelled && options.cancelled()) {
            dump.kill();
            dump.waitForFinished(-1);
            return CancelledText();
        }
    }
    const QString reason = lastWords(dump.readAllStandardError());
    if (dump.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("pg_dump 意外中止") +
               (reason.isEmpty() ? QString() : QStringLiteral("：") + reason);
    if (dump.exitCode() != 0)
        return QStringLiteral("pg_dump 没有完成备份（退出码 %1）").arg(dump.exitCode()) +
               (reason.isEmpty() ? QString() : QStringLiteral("：") + reason);
    if (!IsServerBackupFile(temp))
        return QStringLiteral("pg_dump 没有写出完整的备份文件");
    return QString();
}

} // namespace

QString ServerBackupName(const QDateTime& when) {
    return QStringLiteral("服务器备份-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           kServerBackupSuffix;
}

bool IsServerBackupFile(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

std::vector<TServerBackupInfo> ServerBackups(const QString& folder) {
    std::vector<TServerBackupInfo> found;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*") + kServerBackupSuffix}, QDir::Files, QDir::Time);
    for (const QFileInfo& f : files)
        found.push_back({f.absoluteFilePath(), f.lastModified(), f.size(),
                         IsServerBackupFile(f.absoluteFilePath())});
    return found;
}

QString DumpServerDatabase(const QString& connInfo, const QString& target,
                           const TDumpOptions& options) {
    const auto failed = [&](const QString& why) {
        return QStringLiteral("备份到“%1”失败：%2").arg(QDir::toNativeSeparators(target), why);
    };
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (program.isEmpty())
        return failed(QStringLiteral("找不到 PostgreSQL 的备份程序 pg_dump，"
                                     "请安装 postgresql-client 软件包"));
    if (const QString why = refusal(connInfo, target); !why.isEmpty())
        return failed(why);

    // Made here, owner-only, so an unwritable folder is named before pg_dump runs; pg_dump
    // then writes into it, and only a complete archive is renamed over the target.
    QTemporaryFile made(QFileInfo(target).absoluteFilePath() + QStringLiteral(".XXXXXX.tmp"));
    if (!made.open())
        return failed(QStringLiteral("无法在文件夹“%1”中写入：%2")
                          .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()),
                               made.errorString()));
    made.close(); // removed again when this ends, unless renamed
    const QString temp = made.fileName();
    QString error = runPgDump(program, connInfo, temp, options);
    if (error.isEmpty())
        error = FlushAndReplace(temp, target);
    if (error.isEmpty())
        made.setAutoRemove(false);
    return error.isEmpty() ? QString() : failed(error);
}

} // namespace Maintenance
