#pragma once
// The fixture of the data module's tests: a fresh delivered database (a file in a temporary
// folder, or a schema of its own on the test server), a data module whose messages are
// recorded in `shown`, and the run log beside it. EngineTest runs a test on both engines.
#include "GbkCodec.h"
#include "TestDb.h"
#include "UDM.h"
#include "UPublic.h"
#include "uProgLog.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

struct DataModuleTest : ::testing::Test {
    QTemporaryDir dir;
    QString dbPath;
    std::unique_ptr<TServerSchema> server;
    std::unique_ptr<TDMProject> dm;
    std::unique_ptr<TLogFile> log;
    QStringList shown;

    virtual TEngine engine() const { return TEngine::SQLite; }
    bool onServer() const { return engine() == TEngine::PostgreSQL; }

    void SetUp() override {
        ResetRunGlobals();
        if (onServer()) {
            if (TestServer().isEmpty())
                GTEST_SKIP() << "no test server (TALLYVANE_TEST_PG); scripts/test starts one";
            server = std::make_unique<TServerSchema>();
        } else {
            dbPath = CreateFreshDatabase(dir);
        }
        log = std::make_unique<TLogFile>(dir.filePath(QStringLiteral("Log")),
                                         QStringLiteral("Tallyvane"));
        LogFile = log.get();
        open();
    }
    void TearDown() override {
        dm.reset();
        server.reset();
        LogFile = nullptr;
        ResetRunGlobals();
    }
    // (Re)opens the data module on the database, as a new start of the program would.
    void open() {
        dm.reset();
        const QString appPath = dir.path() + QStringLiteral("/");
        dm = onServer() ? std::make_unique<TDMProject>(TServerConnection{server->connInfo()}, appPath)
                        : std::make_unique<TDMProject>(dbPath, appPath);
        dm->ShowErrorMessage = [this](const QString& t) { shown << t; };
    }
    // Statements run on the database outside the data module (fixtures, injected faults).
    void exec(const QString& sql) {
        if (onServer())
            server->exec(sql);
        else
            ExecOnFile(dbPath, sql);
    }
    // A trigger that makes every `event` (insert, update, delete) on table fail with message.
    void failOn(const QString& name, const QString& event, const QString& table,
                const QString& message) {
        if (!onServer()) {
            exec(QStringLiteral("create trigger %1 before %2 on %3 begin select raise(abort,'%4'); end;")
                     .arg(name, event, table, message));
            return;
        }
        exec(QStringLiteral("create function %1_f() returns trigger language plpgsql as $$ begin "
                            "raise exception '%4'; end $$; create trigger %1 before %2 on %3 "
                            "for each row execute function %1_f();")
                 .arg(name, event, table, message));
    }
    void dropTrigger(const QString& name, const QString& table) {
        exec(onServer() ? QStringLiteral("drop trigger %1 on %2;").arg(name, table)
                        : QStringLiteral("drop trigger %1;").arg(name));
    }
    // The engine's own words for a failure, where a test names them.
    QString says(const char* sqlite, const char* server) const {
        return QString::fromUtf8(onServer() ? server : sqlite);
    }
    int count(const QString& table, const QString& where = QString()) {
        return dm->ReadTableRecordCount(table, where).value_or(-1);
    }
    // Today's run log as text.
    QString logText() const {
        QFile f(log->fileNameFor(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? gbk::decode(f.readAll()) : QString();
    }
};

// The rows the statements read, as one text: what a refused write must leave as it was.
inline QString RowsText(TConnection& db, std::initializer_list<const char*> statements) {
    QString out;
    for (const char* sql : statements) {
        TQuery q(db);
        q.setSQL(QString::fromLatin1(sql));
        q.Open();
        for (int row = 0; row < q.RecordCount(); ++row) {
            for (int column = 0; column < q.FieldCount(); ++column)
                out += q.ValueText(row, column) + QLatin1Char('|');
            out += QLatin1Char(';');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// A data-module test that runs on the file and on the test server.
struct EngineTest : DataModuleTest, ::testing::WithParamInterface<TEngine> {
    TEngine engine() const override { return GetParam(); }
};

inline std::string EngineName(const ::testing::TestParamInfo<TEngine>& info) {
    return info.param == TEngine::SQLite ? "SQLite" : "PostgreSQL";
}

#define INSTANTIATE_ON_BOTH_ENGINES(Fixture)                                                        \
    INSTANTIATE_TEST_SUITE_P(Engines, Fixture,                                                     \
                             ::testing::Values(TEngine::SQLite, TEngine::PostgreSQL), EngineName)
