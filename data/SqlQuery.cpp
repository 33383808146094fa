/*
 * Runs SQL on either a SQLite file or a PostgreSQL server behind one interface. Each TConnection
 * method branches on whether a server handle is held. TQuery reads a result into a TCellStore,
 * either whole or, for a long list, as a counted window filled chunk by chunk on demand.
 * TStatement prepares at once on a file; on a server it rewrites the parameters and runs on its
 * first step. ensureServer, throwServerError and exec share m_wasInTransaction and
 * m_brokenTransaction. A connection lost inside a transaction blocks every later statement until a
 * rollback, and only then is the connection reset. Queries register with their connection, so the
 * connection can close them or detach them when it goes.
 */
#include "SqlQuery.h"

#include "SqlDialect.h"

#include <algorithm>
#include <limits>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string>

namespace {

// What the user reads when the server went away; the next action connects again.
const QString& lostConnectionText() {
    static const QString text = QStringLiteral(
        "与数据库服务器的连接已断开，本次操作没有保存任何内容；下次操作时将重新连接。");
    return text;
}

// Clears the result when the scope ends; the row reader sets r to null to keep a failed result
// past its guard.
struct ResultGuard {
    PGresult* r;
    ~ResultGuard() { PQclear(r); }
};

// The server's types as the values SQLite gives: integers, floating numbers, text.
enum class ServerKind { Integer, Float, Bool, Text };

ServerKind serverKind(Oid type) {
    // Oids not listed here, such as dates and varchar, fall to Text and are read as strings.
    switch (type) {
    case 20: // int8
    case 21: // int2
    case 23: // int4
    case 26: // oid
        return ServerKind::Integer;
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return ServerKind::Float;
    case 16: // bool
        return ServerKind::Bool;
    default:
        return ServerKind::Text;
    }
}

// The declared type a file's column of the same kind has, so grids align and sort alike.
QString serverDeclType(ServerKind kind) {
    switch (kind) {
    case ServerKind::Integer:
    // A bool is given as INTEGER because serverValue turns it into 0 or 1.
    case ServerKind::Bool:
        return QStringLiteral("INTEGER");
    case ServerKind::Float:
        return QStringLiteral("REAL");
    default:
        return QStringLiteral("TEXT");
    }
}

// Parses libpq's text form of a value. A numeric becomes a double, so its exact digits are not
// kept; a bool is 1 for "t" and 0 for anything else.
QVariant serverValue(ServerKind kind, const char* text, int length) {
    switch (kind) {
    case ServerKind::Integer:
        return QVariant(qint64(std::strtoll(text, nullptr, 10)));
    case ServerKind::Float:
        return QVariant(std::strtod(text, nullptr));
    case ServerKind::Bool:
        return QVariant(qint64(text[0] == 't' ? 1 : 0));
    default:
        return QVariant(QString::fromUtf8(text, length));
    }
}

QString engineMessage(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// A file's failure as TDbError; a duplicate key carries the server's SQLSTATE, so callers
// that retry on one need not ask which engine said it.
TDbError fileError(sqlite3* db, const QString& statement) {
    // A null handle has no error code to ask for, so it is reported as out of memory, matching
    // engineMessage.
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    const bool duplicate = code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY;
    return TDbError(engineMessage(db), statement,
                    duplicate ? QStringLiteral("23505") : QString(), code);
}

// INT is tested first, so "BIGINT" gives Integer, "DOUBLE PRECISION" gives Float, and "VARCHAR" or
// an empty declaration gives Text.
FieldType typeFromDecl(const QString& decl) {
    const QString d = decl.toUpper();
    if (d.contains(QLatin1String("INT")))
        return FieldType::Integer;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) ||
        d.contains(QLatin1String("DOUB")) || d.contains(QLatin1String("NUMERIC")) ||
        d.contains(QLatin1String("DECIMAL")))
        return FieldType::Float;
    return FieldType::Text;
}

// Prepares one statement; a statement text is always one statement here.
sqlite3_stmt* prepare(sqlite3* db, const QString& sql) {
    if (!db)
        throw TDbError(QStringLiteral("数据库未打开"), sql);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
        throw fileError(db, sql);
    // prepare_v2 succeeds with no statement for text that is empty or only a comment; that is
    // turned into an error here.
    if (!stmt) // blank statement
        throw TDbError(QStringLiteral("not an SQL statement"), sql);
    return stmt;
}

struct StmtGuard {
    sqlite3_stmt* stmt;
    ~StmtGuard() { sqlite3_finalize(stmt); }
};

} // namespace

// ---- TConnection -------------------------------------------------------------------------

TConnection::~TConnection() {
    // Lists that outlive the connection must not reach back into it when they go.
    for (TQuery* q : m_queries)
        q->m_detached = true;
    // Queries are detached first, so their destructors skip the connection's list while it is
    // being torn down.
    close();
}

