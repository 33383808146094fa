#include "SqlQuery.h"

#include <sqlite3.h>
#include <string>

namespace {

QString engineMessage(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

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
        throw TDbError(engineMessage(db), sql);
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

TConnection::~TConnection() { close(); }

void TConnection::open(const QString& fileName) {
    close();
    sqlite3* db = nullptr;
    // One thread uses the connection: the engine's per-call locking would only cost time
    // (millions of calls when a long list is loaded).
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? engineMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw TDbError(msg, fileName);
    }
    m_db = db;
}

void TConnection::close() {
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void TConnection::exec(const QString& statement) {
    sqlite3_stmt* stmt = prepare(m_db, statement);
    StmtGuard guard{stmt};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw TDbError(engineMessage(m_db), statement);
}

qint64 TConnection::countRows(const QString& statement) {
    sqlite3_stmt* stmt = prepare(m_db, statement);
    StmtGuard guard{stmt};
    qint64 rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ++rows;
    if (rc != SQLITE_DONE)
        throw TDbError(engineMessage(m_db), statement);
    return rows;
}

std::optional<qint64> TConnection::scalarInt(const QString& statement,
                                             std::initializer_list<qint64> params) {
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
        throw TDbError(engineMessage(m_db), statement);
    return std::nullopt;
}

// ---- TQuery ------------------------------------------------------------------------------

TQuery::TQuery(TConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection) {}

void TCellStore::clear() {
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
    const bool wasActive = m_active;
    m_active = false;
    m_fields.clear();
    // The buffer is kept: a list is re-read again and again at the same size.
    m_values.clear();
    m_rowCount = 0;
    m_recNo = 0;
    return wasActive;
}

void TQuery::Open() {
    // One notice for the whole re-read: bound grids reset once, with the new rows; only a
    // failed re-read announces the emptied list on its own.
    const bool wasActive = clear();
    try {
        load();
    } catch (...) {
        if (wasActive)
            emit stateChanged();
        throw;
    }
    emit stateChanged();
}

void TQuery::OpenRows(std::vector<FieldDef> fields, TCellStore values) {
    clear();
    const size_t columns = fields.size();
    m_rowCount = columns ? int(values.size() / columns) : 0;
    m_fields = std::move(fields);
    m_values = std::move(values);
    m_active = true;
    emit stateChanged();
}

void TQuery::load() {
    sqlite3* db = m_connection.handle();
    sqlite3_stmt* stmt = prepare(db, m_sql);
    StmtGuard guard{stmt};

    const int columns = sqlite3_column_count(stmt);
    std::vector<FieldDef> fields(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        fields[size_t(c)].name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        const char* decl = sqlite3_column_decltype(stmt, c);
        fields[size_t(c)].declType = decl ? QString::fromUtf8(decl) : QString();
        fields[size_t(c)].type = typeFromDecl(fields[size_t(c)].declType);
    }

    TCellStore values = std::move(m_values);
    values.clear();
    // A text equal to the one above it in its column shares that string instead of holding
    // a copy: project numbers, dates and the item columns of a view repeat row after row.
    std::vector<std::string> lastBytes(static_cast<size_t>(columns));
    std::vector<QString> lastText(static_cast<size_t>(columns));
    std::vector<char> hasLast(static_cast<size_t>(columns), 0);
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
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
        throw TDbError(engineMessage(db), m_sql);

    m_fields = std::move(fields);
    m_values = std::move(values);
    m_rowCount = rows;
    m_recNo = 0;
    m_active = true;
}

void TQuery::ExecSQL() {
    Close();
    m_connection.exec(m_sql);
}

int TQuery::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString TQuery::FieldAsText(const QString& name) const {
    const int column = FieldIndex(name);
    if (column < 0)
        throw TAppError(QStringLiteral("字段“%1”不存在").arg(name));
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
