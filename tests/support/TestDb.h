#pragma once
// Fresh databases made from the delivered schema, in a temporary folder per test.
#include <QString>
#include <QTemporaryDir>

// Path of the delivered schema script (set by the build).
QString SchemaScriptPath();

// Creates a database file from the delivered schema and rows, with the schema additions a
// first start of the program makes (so opening it makes no backup); returns its path.
QString CreateFreshDatabase(const QTemporaryDir& dir, const QString& name = QStringLiteral("XMDB.db"));

// Runs extra statements on a database file (fixtures), outside the program's data module.
void ExecOnFile(const QString& dbPath, const QString& statements);

// ---- the test server (scripts/pg-test-cluster, started by scripts/test) ---------------------

struct pg_conn;

// The test server's connection string from TALLYVANE_TEST_PG; "" when no server runs, and
// the tests that need one skip.
QString TestServer();

// A schema of its own on the test server for one test, dropped again at the end: the data
// module sees an empty database and makes the program's tables in it. A whole database of its
// own where a test works on the database as a whole (pg_dump, pg_restore).
class TServerSchema {
public:
    enum Scope { Schema, Database };
    explicit TServerSchema(Scope scope = Schema);
    ~TServerSchema();
    TServerSchema(const TServerSchema&) = delete;
    TServerSchema& operator=(const TServerSchema&) = delete;
    // The server's connection string naming this schema (or database).
    const QString& connInfo() const { return m_connInfo; }
    // The schema's own name (a login role granted on it is named after it).
    const QString& name() const { return m_name; }
    // Runs statements (several, separated by semicolons) outside the data module.
    void exec(const QString& statements);

private:
    Scope m_scope;
    QString m_name;
    QString m_connInfo;
    pg_conn* m_pg = nullptr;
};