void TConnection::open(const QString& fileName) {
    // Closing first releases any earlier file or server connection and resets the engine to SQLite
    // before the new handle is taken.
    close();
    sqlite3* db = nullptr;
    // One thread uses the connection: the engine's per-call locking would only cost time
    // (millions of calls when a long list is loaded).
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle carrying the message, and it must be closed
        // either way; without one, the code itself is described.
        const QString msg = db ? engineMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw TDbError(msg, fileName);
    }
    m_db = db;
}

void TConnection::openServer(const QString& connInfo, const QString& loginRole,
                             const QString& loginPassword) {
    close();
    const QByteArray info = connInfo.toUtf8();
    const QByteArray role = loginRole.toUtf8();
    QByteArray password = loginPassword.toUtf8();
    // The string names the server; the program adds its own name, the text encoding and a
    // bound on the wait for a server that does not answer (the string's own comes later and
    // wins), so an unreachable server is a message after seconds, not a frozen window.
    std::vector<const char*> keys = {"connect_timeout", "dbname", "client_encoding", "application_name"};
    std::vector<const char*> values = {"10", info.constData(), "UTF8", "Tallyvane"};
    if (!role.isEmpty()) {
        keys.push_back("user");
        values.push_back(role.constData());
    }
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    // libpq reads both arrays up to a null entry.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* pg = PQconnectdbParams(keys.data(), values.data(), 1);
    // libpq keeps its own copy (for a reconnect); ours goes at once.
    password.fill('\0');
    if (!pg)
        throw TDbError(QStringLiteral("out of memory"), connInfo);
    if (PQstatus(pg) != CONNECTION_OK) {
        const QString msg = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
        PQfinish(pg);
        // 08001 makes Classify report Connection, so OpenServer can reword the failure.
        throw TDbError(msg, connInfo, QStringLiteral("08001"));
    }
    // The server's notices ("already exists, skipping") are no concern of the user's.
    PQsetNoticeProcessor(pg, [](void*, const char*) {}, nullptr);
    m_pg = pg;
    m_engine = TEngine::PostgreSQL;
    m_connInfo = connInfo;
    try {
        // A failure while configuring the session closes the connection, so no half-configured
        // server stays open.
        setUpSession();
    } catch (...) {
        close();
        throw;
    }
}

// Runs after each connect and after every PQreset in ensureServer, because a reset connection
// starts a fresh session without these settings.
void TConnection::setUpSession() {
    // Quotes are doubled, backslashes are plain characters (QuotedStr, LikeContains), and
    // dates read as the program writes them.
    exec(QStringLiteral("set standard_conforming_strings = on"));
    exec(QStringLiteral("set datestyle = 'ISO, YMD'"));
    // Unless the connection string sets them: our transactions last milliseconds, so a
    // program stopped inside one (frozen, its machine gone) loses it after 4 s and the rows it
    // locked come free; a write waiting on a row another storekeeper holds gives up after 5 s
    // with a message instead of freezing the window. Nobody waits for anyone longer than that.
    exec(QStringLiteral("select set_config(name, value, false) from (values ('lock_timeout', '5s'), "
                        "('idle_in_transaction_session_timeout', '4s')) as d(name, value) "
                        "where current_setting(name) = '0'"));
}

// The handle is borrowed: close forgets it without closing it.
void TConnection::attach(sqlite3* db) {
    close();
    m_db = db;
    m_borrowed = true;
}

void TConnection::close() {
    if (m_db) {
        if (!m_borrowed)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    if (m_pg) {
        PQfinish(m_pg);
        m_pg = nullptr;
    }
    m_borrowed = false;
    // Both flags describe the server connection just dropped; a new one starts clean.
    m_brokenTransaction = m_wasInTransaction = false;
    m_engine = TEngine::SQLite;
    m_connInfo.clear();
}

// Parses the string without connecting. Keys with empty values are skipped. It reports whether a
// password is written in, the user, and a warning for each weakened setting.
TConnInfoCheck CheckConnInfo(const QString& connInfo) {
    TConnInfoCheck check;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connInfo.toUtf8().constData(), &error);
    if (!options) {
        check.error = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("内存不足");
        PQfreemem(error);
        return check;
    }
    // libpq's option array ends at an entry whose keyword is null.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        const QString value = QString::fromUtf8(o->val);
        if (std::strcmp(o->keyword, "password") == 0)
            check.hasPassword = true;
        else if (std::strcmp(o->keyword, "user") == 0)
            check.user = value;
        else if (std::strcmp(o->keyword, "sslmode") == 0 &&
                 QStringList({"disable", "allow", "prefer"}).contains(value))
            // "prefer" and "allow" fall back to plain text without a word.
            check.weakened << QStringLiteral("sslmode=%1：与服务器之间的数据（包括密码）可能不加密传输").arg(value);
        else if (std::strcmp(o->keyword, "options") == 0 &&
                 value.contains(QLatin1String("timeout")))
            check.weakened << QStringLiteral("options=%1：改变了程序对等待和空闲事务的时间限制，"
                                             "一个停住的程序可能长时间挡住其他用户")
                                  .arg(value);
    }
    PQconninfoFree(options);
    return check;
}

