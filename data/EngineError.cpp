/*
 * Sorts an engine failure into one class and turns that class into what the storekeeper reads.
 * Classify takes the SQLite branch whenever the failure carries a nonzero file code, and the
 * SQLSTATE branch otherwise. Retryable, Message and UserText are all built on that one answer.
 * UserText writes the engine's own words to the run log only when LogFile exists.
 * ConnectFailureReason uses AddLogOrKeep instead, and OpenServer converts only Connection-class
 * failures of openServer into a TAppError, rethrowing every other failure unchanged.
 */
#include "EngineError.h"

#include "uProgLog.h"

#include <sqlite3.h>

namespace EngineError {

namespace {

Kind classifyFile(int code) {
    // Extended result codes keep the primary code in their low byte, so SQLITE_CONSTRAINT_UNIQUE
    // masks to SQLITE_CONSTRAINT here. The full, unmasked code then decides between Duplicate and
    // Other.
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        return code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY
                   ? Kind::Duplicate
                   : Kind::Other;
    case SQLITE_FULL:
        return Kind::DiskFull;
    case SQLITE_READONLY:
        return Kind::ReadOnly;
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return Kind::Permission;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Locked;
    case SQLITE_INTERRUPT:
        return Kind::Timeout;
    case SQLITE_IOERR:
        // Of all the I/O errors, only the out-of-memory one counts as a resource shortage; every
        // other I/O error is a disk error.
        return code == SQLITE_IOERR_NOMEM ? Kind::OutOfResources : Kind::IoError;
    case SQLITE_NOMEM:
        return Kind::OutOfResources;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Kind::Corrupt;
    default:
        return Kind::Other;
    }
}

// The tests run in order: 53100 must come before the "53" prefix test, or a full disk would be
// reported as OutOfResources.
Kind classifyServer(const QString& state) {
    if (state == QLatin1String("40P01"))
        return Kind::Deadlock;
    if (state == QLatin1String("40001"))
        return Kind::Serialization;
    if (state == QLatin1String("23505"))
        return Kind::Duplicate;
    if (state == QLatin1String("57014"))
        return Kind::Timeout;
    if (state == QLatin1String("53100"))
        return Kind::DiskFull;
    if (state.startsWith(QLatin1String("53")))
        return Kind::OutOfResources;
    if (state == QLatin1String("42501"))
        return Kind::Permission;
    if (state == QLatin1String("25006"))
        return Kind::ReadOnly;
    if (state == QLatin1String("55P03"))
        return Kind::Locked;
    // A lost connection, and the server shutting down or an administrator ending the session.
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
        state == QLatin1String("57P02") || state == QLatin1String("57P03"))
        return Kind::Connection;
    if (state == QLatin1String("58030"))
        return Kind::IoError;
    if (state == QLatin1String("XX001") || state == QLatin1String("XX002"))
        return Kind::Corrupt;
    return Kind::Other;
}

} // namespace

Kind Classify(const TDbError& e) {
    // A nonzero file code wins even when a SQLSTATE is also set. fileError gives a file duplicate
    // "23505" as well, yet it is still classed from its SQLite code.
    if (e.fileCode() != 0)
        return classifyFile(e.fileCode());
    return classifyServer(e.sqlState());
}

bool Retryable(const TDbError& e) {
    const Kind kind = Classify(e);
    // Only these two classes are worth running the same transaction again; a Locked timeout or a
    // Duplicate is not retried.
    return kind == Kind::Deadlock || kind == Kind::Serialization;
}

