#pragma once
// The connection and in-memory query the data module runs every statement on. A select is
// fetched whole into memory (names, declared types, values); every failure raises TDbError
// with the engine's message, two line feeds and the statement.
#include "UPublic.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

struct sqlite3;

class TDbError : public TAppError {
public:
    TDbError(const QString& engineMessage, const QString& statement)
        : TAppError(engineMessage + QStringLiteral("\n\n") + statement) {}
};

class TConnection {
public:
    TConnection() = default;
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Opens (and, like the engine, creates when missing) the file. Throws TDbError.
    void open(const QString& fileName);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    // Runs a statement that returns no rows. Throws TDbError.
    void exec(const QString& statement);
    // Runs a select and counts its rows without keeping them. Throws TDbError.
    qint64 countRows(const QString& statement);
    // The first column of the first row as an integer, for selects with integer
    // parameters ?1, ?2...; nullopt for no row or NULL. Throws TDbError.
    std::optional<qint64> scalarInt(const QString& statement,
                                    std::initializer_list<qint64> params = {});

private:
    sqlite3* m_db = nullptr;
};

// The loaded values: the first block grows as usual (most results are a few rows), the rest
// come in fixed-size blocks, so a large result never needs one contiguous buffer nor a copy
// of everything loaded so far while it grows (which would double its peak).
class TCellStore {
public:
    static constexpr size_t kBlockShift = 16;
    static constexpr size_t kBlockSize = size_t(1) << kBlockShift;

    TCellStore() = default;
    TCellStore(TCellStore&& other) noexcept
        : m_head(std::move(other.m_head)), m_tail(std::move(other.m_tail)),
          m_size(std::exchange(other.m_size, 0)) {}
    TCellStore& operator=(TCellStore&& other) noexcept {
        m_head = std::move(other.m_head);
        m_tail = std::move(other.m_tail);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }

    const QVariant& operator[](size_t i) const {
        return i < kBlockSize ? m_head[i] : m_tail[(i >> kBlockShift) - 1][i & (kBlockSize - 1)];
    }
    size_t size() const { return m_size; }
    template <typename... Args>
    void emplace_back(Args&&... args) {
        if (m_size < kBlockSize) {
            m_head.emplace_back(std::forward<Args>(args)...);
        } else {
            const size_t block = (m_size >> kBlockShift) - 1;
            if (block == m_tail.size())
                m_tail.push_back(std::make_unique<QVariant[]>(kBlockSize));
            m_tail[block][m_size & (kBlockSize - 1)] = QVariant(std::forward<Args>(args)...);
        }
        ++m_size;
    }
    // Empties the values and keeps the storage: a list is re-read again and again at the
    // same size.
    void clear();

private:
    std::vector<QVariant> m_head;
    std::vector<std::unique_ptr<QVariant[]>> m_tail;
    size_t m_size = 0;
};

// How a column's values are typed, from the declared type of the column behind it.
enum class FieldType { Integer, Float, Text };

struct FieldDef {
    QString name;
    QString declType;
    FieldType type = FieldType::Text;
};

class TQuery : public QObject {
    Q_OBJECT
public:
    explicit TQuery(TConnection& connection, QObject* parent = nullptr);

    void setSQL(const QString& statement) { m_sql = statement; }
    const QString& SQL() const { return m_sql; }

    // Runs the select and loads the whole result; the query is then active on its first row.
    void Open();
    // Closes, then runs a statement that returns no rows; the query stays closed.
    void ExecSQL();
    void Close();
    bool Active() const { return m_active; }
    // Shows rows the program computed itself (a report's lines) as an opened result: the
    // fields, then the values row after row. Bound views reset as after Open.
    void OpenRows(std::vector<FieldDef> fields, TCellStore values);

    int RecordCount() const { return m_rowCount; }
    int FieldCount() const { return int(m_fields.size()); }
    const FieldDef& Field(int column) const { return m_fields[size_t(column)]; }
    const std::vector<FieldDef>& Fields() const { return m_fields; }
    // Case-insensitive, as the engine matches column names; -1 when there is none.
    int FieldIndex(const QString& name) const;

    // Cursor over the loaded rows.
    void First() { m_recNo = 0; }
    void Next() {
        if (m_recNo < m_rowCount)
            ++m_recNo;
    }
    void Last() { m_recNo = m_rowCount > 0 ? m_rowCount - 1 : 0; }
    bool Eof() const { return m_recNo >= m_rowCount; }
    int RecNo() const { return m_recNo; }
    void setRecNo(int row) { m_recNo = row; }

    // The current row's value of a field as text; "" past the end. Throws TAppError for a
    // field the result does not have.
    QString FieldAsText(const QString& name) const;

    // Direct access for grids: null, qint64, double or QString.
    const QVariant& Value(int row, int column) const {
        return m_values[size_t(row) * m_fields.size() + size_t(column)];
    }
    QString ValueText(int row, int column) const { return ValueToText(Value(row, column)); }
    static QString ValueToText(const QVariant& value);

signals:
    // After every Open and Close, so a bound view resets.
    void stateChanged();

private:
    bool clear(); // drops the result silently; true when there was one
    void load();

    TConnection& m_connection;
    QString m_sql;
    bool m_active = false;
    std::vector<FieldDef> m_fields;
    TCellStore m_values;
    int m_rowCount = 0;
    int m_recNo = 0;
};