QString TConnection::serverName() const {
    if (!m_pg)
        return QString();
    const QString host = QString::fromUtf8(PQhost(m_pg));
    // A host beginning with "/" is a socket directory on this machine, so no host and port are
    // shown.
    const QString where = host.startsWith(QLatin1Char('/')) ? QStringLiteral("本机")
                                                            : host + QLatin1Char(':') +
                                                                  QString::fromUtf8(PQport(m_pg));
    return QString::fromUtf8(PQdb(m_pg)) + QStringLiteral(" 于 ") + where;
}

// Records, before each statement, whether a transaction is open. A lost connection found later in
// throwServerError can then be marked as having broken a transaction.
void TConnection::ensureServer(const QString& statement) {
    if (!m_pg)
        throw TDbError(QStringLiteral("数据库未打开"), statement);
    if (PQstatus(m_pg) == CONNECTION_OK) {
        m_wasInTransaction = PQtransactionStatus(m_pg) == PQTRANS_INTRANS;
        return;
    }
    // A transaction the loss cut short is over, but its operation must not go on outside it
    // on a new connection: only its rollback ends the failure.
    if (m_brokenTransaction)
        throw TDbError(lostConnectionText(), statement, QStringLiteral("08006"));
    // Reconnects with the parameters of the first connect, then restores the session settings.
    PQreset(m_pg);
    if (PQstatus(m_pg) != CONNECTION_OK)
        throw TDbError(lostConnectionText() + QString::fromUtf8(PQerrorMessage(m_pg)).trimmed(),
                       statement, QStringLiteral("08006"));
    setUpSession();
}

void TConnection::throwServerError(PGresult* r, const QString& statement) {
    // The lost connection is checked first, because the result's fields describe nothing then. The
    // transaction counts as broken if one was open at the last ensureServer.
    if (PQstatus(m_pg) != CONNECTION_OK) {
        m_brokenTransaction = m_brokenTransaction || m_wasInTransaction;
        throw TDbError(lostConnectionText(), statement, QStringLiteral("08006"));
    }
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    QString message = primary ? QString::fromUtf8(primary)
                              : QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
    // lock_timeout ran out: the other storekeeper's write is still going on.
    if (state && std::strcmp(state, "55P03") == 0)
        message = QStringLiteral("其他用户正在修改同一批数据，等待超时，本次操作没有保存任何内容，请稍后再试。");
    throw TDbError(message, statement, state ? QString::fromLatin1(state) : QString());
}

namespace {

// One statement on the server, without parameters; the result must be rows or done.
PGresult* runOnServer(TConnection& c, const QString& statement) {
    c.ensureServer(statement);
    const QByteArray sql = statement.toUtf8();
    PGresult* r = PQexecParams(c.serverHandle(), sql.constData(), 0, nullptr, nullptr, nullptr,
                               nullptr, 0);
    // A null result, libpq's out-of-memory case, is handled as a fatal error.
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        ResultGuard guard{r};
        c.throwServerError(r, statement);
    }
    return r;
}

} // namespace

