#pragma once
// A data grid with the overview's columns over a query on a fresh database that holds the
// given rows; dialogs are scripted.
#include "DataGrid.h"
#include "ScriptedDialogs.h"
#include "SqlQuery.h"
#include "TestDb.h"
#include "UMain.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

struct OverviewGridFixture : ::testing::Test {
    QTemporaryDir dir;
    TConnection db;
    std::unique_ptr<TQuery> query;
    std::unique_ptr<DataGrid> grid;
    ScriptedDialogs dialogs;

    void TearDown() override { grid.reset(); }

    void build(const QString& rowsSql) {
        const QString path = CreateFreshDatabase(dir);
        ExecOnFile(path, rowsSql);
        db.open(path);
        query = std::make_unique<TQuery>(db);
        grid = std::make_unique<DataGrid>();
        grid->setObjectName(QStringLiteral("DBGridEh_StockList"));
        grid->setColumns(TFrmMain::StockListColumns());
        grid->setQuery(query.get());
    }
    void open(const QString& sql) {
        query->setSQL(sql);
        query->Open();
        QApplication::processEvents();
    }
};
