#pragma once
// The fixture of the data module's tests: a fresh delivered database in a temporary folder,
// a data module whose messages are recorded in `shown`, and the run log beside it.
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
    std::unique_ptr<TDMProject> dm;
    std::unique_ptr<TLogFile> log;
    QStringList shown;

    void SetUp() override {
        ResetRunGlobals();
        dbPath = CreateFreshDatabase(dir);
        log = std::make_unique<TLogFile>(dir.filePath(QStringLiteral("Log")),
                                         QStringLiteral("Tallyvane"));
        LogFile = log.get();
        open();
    }
    void TearDown() override {
        dm.reset();
        LogFile = nullptr;
        ResetRunGlobals();
    }
    // (Re)opens the data module on the file, as a new start of the program would.
    void open() {
        dm.reset();
        dm = std::make_unique<TDMProject>(dbPath, dir.path() + QStringLiteral("/"));
        dm->ShowErrorMessage = [this](const QString& t) { shown << t; };
    }
    // Statements run on the file outside the data module (fixtures, injected faults).
    void exec(const QString& sql) { ExecOnFile(dbPath, sql); }
    int count(const QString& table, const QString& where = QString()) {
        return dm->ReadTableRecordCount(table, where).value_or(-1);
    }
    // Today's run log as text.
    QString logText() const {
        QFile f(log->fileNameFor(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? gbk::decode(f.readAll()) : QString();
    }
};
