#pragma once
// The thin wrappers the maintenance code puts around the engine's C API: a prepared statement
// that throws on failure and a connection closed on the way out.
#include "Decimal.h"
#include "SqlQuery.h"
#include "UDM_Maintenance.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace Maintenance::detail {

inline QString engineMessage(sqlite3* db) {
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

// A table's rows counted as they are read, told every few thousand against the table's row
// count; nothing is counted or told without a listener.
class TableProgress {
public:
    TableProgress(TConnection& db, const QString& table, const TRowProgress& progress)
        : m_progress(progress), m_table(table) {
        if (!m_progress)
            return;
        m_total = db.scalarInt(QStringLiteral("select count(*) from ") + table).value_or(0);
        m_progress(m_table, 0, m_total);
    }
    void row() {
        if (m_progress && (++m_done & 0xfff) == 0)
            m_progress(m_table, m_done, std::max(m_done, m_total));
    }
    void done() {
        if (m_progress)
            m_progress(m_table, m_done, m_done);
    }

private:
    const TRowProgress& m_progress;
    QString m_table;
    qint64 m_total = 0, m_done = 0;
};

// An insert of `rows` rows of the columns at once (?1, ?2... row after row): on a server one
// round trip per block instead of one per row.
inline QString BlockInsert(const QString& table, const QStringList& columns, int rows) {
    QStringList tuples;
    int parameter = 0;
    for (int r = 0; r < rows; ++r) {
        QStringList values;
        for (int c = 0; c < columns.size(); ++c)
            values << QStringLiteral("?%1").arg(++parameter);
        tuples << QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return QStringLiteral("insert into %1(%2) values%3")
        .arg(table, columns.join(QLatin1Char(',')), tuples.join(QLatin1Char(',')));
}

// The statements of a write in blocks of up to blockRows rows: the full block's prepared once
// and reused, a shorter last block's made for it alone. text(rows) is the statement for that
// many rows.
class BlockStatements {
public:
    BlockStatements(TConnection& db, int blockRows, std::function<QString(int rows)> text)
        : m_db(db), m_blockRows(blockRows), m_text(std::move(text)) {}
    int blockRows() const { return m_blockRows; }
    // The statement for a block of `rows` rows, reset and ready for its parameters.
    TStatement& forRows(int rows) {
        std::optional<TStatement>& s = rows == m_blockRows ? m_full : m_tail;
        if (!s || (rows != m_blockRows && rows != m_tailRows)) {
            s.reset();
            s.emplace(m_db, m_text(rows));
            if (rows != m_blockRows)
                m_tailRows = rows;
        }
        s->reset();
        return *s;
    }

private:
    TConnection& m_db;
    int m_blockRows;
    std::function<QString(int)> m_text;
    std::optional<TStatement> m_full, m_tail;
    int m_tailRows = 0;
};

struct Closer {
    sqlite3* db;
    ~Closer() { sqlite3_close_v2(db); }
};

inline qint64 countOf(sqlite3* db, const char* sql) {
    Stmt s(db, sql);
    return s.step() ? sqlite3_column_int64(s.stmt, 0) : 0;
}

// A movement's quantity as stored, exactly; text that is no number counts as the engine
// reads it.
inline TDecimal QuantityAt(sqlite3_stmt* stmt, int column) {
    // A REAL is read as a double: its text would be formatted by the engine first.
    if (sqlite3_column_type(stmt, column) == SQLITE_FLOAT)
        return TDecimal::fromDouble(sqlite3_column_double(stmt, column));
    TDecimal value;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text && TDecimal::parseStored(text, size_t(sqlite3_column_bytes(stmt, column)), value))
        return value;
    return TDecimal::fromDouble(sqlite3_column_double(stmt, column));
}

// The same from a statement of either engine.
inline TDecimal QuantityAt(const TStatement& s, int column) {
    if (s.isStoredReal(column))
        return TDecimal::fromDouble(s.real(column));
    TDecimal value;
    const std::string text = s.text(column);
    if (!s.isNull(column) && TDecimal::parseStored(text.data(), text.size(), value))
        return value;
    return TDecimal::fromDouble(s.real(column));
}

} // namespace Maintenance::detail
