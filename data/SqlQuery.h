#pragma once
// The connection and in-memory query the data module runs every statement on, on either engine:
// an SQLite file (the standalone program) or a PostgreSQL server (the network edition). A select
// is fetched whole into memory (names, declared types, values) as the same value types on both;
// every failure raises TDbError with the engine's message, two line feeds and the statement.
#include "PasswordHash.h"
#include "UPublic.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

enum class TEngine { SQLite, PostgreSQL };

class TDbError : public TAppError {
public:
    // sqlState: the server's five-character SQLSTATE ("23505" a duplicate key, "08006" a lost
    // connection); for SQLite "23505" marks a UNIQUE or PRIMARY KEY failure, else empty.
    // fileCode: SQLite's extended result code of a file's failure (0 on a server). A password
    // in either text (a connection string as the statement) never reaches the message: it is
    // shown, logged and printed.
    TDbError(const QString& engineMessage, const QString& statement,
             const QString& sqlState = QString(), int fileCode = 0)
        : TAppError(PasswordHash::MaskPasswords(engineMessage + QStringLiteral("\n\n") + statement)),
          m_sqlState(sqlState), m_fileCode(fileCode) {}
    const QString& sqlState() const { return m_sqlState; }
    int fileCode() const { return m_fileCode; }
    bool duplicateKey() const { return m_sqlState == QLatin1String("23505"); }
    // The server went away (network, restart, the session ended by an administrator).
    bool connectionLost() const { return m_sqlState.startsWith(QLatin1String("08")); }

private:
    QString m_sqlState;
    int m_fileCode = 0;
};

// What a libpq connection string (keywords or URI) says before anyone connects with it.
struct TConnInfoCheck {
    QString error;            // the library's reason it cannot be read; "" when it can
    bool hasPassword = false; // it carries a password ("password=..." or user:secret@ in a URI)
    QString user;             // the role it names; "" for libpq's default
    // What it switches off of the program's protections: "sslmode=disable" and the like (no
    // or optional TLS), and options that lift the program's time limits. One Chinese line each.
    QStringList weakened;
};
TConnInfoCheck CheckConnInfo(const QString& connInfo);

class TConnection {
public:
    TConnection() = default;
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Opens (and, like the engine, creates when missing) the file. Throws TDbError.
    void open(const QString& fileName);
    // Connects to a PostgreSQL server: a libpq connection string ("host=... dbname=...") or
    // URI; the password comes from libpq's own sources (~/.pgpass, PGPASSWORD), never from us.
    // Throws TDbError.
    // login: a server role and its typed password, given to libpq after the string (so they
    // win over its user) and never kept by the program; an empty password leaves libpq's own
    // sources to it.
    void openServer(const QString& connInfo, const QString& loginRole = QString(),
                    const QString& loginPassword = QString());
    // Works on a file connection made elsewhere (maintenance copies); it is not closed here.
    void attach(sqlite3* db);
    void close();
    bool isOpen() const { return m_db != nullptr || m_pg != nullptr; }
    TEngine engine() const { return m_engine; }
    bool isServer() const { return m_engine == TEngine::PostgreSQL; }
    // The file connection for code that still speaks the SQLite API; nullptr on a server.
    sqlite3* handle() const { return m_db; }
    pg_conn* serverHandle() const { return m_pg; }
    // "dbname 于 host:port" for the status bar; "" for a file.
    QString serverName() const;
    const QString& connInfo() const { return m_connInfo; }

    // Runs a statement that returns no rows. Throws TDbError.
    void exec(const QString& statement);
    // Runs several statements separated by semicolons (schema scripts). Throws TDbError.
    void execScript(const QString& script);
    // Rows changed by the last insert, update or delete run through exec.
    qint64 changes() const;
    // The key the last insert into a table with an integer key gave its row.
    qint64 lastInsertId();
    // True while a transaction is open (also one a failure has spoilt on the server).
    bool inTransaction() const;
    // Runs a select and counts its rows without keeping them. Throws TDbError.
    qint64 countRows(const QString& statement);
    // The first column of the first row as an integer, for selects with integer
    // parameters ?1, ?2...; nullopt for no row or NULL. Throws TDbError.
    std::optional<qint64> scalarInt(const QString& statement,
                                    std::initializer_list<qint64> params = {});
    // The first column of the first row as text, for selects with text parameters ?1, ?2...;
    // nullopt for no row, "" for NULL. Throws TDbError.
    std::optional<QString> scalarText(const QString& statement,
                                      std::initializer_list<QString> params = {});

    // Every list open on the connection lets go of its rows (a restore replaces the file
    // under them); the windows owning them re-read when told.
    void closeQueries();

    // ---- the server's side, for TQuery and TStatement ------------------------------------
    // Reconnects a connection the server dropped (the next action after a lost connection);
    // throws TDbError with the lost-connection message when the server cannot be reached.
    void ensureServer(const QString& statement);
    // Turns a failed server call into TDbError; r may be null. Frees nothing.
    [[noreturn]] void throwServerError(pg_result* r, const QString& statement);

private:
    void setUpSession();

    TEngine m_engine = TEngine::SQLite;
    sqlite3* m_db = nullptr;
    bool m_borrowed = false;
    pg_conn* m_pg = nullptr;
    QString m_connInfo;
    qint64 m_pgChanges = 0;
    bool m_wasInTransaction = false;
    bool m_brokenTransaction = false;
    friend class TQuery;
    friend class TStatement; // keeps changes() true for its writes on a server
    std::vector<class TQuery*> m_queries; // alive on this connection, for closeQueries
};

