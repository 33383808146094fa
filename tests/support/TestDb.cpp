/*
 * Builds databases for tests: SQLite files made from the schema script plus the data module's
 * schema additions, and, on the PostgreSQL test server, a schema or whole database per
 * TServerSchema, created in its constructor and dropped in its destructor. Each failure throws
 * std::runtime_error carrying the engine's own message.
 */
#include "TestDb.h"

#include <QCoreApplication>
#include "UDM.h"

#include <QFile>
#include <atomic>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>

QString SchemaScriptPath() { return QStringLiteral(TALLYVANE_SCHEMA_SQL); }

void ExecOnFile(const QString& dbPath, const QString& statements) {
    sqlite3* db = nullptr;
    // sqlite3_open creates a missing file, which is how CreateFreshDatabase makes a new database;
    // the handle is closed even on failure, as SQLite may still allocate one.
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open test database");
    }
    char* err = nullptr;
    const int rc = sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &err);
    // The error text is copied before sqlite3_free releases it, so the exception can still carry
    // it.
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("fixture statements failed: " + message);
}

QString CreateFreshDatabase(const QTemporaryDir& dir, const QString& name) {
    QFile script(SchemaScriptPath());
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error("schema script missing");
    const QString path = dir.filePath(name);
    // Additions are joined so each ends with its own semicolon: additions A and B become "A;\nB;".
    ExecOnFile(path, QString::fromUtf8(script.readAll()) + QLatin1Char('\n') +
                         TDMProject::SchemaAdditions().join(QStringLiteral(";\n")) +
                         QLatin1Char(';'));
    return path;
}

QString TestServer() { return qEnvironmentVariable("TALLYVANE_TEST_PG"); }

namespace {

void run(PGconn* pg, const QString& statements) {
    PGresult* r = PQexec(pg, statements.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    const std::string message = PQresultErrorMessage(r);
    PQclear(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("server statements failed: " + message);
}

PGconn* connectTo(const QString& connInfo) {
    PGconn* pg = PQconnectdb(connInfo.toUtf8().constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(pg);
        PQfinish(pg);
        throw std::runtime_error("test server unreachable: " + message);
    }
    // An empty notice processor keeps server notices, such as those from "drop ... if exists", out
    // of the test output.
    PQsetNoticeProcessor(pg, [](void*, const char*) {}, nullptr);
    return pg;
}

} // namespace

TServerSchema::TServerSchema(Scope scope) : m_scope(scope) {
    // The counter is shared by every instance in the process, so names run t4321_1, t4321_2 (d for
    // databases); the pid keeps parallel test processes apart.
    static std::atomic<int> counter{0};
    m_name = QStringLiteral("%1%2_%3")
                 .arg(scope == Schema ? QLatin1Char('t') : QLatin1Char('d'))
                 .arg(QCoreApplication::applicationPid())
                 .arg(++counter);
    if (scope == Database) {
        PGconn* admin = connectTo(TestServer());
        try {
            run(admin, QStringLiteral("create database %1").arg(m_name));
        } catch (...) {
            PQfinish(admin);
            throw;
        }
        PQfinish(admin);
        // A later keyword wins over the same keyword earlier in the string.
        m_connInfo = TestServer() + QStringLiteral(" dbname=%1").arg(m_name);
        m_pg = connectTo(m_connInfo);
        return;
    }
    // Connections made from connInfo get the search path through options; this object's own
    // connection sets it after creating the schema.
    m_connInfo = TestServer() + QStringLiteral(" options='-csearch_path=%1'").arg(m_name);
    m_pg = connectTo(TestServer());
    run(m_pg, QStringLiteral("create schema %1; set search_path = %1").arg(m_name));
}

TServerSchema::~TServerSchema() {
    if (m_scope == Database) {
        // The database's own connection is closed before the drop; errors are swallowed so the
        // destructor never throws.
        PQfinish(m_pg);
        try {
            PGconn* admin = connectTo(TestServer());
            run(admin, QStringLiteral("drop database if exists %1 with (force)").arg(m_name));
            PQfinish(admin);
        } catch (...) {
        }
        return;
    }
    try {
        run(m_pg, QStringLiteral("drop schema if exists %1 cascade").arg(m_name));
    } catch (...) {
    }
    PQfinish(m_pg);
}

void TServerSchema::exec(const QString& statements) { run(m_pg, statements); }