// Runs several statements in one text: sqlite3_exec on a file, PQexec on a server, because
// PQexecParams takes only one statement.
void TConnection::execScript(const QString& script) {
    if (!m_pg) {
        char* err = nullptr;
        if (!m_db)
            throw TDbError(QStringLiteral("数据库未打开"), script);
        if (sqlite3_exec(m_db, script.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString msg = err ? QString::fromUtf8(err) : engineMessage(m_db);
            sqlite3_free(err);
            // The extended code is passed so that Classify takes the file branch for the failure.
            throw TDbError(msg, script, QString(), sqlite3_extended_errcode(m_db));
        }
        return;
    }
    ensureServer(script);
    PGresult* r = PQexec(m_pg, script.toUtf8().constData());
    ResultGuard guard{r};
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throwServerError(r, script);
}

qint64 TConnection::changes() const {
    // On a server this is the count from the last exec or TStatement step, not one kept by the
    // server.
    return m_pg ? m_pgChanges : m_db ? sqlite3_changes64(m_db) : 0;
}

qint64 TConnection::lastInsertId() {
    // A server's integer keys are identity columns: their sequence's last value in this session.
    if (m_pg)
        return scalarInt(QStringLiteral("select lastval()")).value_or(0);
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool TConnection::inTransaction() const {
    // A broken transaction still counts as open, so the caller goes on to the rollback that clears
    // it; a failed or still-running server transaction counts too.
    if (m_pg) {
        if (m_brokenTransaction)
            return true;
        const PGTransactionStatusType t = PQtransactionStatus(m_pg);
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }
    return m_db && !sqlite3_get_autocommit(m_db);
}

void TConnection::exec(const QString& statement) {
    // The server already ended the transaction with the lost connection, so "rollback" (matched in
    // any case) is not sent, and the flag clears for the next operation.
    if (m_pg && m_brokenTransaction &&
        statement.startsWith(QLatin1String("rollback"), Qt::CaseInsensitive)) {
        m_brokenTransaction = false; // the server ended it with the connection
        return;
    }
    if (m_pg) {
        PGresult* r = runOnServer(*this, statement);
        ResultGuard guard{r};
        const char* tuples = PQcmdTuples(r);
        // PQcmdTuples is empty for commands that report no row count; those count as 0.
        m_pgChanges = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
        return;
    }
    sqlite3_stmt* stmt = prepare(m_db, statement);
    StmtGuard guard{stmt};
    int rc;
    // Any rows the statement yields are stepped past and dropped.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw fileError(m_db, statement);
}

qint64 TConnection::countRows(const QString& statement) {
    if (m_pg) {
        PGresult* r = runOnServer(*this, statement);
        ResultGuard guard{r};
        // The server returns the whole result, so the count is its number of rows.
        return PQntuples(r);
    }
    sqlite3_stmt* stmt = prepare(m_db, statement);
    StmtGuard guard{stmt};
    qint64 rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ++rows;
    if (rc != SQLITE_DONE)
        throw fileError(m_db, statement);
    return rows;
}

std::optional<QString> TConnection::scalarText(const QString& statement,
                                               std::initializer_list<QString> params) {
    TStatement s(*this, statement);
    int index = 1;
    for (const QString& p : params)
        s.bind(index++, p);
    if (!s.step())
        return std::nullopt;
    return s.qtext(0);
}

// A NULL first column and an empty result both give nullopt. On a file, the statement is prepared
// directly with integer bindings.
std::optional<qint64> TConnection::scalarInt(const QString& statement,
                                             std::initializer_list<qint64> params) {
    if (m_pg) {
        TStatement s(*this, statement);
        int index = 1;
        for (qint64 p : params)
            s.bind(index++, p);
        if (!s.step() || s.isNull(0))
            return std::nullopt;
        return s.int64(0);
    }
    sqlite3_stmt* stmt = prepare(m_db, statement);
    StmtGuard guard{stmt};
    int index = 1;
    for (qint64 p : params)
        sqlite3_bind_int64(stmt, index++, p);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return sqlite3_column_type(stmt, 0) == SQLITE_NULL
                   ? std::nullopt
                   : std::optional<qint64>(sqlite3_column_int64(stmt, 0));
    if (rc != SQLITE_DONE)
        throw fileError(m_db, statement);
    return std::nullopt;
}

// ---- TQuery ------------------------------------------------------------------------------

TQuery::TQuery(TConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection) {
    // Registered so that the connection can close every query, or detach them when it is destroyed
    // first.
    m_connection.m_queries.push_back(this);
}

TQuery::~TQuery() {
    // Detached means the connection has already gone, so its list must not be touched.
    if (m_detached)
        return;
    auto& all = m_connection.m_queries;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TConnection::closeQueries() {
    // A copy: a list's listeners may make or drop queries while it closes.
    const std::vector<TQuery*> open = m_queries;
    for (TQuery* q : open)
        if (std::find(m_queries.begin(), m_queries.end(), q) != m_queries.end())
            q->Close();
}

void TCellStore::clear() {
    // Cells below kBlockSize live in m_head. A later cell i sits in tail block (i >> kBlockShift)
    // - 1 at offset i & (kBlockSize - 1), so cell kBlockSize is block 0, offset 0. The tail's
    // blocks stay allocated; only their values are released.
    m_head.clear();
    for (size_t i = kBlockSize; i < m_size; ++i)
        m_tail[(i >> kBlockShift) - 1][i & (kBlockSize - 1)] = QVariant();
    m_size = 0;
}

void TQuery::Close() {
    if (clear())
        emit stateChanged();
}

bool TQuery::clear() {
    // Tells callers whether the list was open, so they can decide whether to announce the change.
    const bool wasActive = m_active;
    m_active = false;
    m_fields.clear();
    // The buffer is kept: a list is re-read again and again at the same size.
    m_values.clear();
    m_rowCount = 0;
    m_recNo = 0;
    m_windowed = false;
    m_orderBy.clear();
    m_chunks.clear();
    return wasActive;
}

void TQuery::Open() {
    // One notice for the whole re-read: bound grids reset once, with the new rows; only a
    // failed re-read announces the emptied list on its own.
    const bool wasActive = clear();
    // A failed load leaves the list closed; the notice goes out only if it had been open, because
    // the grids showed rows before.
    try {
        load();
    } catch (...) {
        if (wasActive)
            emit stateChanged();
        throw;
    }
    emit stateChanged();
}

TCellStore TQuery::TakeCells() {
    Close();
    m_values.clear();
    return std::move(m_values);
}

void TQuery::OpenRows(std::vector<FieldDef> fields, TCellStore values) {
    clear();
    const size_t columns = fields.size();
    // The row count comes from the cells: 12 cells over 3 fields make 4 rows. No fields gives 0
    // rows.
    m_rowCount = columns ? int(values.size() / columns) : 0;
    m_fields = std::move(fields);
    m_values = std::move(values);
    m_active = true;
    emit stateChanged();
}

void TQuery::load() {
    std::vector<FieldDef> fields;
    // The kept buffer is taken over so that its storage is reused by this read.
    TCellStore values = std::move(m_values);
    values.clear();
    bool more = false;
    const int cap = m_wantWindowed ? kWholeRows : -1;
    // A server sends every row asked for: the longer list is cut there, not here.
    const QString statement =
        m_wantWindowed && m_connection.isServer()
            ? QStringLiteral("select * from (") + m_sql +
                  QStringLiteral(") as tv_list limit %1").arg(kWholeRows + 1)
            : m_sql;
    int rows = 0;
    try {
        rows = readRows(statement, cap, &fields, values, &more);
    } catch (...) {
        // The emptied buffer goes back to m_values so that the next load reuses its storage.
        m_values = std::move(values);
        m_values.clear();
        throw;
    }
    m_fields = std::move(fields);
    m_recNo = 0;
    if (!more) {
        m_values = std::move(values);
        m_rowCount = rows;
        m_active = true;
        return;
    }
    // A long list: its first rows are its first chunk, its length one aggregate.
    const qint64 count = m_connection.scalarInt(QStringLiteral("select count(*) from (") + m_sql +
                                                QStringLiteral(") as tv_list"))
                             .value_or(0);
    const int key = m_keyField.isEmpty() ? -1 : FieldIndex(m_keyField);
    // The key column's direction is read from the first two rows: keys 9 then 8 mean descending.
    // OrderBy then breaks ties in that same direction.
    if (key >= 0) {
        const size_t width = m_fields.size();
        const QVariant& first = values[size_t(key)];
        const QVariant& second = values[width + size_t(key)];
        m_keyDescending = QVariant::compare(first, second) == QPartialOrdering::Greater;
    }
    m_chunks[0] = Chunk{std::move(values), ++m_uses};
    // The count is clamped to what an int row index can hold.
    m_rowCount = int(std::min<qint64>(count, std::numeric_limits<int>::max()));
    m_windowed = true;
    m_active = true;
}

int TQuery::readRows(const QString& statement, int cap, std::vector<FieldDef>* fields,
                     TCellStore& values, bool* more) {
    bool dummy = false;
    if (!more)
        more = &dummy;
    *more = false;
    // A null `more` is replaced by a local flag, so the readers always write one.
    return m_connection.isServer() ? readServerRows(statement, cap, fields, values, more)
                                   : readFileRows(statement, cap, fields, values, more);
}

int TQuery::readFileRows(const QString& statement, int cap, std::vector<FieldDef>* fields,
                         TCellStore& values, bool* more) {
    sqlite3* db = m_connection.handle();
    sqlite3_stmt* stmt = prepare(db, statement);
    StmtGuard guard{stmt};

    const int columns = sqlite3_column_count(stmt);
    if (fields) {
        // Column names and declared types are filled only when the caller asks; chunk reads pass
        // null because the fields are already known.
        fields->assign(static_cast<size_t>(columns), FieldDef{});
        for (int c = 0; c < columns; ++c) {
            FieldDef& f = (*fields)[size_t(c)];
            f.name = QString::fromUtf8(sqlite3_column_name(stmt, c));
            const char* decl = sqlite3_column_decltype(stmt, c);
            f.declType = decl ? QString::fromUtf8(decl) : QString();
            f.type = typeFromDecl(f.declType);
        }
    }

    // A text equal to the one above it in its column shares that string instead of holding
    // a copy: project numbers, dates and the item columns of a view repeat row after row.
    std::vector<std::string> lastBytes(static_cast<size_t>(columns));
    std::vector<QString> lastText(static_cast<size_t>(columns));
    std::vector<char> hasLast(static_cast<size_t>(columns), 0);
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // The check runs after stepping onto a row, so exactly cap rows are stored and the extra
        // row only sets `more`. A cap of -1 is never reached.
        if (rows == cap) {
            *more = true;
            return rows;
        }
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                values.emplace_back(qint64(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                values.emplace_back(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_NULL:
                values.emplace_back();
                break;
            default: {
                const auto* raw = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                const char* text = raw ? raw : "";
                const size_t bytes = size_t(sqlite3_column_bytes(stmt, c));
                std::string& last = lastBytes[size_t(c)];
                // Bytes are compared with the previous row of the same column. In "P-01", "P-01",
                // "P-02", the first two share one QString and the third makes a new one.
                if (!hasLast[size_t(c)] || last.size() != bytes ||
                    last.compare(0, bytes, text, bytes) != 0) {
                    hasLast[size_t(c)] = 1;
                    last.assign(text, bytes);
                    lastText[size_t(c)] = QString::fromUtf8(text, qsizetype(bytes));
                }
                values.emplace_back(lastText[size_t(c)]);
            }
            }
        }
        ++rows;
    }
    if (rc != SQLITE_DONE)
        throw fileError(db, statement);
    return rows;
}

int TQuery::readServerRows(const QString& statement, int cap, std::vector<FieldDef>* fields,
                           TCellStore& values, bool* more) {
    // Rows come one at a time, so a long list is never held twice (the library's copy and ours).
    m_connection.ensureServer(statement);
    PGconn* pg = m_connection.serverHandle();
    const QByteArray sql = statement.toUtf8();
    // With no result to read, throwServerError takes the message from PQerrorMessage.
    if (!PQsendQueryParams(pg, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
        m_connection.throwServerError(nullptr, statement);
    // Called right after the send, as libpq requires, so each row arrives as its own result.
    PQsetSingleRowMode(pg);

    std::vector<ServerKind> kinds;
    std::vector<QString> lastText;
    int rows = 0;
    PGresult* failed = nullptr;
    bool described = false;
    // Results are read until none is left: the connection takes no new command until they are all
    // drained, even after a failure.
    while (PGresult* r = PQgetResult(pg)) {
        ResultGuard guard{r};
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK &&
            status != PGRES_COMMAND_OK) {
            if (!failed) {
                failed = r;
                guard.r = nullptr; // kept for the message; the rest is drained first
            }
            continue;
        }
        // Columns are described from the first result that succeeds. A query with no rows is still
        // described by its final TUPLES_OK.
        if (!described) {
            described = true;
            const int columns = PQnfields(r);
            kinds.resize(size_t(columns));
            lastText.resize(size_t(columns));
            if (fields)
                fields->assign(size_t(columns), FieldDef{});
            for (int c = 0; c < columns; ++c) {
                kinds[size_t(c)] = serverKind(PQftype(r, c));
                if (!fields)
                    continue;
                FieldDef& f = (*fields)[size_t(c)];
                f.name = Dialect::CanonicalName(QString::fromUtf8(PQfname(r, c)));
                f.declType = serverDeclType(kinds[size_t(c)]);
                f.type = typeFromDecl(f.declType);
            }
        }
        for (int row = 0; row < PQntuples(r); ++row) {
            // The statement was cut one row past the cap: that row only tells there are more.
            if (rows == cap) {
                *more = true;
                continue;
            }
            for (int c = 0; c < int(kinds.size()); ++c) {
                if (PQgetisnull(r, row, c)) {
                    values.emplace_back();
                    continue;
                }
                const char* text = PQgetvalue(r, row, c);
                const int length = PQgetlength(r, row, c);
                if (kinds[size_t(c)] != ServerKind::Text) {
                    values.emplace_back(serverValue(kinds[size_t(c)], text, length));
                    continue;
                }
                // Repeated texts share one string, as on a file.
                QString& last = lastText[size_t(c)];
                const QString value = QString::fromUtf8(text, length);
                // Assigning only when the text changes keeps the earlier string, so equal texts
                // share one buffer through Qt's implicit sharing.
                if (last != value)
                    last = value;
                values.emplace_back(last);
            }
            ++rows;
        }
    }
    // The first failure is thrown only after every result was drained, so the connection is ready
    // for the next statement.
    if (failed) {
        ResultGuard guard{failed};
        m_connection.throwServerError(failed, statement);
    }
    return rows;
}

// ---- the windowed list -------------------------------------------------------------------

void TQuery::setWindowed(bool on, const QString& keyField) {
    m_wantWindowed = on;
    m_keyField = keyField;
}

QString TQuery::keyColumn() const {
    // The key is used only when the result really has such a column; otherwise no key tie-break is
    // made and no search by key is run.
    return FieldIndex(m_keyField) >= 0 ? m_keyField : QString();
}

QString TQuery::orderedStatement() const {
    return QStringLiteral("select * from (") + m_sql + QStringLiteral(") as tv_list") + m_orderBy;
}

void TQuery::readChunk(int chunk) {
    TCellStore cells;
    // With kKeptChunks chunks held, the least recently used one is dropped and its storage is
    // reused for the new chunk.
    if (!m_chunks.empty() && m_chunks.size() >= kKeptChunks) {
        auto oldest = std::min_element(m_chunks.begin(), m_chunks.end(), [](const auto& a, const auto& b) {
            return a.second.used < b.second.used;
        });
        cells = std::move(oldest->second.cells); // its storage serves the new chunk
        cells.clear();
        m_chunks.erase(oldest);
    }
    readRows(orderedStatement() + QStringLiteral(" limit %1 offset %2")
                                      .arg(kChunkRows)
                                      .arg(qint64(chunk) * kChunkRows),
             kChunkRows, nullptr, cells);
    m_chunks[chunk] = Chunk{std::move(cells), ++m_uses};
}

const QVariant& TQuery::windowValue(int row, int column) const {
    static const QVariant null;
    // Rows or columns out of range give the shared null value, not a read.
    if (row < 0 || row >= m_rowCount || column < 0 || column >= int(m_fields.size()))
        return null;
    // Row r lies in chunk r / kChunkRows. Its cell is (r − chunk · kChunkRows) · fields + column
    // in that chunk's store.
    const int chunk = row / kChunkRows;
    auto it = m_chunks.find(chunk);
    if (it == m_chunks.end()) {
        try {
            // A paint asks through a const method, yet a missing chunk must be read in here.
            const_cast<TQuery*>(this)->readChunk(chunk);
        } catch (const TAppError& e) {
            // Asked from a paint: the message waits until the paint is over, and goes once.
            if (!m_failureQueued) {
                m_failureQueued = true;
                QMetaObject::invokeMethod(
                    const_cast<TQuery*>(this),
                    [this, message = e.text()] {
                        m_failureQueued = false;
                        emit const_cast<TQuery*>(this)->chunkFailed(message);
                    },
                    Qt::QueuedConnection);
            }
            return null;
        }
        it = m_chunks.find(chunk);
    }
    // The chunk is stamped as most recently used, which is how readChunk picks the one to evict.
    it->second.used = ++m_uses;
    const size_t at = size_t(row - chunk * kChunkRows) * m_fields.size() + size_t(column);
    // A list changed since it was counted may end early: the missing rows show empty.
    return at < it->second.cells.size() ? it->second.cells[at] : null;
}

void TQuery::OrderBy(int field, bool descending, bool numbersAsText) {
    // Only a windowed list is ordered by the database; a whole list is left to the grid.
    if (!m_windowed)
        return;
    QString order;
    if (field >= 0 && field < int(m_fields.size())) {
        const QString column = m_fields[size_t(field)].name;
        const QString value =
            numbersAsText ? Dialect::NumberOfText(m_connection.engine(), column) : column;
        // Empty values first going up, last going down, as the grid's own sort puts them.
        order = QStringLiteral(" order by ") + value +
                (descending ? QStringLiteral(" desc nulls last") : QStringLiteral(" nulls first"));
        if (numbersAsText)
            order += QStringLiteral(", ") + column + (descending ? QStringLiteral(" desc") : QString());
        const QString key = keyColumn();
        // The key tie-break makes the order total, so each chunk's limit and offset always select
        // the same rows.
        if (!key.isEmpty() && key.compare(column, Qt::CaseInsensitive) != 0)
            order += QStringLiteral(", ") + key + (m_keyDescending ? QStringLiteral(" desc") : QString());
    }
    // A field out of range gives an empty order, which returns the list to the statement's own
    // order.
    const QString before = m_orderBy;
    m_orderBy = order;
    m_chunks.clear();
    try {
        readChunk(0);
    } catch (...) {
        // If the first chunk cannot be read, the previous order is restored. The chunks are
        // already dropped and are read again on demand.
        m_orderBy = before;
        throw;
    }
}

int TQuery::positionWhere(const QString& condition, int after, bool forward) {
    // Rows numbered in the order shown, then the first one past `after` that meets condition.
    const QString numbered = QStringLiteral("select row_number() over () as tv_row, tv_ordered.* from (") +
                             orderedStatement() + QStringLiteral(") as tv_ordered");
    const QString statement =
        QStringLiteral("select tv_row from (") + numbered + QStringLiteral(") as tv_numbered where ") +
        (forward ? QStringLiteral("tv_row > %1 and (").arg(after + 1)
                 : QStringLiteral("tv_row < %1 and (").arg(after + 1)) +
        condition + QStringLiteral(") order by tv_row") +
        (forward ? QString() : QStringLiteral(" desc")) + QStringLiteral(" limit 1");
    const std::optional<qint64> row = m_connection.scalarInt(statement);
    // -1 means no row meets the condition in that direction.
    return row ? int(*row - 1) : -1;
}

int TQuery::FindRow(const std::vector<int>& fields, const QString& text, int from, bool forward) {
    if (!m_windowed || text.isEmpty() || fields.empty())
        return -1;
    QStringList any;
    const QString like = QLatin1Char(' ') + Dialect::Like(m_connection.engine()) + QLatin1Char(' ') +
                         LikeContains(text);
    for (int f : fields)
        if (f >= 0 && f < int(m_fields.size()))
            any << QStringLiteral("cast(") + m_fields[size_t(f)].name + QStringLiteral(" as text)") + like;
    if (any.isEmpty())
        return -1;
    // With no starting row, a forward search begins before the first row and a backward one after
    // the last.
    const int after = from >= 0 ? from : (forward ? -1 : m_rowCount);
    return positionWhere(any.join(QStringLiteral(" or ")), after, forward);
}

int TQuery::RowOfKey(const QVariant& key) {
    const QString column = keyColumn();
    if (!m_windowed || column.isEmpty() || !key.isValid())
        return -1;
    // Integers and doubles are written as literals and anything else is quoted, so a text key
    // compares as text.
    const bool number = key.typeId() == QMetaType::LongLong || key.typeId() == QMetaType::Double;
    return positionWhere(column + QStringLiteral(" = ") +
                             (number ? ValueToText(key) : QuotedStr(key.toString())),
                         -1, true);
}

void TQuery::ExecSQL() {
    Close();
    m_connection.exec(m_sql);
}

int TQuery::FieldIndex(const QString& name) const {
    // Field names are matched without regard to case, as the server folds unquoted names.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString TQuery::FieldAsText(const QString& name) const {
    const int column = FieldIndex(name);
    if (column < 0)
        throw TAppError(QStringLiteral("字段“%1”不存在").arg(name));
    // A current row out of range gives an empty text; an unknown field name throws instead.
    if (m_recNo < 0 || m_recNo >= m_rowCount)
        return QString();
    return ValueText(m_recNo, column);
}

QString TQuery::ValueToText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return FormatGeneral(value.toDouble());
    default:
        return value.toString();
    }
}

// ---- TStatement --------------------------------------------------------------------------

TStatement::TStatement(TConnection& connection, const QString& sql)
    : m_connection(connection), m_sql(sql) {
    // A file statement is prepared at once. A server statement only has its ?n rewritten to $n and
    // is sent at the first step.
    if (connection.isServer())
        m_serverSql = Dialect::ServerParameters(sql);
    else
        m_stmt = prepare(connection.handle(), sql);
}

TStatement::~TStatement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    PQclear(m_result);
}

namespace {
QByteArray shortestDouble(double value) {
    // to_chars writes the shortest text that reads back as the same double, so the server gets the
    // exact value.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QByteArray(buffer, int(end - buffer));
}
} // namespace

void TStatement::bind(int index, qint64 value) {
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
    else
        bindText(index, QByteArray::number(value));
}

void TStatement::bind(int index, double value) {
    if (m_stmt)
        sqlite3_bind_double(m_stmt, index, value);
    else
        bindText(index, shortestDouble(value));
}

void TStatement::bind(int index, const QString& value) { bindText(index, value.toUtf8()); }

void TStatement::bindText(int index, const QByteArray& utf8) {
    if (m_stmt) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 may go away before the step.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return;
    }
    // Server parameters are kept by position. A gap left by unbound lower numbers stays empty and
    // is sent as SQL NULL.
    if (m_params.size() < size_t(index))
        m_params.resize(size_t(index));
    m_params[size_t(index - 1)] = utf8;
}