// A prepared statement with bound parameters ?1, ?2... on either engine (written "$1" for the
// server, by the dialect). Rows are read with step(); reset() runs it again with new values.
class TStatement {
public:
    TStatement(TConnection& connection, const QString& sql);
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    void bind(int index, qint64 value);
    void bind(int index, double value);
    void bind(int index, const QString& value);
    void bindText(int index, const QByteArray& utf8);
    void bindNull(int index);
    // True for a row, false at the end; throws TDbError on failure.
    bool step();
    // Ready to run again; the bound values stay until replaced.
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    // A file's REAL value: read it with real(), its text would be formatted by the engine.
    bool isStoredReal(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    // The value as the engine gives it as text (UTF-8); "" for NULL.
    std::string text(int column) const;
    QString qtext(int column) const { return QString::fromStdString(text(column)); }
    const QString& sql() const { return m_sql; }

private:
    TConnection& m_connection;
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    // server: the values as text, the result and the row read
    std::vector<std::optional<QByteArray>> m_params;
    QByteArray m_serverSql;
    pg_result* m_result = nullptr;
    int m_row = -1;
    bool m_ran = false;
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

    // A column of rows the program computed itself (handed over with TQuery::OpenRows).
    static FieldDef Computed(const char* name, const char* decl, FieldType type) {
        return FieldDef{QString::fromLatin1(name), QString::fromLatin1(decl), type};
    }
};

class TQuery : public QObject {
    Q_OBJECT
public:
    explicit TQuery(TConnection& connection, QObject* parent = nullptr);
    ~TQuery() override;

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
    // Closes and hands over the emptied store of the last result for OpenRows to get back: a
    // report re-read at the same size reuses its memory.
    TCellStore TakeCells();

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

    // Direct access for grids: null, qint64, double or QString. A windowed result reads the
    // row's chunk when it is not kept; the reference holds until another chunk is read.
    const QVariant& Value(int row, int column) const {
        if (m_windowed)
            return windowValue(row, column);
        return m_values[size_t(row) * m_fields.size() + size_t(column)];
    }
    QString ValueText(int row, int column) const { return ValueToText(Value(row, column)); }
    static QString ValueToText(const QVariant& value);

    // ---- a list shown by a grid, read as it is scrolled to ------------------------------
    // From the next Open a result of more than kWholeRows rows is not loaded whole: its count
    // comes from one aggregate and its rows in chunks of kChunkRows when first asked for; the
    // kKeptChunks chunks asked for last are kept, so memory stays the same at any size.
    // keyField (one value per row) breaks ties of OrderBy and finds a row again after one.
    void setWindowed(bool on, const QString& keyField = QString());
    // The open result is read in chunks.
    bool Windowed() const { return m_windowed; }
    const QString& keyField() const { return m_keyField; }
    static constexpr int kChunkRows = 1000;
    static constexpr int kWholeRows = kChunkRows;
    static constexpr size_t kKeptChunks = 40;
    // Orders a windowed result on the engine by a field (numbersAsText: text holding numbers,
    // ordered by value), empty values first; equal values keep the list's own order (by the
    // key). field < 0: the statement's own order. Throws TDbError.
    void OrderBy(int field, bool descending, bool numbersAsText = false);
    // The engine's search of a windowed result: the first row after `from` (forward) or
    // before it whose text in one of the fields contains text, ignoring case; from -1 starts
    // at the end searched from. -1 when there is none. Throws TDbError.
    int FindRow(const std::vector<int>& fields, const QString& text, int from, bool forward);
    // Where the row holding key in the key field is now; -1 when it is not in the result.
    int RowOfKey(const QVariant& key);

signals:
    // After every Open and Close, so a bound view resets.
    void stateChanged();
    // A chunk could not be read while the grid was painting (the server went away): its cells
    // show empty and the owner tells the user. Sent once the paint is over.
    void chunkFailed(const QString& message);

private:
    bool clear(); // drops the result silently; true when there was one
    void load();
    // Reads rows of statement into values (at most cap, -1: all); sets *more when there is a
    // further row. fields is filled when given.
    int readRows(const QString& statement, int cap, std::vector<FieldDef>* fields,
                 TCellStore& values, bool* more = nullptr);
    int readFileRows(const QString& statement, int cap, std::vector<FieldDef>* fields,
                     TCellStore& values, bool* more);
    int readServerRows(const QString& statement, int cap, std::vector<FieldDef>* fields,
                       TCellStore& values, bool* more);
    // The statement's rows in the order OrderBy asked for.
    QString orderedStatement() const;
    const QVariant& windowValue(int row, int column) const;
    void readChunk(int chunk);
    // The row number of the first row after `after` (before it, backward) meeting condition.
    int positionWhere(const QString& condition, int after, bool forward);
    QString keyColumn() const;

    friend class TConnection;
    TConnection& m_connection;
    bool m_detached = false; // the connection went first (a test's list kept past its module)
    QString m_sql;
    bool m_active = false;
    std::vector<FieldDef> m_fields;
    TCellStore m_values;
    int m_rowCount = 0;
    int m_recNo = 0;

    bool m_wantWindowed = false;
    QString m_keyField;
    bool m_windowed = false;
    bool m_keyDescending = false; // the list's own order runs the key down (newest first)
    QString m_orderBy;            // " order by ..." of OrderBy; "" for the statement's own
    struct Chunk {
        TCellStore cells;
        quint64 used = 0;
    };
    mutable std::map<int, Chunk> m_chunks;
    mutable quint64 m_uses = 0;
    mutable bool m_failureQueued = false;
};