QString Message(const TDbError& e) {
    // Taken once so that classes with two wordings pick the file's advice (disk, folder) or the
    // server's (administrator).
    const bool file = e.fileCode() != 0;
    switch (Classify(e)) {
    case Kind::Other:
        return QString();
    case Kind::Deadlock:
    case Kind::Serialization:
        return QStringLiteral("其他用户正在同时修改同一批数据，本次操作没有保存任何内容，请再试一次。");
    case Kind::Duplicate:
        return QStringLiteral("要保存的数据与已有的记录重复（可能是其他用户刚刚保存的），本次操作"
                              "没有保存任何内容，请刷新后再试。");
    case Kind::Timeout:
        return QStringLiteral("数据库操作超时或被取消，本次操作没有保存任何内容，请稍后再试；"
                              "一再出现时请联系管理员。");
    case Kind::DiskFull:
        return file ? QStringLiteral("磁盘空间不足，本次操作没有保存任何内容。请清理数据文件所在"
                                     "的磁盘后再试。")
                    : QStringLiteral("数据库服务器磁盘空间不足，本次操作没有保存任何内容。请联系"
                                     "管理员清理服务器磁盘后再试。");
    case Kind::OutOfResources:
        return QStringLiteral("数据库资源不足（内存或连接数），本次操作没有保存任何内容，请稍后再试；"
                              "一再出现时请联系管理员。");
    case Kind::Permission:
        return file ? QStringLiteral("没有写入数据文件或其所在文件夹的权限，本次操作没有保存任何"
                                     "内容。请检查文件夹的权限后再试。")
                    : QStringLiteral("当前用户没有执行此操作的权限，本次操作没有保存任何内容。"
                                     "请联系管理员授予权限。");
    case Kind::ReadOnly:
        return file ? QStringLiteral("数据文件只读，本次操作没有保存任何内容。请检查数据文件及其"
                                     "所在文件夹是否可写后再试。")
                    : QStringLiteral("数据库服务器只读（备用服务器或只读事务），本次操作没有保存"
                                     "任何内容。请连接主服务器后再试。");
    case Kind::Locked:
        return file ? QStringLiteral("数据库被其他程序占用，请稍后再试。本次操作没有保存任何内容。")
                    : QStringLiteral("其他用户正在修改同一批数据，等待超时，本次操作没有保存任何"
                                     "内容，请稍后再试。");
    case Kind::Connection:
        return QStringLiteral("与数据库服务器的连接已断开，本次操作没有保存任何内容；下次操作时"
                              "将重新连接。");
    case Kind::IoError:
        return QStringLiteral("读写数据库时磁盘出错，本次操作没有保存任何内容。请检查磁盘后再试；"
                              "一再出现时请联系管理员。");
    case Kind::Corrupt:
        return QStringLiteral("数据库已损坏，本次操作没有保存任何内容。请在数据维护中核对数据，"
                              "必要时从备份恢复。");
    }
    // Reached only by a Kind value outside the enumerators listed above.
    return QString();
}

QString UserText(const TDbError& e) {
    const QString message = Message(e);
    // A failure of no known class is neither reworded nor logged: the caller shows the engine's
    // text as it is.
    if (message.isEmpty())
        return e.text();
    // The SQLSTATE is prefixed only when present, e.g. "SQLSTATE 23505 " followed by the engine
    // text; a file failure that has no SQLSTATE logs the bare text.
    if (LogFile)
        LogFile->AddLog(3, QStringLiteral("TDMProject"),
                        QStringLiteral("数据库引擎：") +
                            (e.sqlState().isEmpty() ? QString()
                                                    : QStringLiteral("SQLSTATE ") + e.sqlState() +
                                                          QStringLiteral(" ")) +
                            e.text());
    return message;
}

QString ConnectFailureReason(const TDbError& e) {
    // Logged before any matching, through AddLogOrKeep, because a connection can fail before the
    // run log exists.
    AddLogOrKeep(3, QStringLiteral("TDMProject"), QStringLiteral("数据库服务器：") + e.text());
    // libpq's words are matched as it writes them; a translated library falls to the last line.
    const QString text = e.text();
    const auto has = [&](const char* words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    // Refused logins are tested first, then server rules, then certificates, then missing names;
    // the first match gives the reason.
    if (has("password authentication failed") || has("no password supplied") ||
        has("fe_sendauth"))
        return QStringLiteral("服务器拒绝了登录：密码不正确，或没有提供密码（在登录窗口输入，或写入 "
                              "~/.pgpass）。");
    if (has("pg_hba.conf"))
        return QStringLiteral("服务器不接受这台电脑以这个账户、这种方式连接（由服务器的 pg_hba.conf "
                              "决定），请联系管理员。");
    if (has("root certificate file"))
        return QStringLiteral("找不到验证服务器证书所需的 CA 证书文件（sslrootcert），请按说明书放好"
                              "服务器的 CA 证书后再试。");
    if (has("certificate verify failed") || has("does not match host name") ||
        has("server certificate for"))
        return QStringLiteral("服务器的证书没有通过验证（不是所给 CA 签发的，或与服务器地址不符），"
                              "为安全起见没有连接，请联系管理员。");
    // Both pieces must appear, as in 'database "x" does not exist'; the role test that follows is
    // built the same way.
    if (has("database \"") && has("does not exist"))
        return QStringLiteral("服务器上没有这个数据库，请检查连接设置中的数据库名（dbname）。");
    if (has("role \"") && has("does not exist"))
        return QStringLiteral("服务器上没有这个账户，请检查用户名。");
    return QStringLiteral("请检查服务器地址、端口、网络和密码，或联系管理员。");
}

void OpenServer(TConnection& db, const QString& connInfo) {
    try {
        db.openServer(connInfo);
    } catch (const TDbError& e) {
        // openServer marks a failed connect with 08001, which Classify reports as Connection. A
        // failure inside setUpSession keeps its own state and is rethrown untouched.
        if (Classify(e) != Kind::Connection)
            throw;
        throw TAppError(QStringLiteral("无法连接数据库服务器。") + ConnectFailureReason(e));
    }
}

} // namespace EngineError