void TStatement::bindNull(int index) {
    if (m_stmt) {
        sqlite3_bind_null(m_stmt, index);
        return;
    }
    if (m_params.size() < size_t(index))
        m_params.resize(size_t(index));
    m_params[size_t(index - 1)].reset();
}

bool TStatement::step() {
    if (m_stmt) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw fileError(m_connection.handle(), m_sql);
        return false;
    }
    // The server runs the statement once, at the first step; later steps only walk the stored
    // rows.
    if (!m_ran) {
        m_ran = true;
        m_connection.ensureServer(m_sql);
        std::vector<const char*> values;
        for (const auto& p : m_params)
            values.push_back(p ? p->constData() : nullptr);
        PGresult* r = PQexecParams(m_connection.serverHandle(), m_serverSql.constData(),
                                   int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            ResultGuard guard{r};
            m_connection.throwServerError(r, m_sql);
        }
        m_result = r;
        m_row = -1;
        const char* tuples = PQcmdTuples(r);
        // Recorded on the connection so that changes() reports this statement's count, e.g. 0 for
        // an insert skipped by OnConflictDoNothing.
        m_connection.m_pgChanges = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
    }
    if (m_row + 1 < PQntuples(m_result)) {
        ++m_row;
        return true;
    }
    return false;
}

void TStatement::reset() {
    // sqlite3_reset keeps the bindings. On a server the parameters are kept too, so a reset
    // statement runs with the same values unless they are bound again.
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        return;
    }
    PQclear(m_result);
    m_result = nullptr;
    m_ran = false;
    m_row = -1;
}

int TStatement::columnCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt) : m_result ? PQnfields(m_result) : 0;
}

bool TStatement::isNull(int column) const {
    return m_stmt ? sqlite3_column_type(m_stmt, column) == SQLITE_NULL
                  : PQgetisnull(m_result, m_row, column) != 0;
}

bool TStatement::isStoredReal(int column) const {
    return m_stmt && sqlite3_column_type(m_stmt, column) == SQLITE_FLOAT;
}

qint64 TStatement::int64(int column) const {
    if (m_stmt)
        return sqlite3_column_int64(m_stmt, column);
    const char* v = PQgetvalue(m_result, m_row, column);
    // A bool comes as "t" or "f": "t" gives 1, and strtoll reads "f" as 0.
    return v[0] == 't' ? 1 : std::strtoll(v, nullptr, 10);
}

double TStatement::real(int column) const {
    return m_stmt ? sqlite3_column_double(m_stmt, column)
                  : std::strtod(PQgetvalue(m_result, m_row, column), nullptr);
}

std::string TStatement::text(int column) const {
    if (m_stmt) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? std::string(p, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }
    // On a server a NULL reads as an empty string; isNull tells the two apart.
    return std::string(PQgetvalue(m_result, m_row, column),
                       size_t(PQgetlength(m_result, m_row, column)));
}
