// A long list in a grid read in chunks: scrolled to its end and back, sorted by a title click
// and searched, it shows what a whole read of the same list shows, on both engines. The
// length comes from TALLYVANE_LONG_LIST_ROWS (200,000 unless set).
#include "DataGrid.h"
#include "DataModuleFixture.h"
#include "ScriptedDialogs.h"
#include "UDM.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

int longListRows() {
    const int rows = qEnvironmentVariableIntValue("TALLYVANE_LONG_LIST_ROWS");
    return rows > 0 ? rows : 200000;
}

struct LongList : EngineTest {
    std::unique_ptr<TQuery> windowed, whole;
    std::unique_ptr<DataGrid> grid;
    ScriptedDialogs dialogs;
    int rows = 0;
    int key = -1, quantity = -1, name = -1, remark = -1; // fields of the list

    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        rows = longListRows();
        dm->ASQLite3DB.exec(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'水泥','P.O 42.5','吨'),"
            "(2,'电缆','YJV','米'),(3,'钢管','管径20','根')"));
        dm->ASQLite3DB.exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一')"));
        // Quantities repeat (ties for the sort) and some are empty; remarks are unique.
        dm->ASQLite3DB.exec(QStringLiteral(
            "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) with recursive k(i) as "
            "(select 1 union all select i+1 from k where i<%1) select 1+i%3, case when i%50=0 "
            "then '' else cast(i%97 as text) || '.5' end, '2024-01-01', 'HT-1', 'r' || "
            "cast(i as text) || 'x' from k")
                                .arg(rows));
        CurrentProjectNo = QStringLiteral("HT-1");
        windowed = std::make_unique<TQuery>(dm->ASQLite3DB);
        windowed->setWindowed(true, QStringLiteral("SSXH"));
        whole = std::make_unique<TQuery>(dm->ASQLite3DB);
        dm->Read_XMRK_Info(*whole, CurrentProjectNo);
        ASSERT_EQ(whole->RecordCount(), rows);
        key = whole->FieldIndex(QStringLiteral("SSXH"));
        quantity = whole->FieldIndex(QStringLiteral("SSRKSL"));
        name = whole->FieldIndex(QStringLiteral("SBMC"));
        remark = whole->FieldIndex(QStringLiteral("SSBZ"));

        grid = std::make_unique<DataGrid>();
        grid->setColumns({{QStringLiteral("SSXH"), QStringLiteral("序号"), 70},
                          {QStringLiteral("SBMC"), QStringLiteral("物品名称"), 100},
                          GridColumn(QStringLiteral("SSRKSL"), QStringLiteral("入库数量"), 80)
                              .holdingNumbers(),
                          {QStringLiteral("SSBZ"), QStringLiteral("备注"), 100}});
        grid->setQuery(windowed.get());
        grid->resize(500, 400);
        grid->show();
        dm->Read_XMRK_Info(*windowed, CurrentProjectNo);
        QApplication::processEvents();
        ASSERT_TRUE(windowed->Windowed());
    }
    void TearDown() override {
        grid.reset();
        windowed.reset();
        whole.reset();
        EngineTest::TearDown();
    }

    // The record numbers of the rows on screen, read from the grid's cells.
    QStringList shownKeys() {
        QApplication::processEvents();
        QTableView* view = grid->view();
        QStringList out;
        for (int r = std::max(0, view->rowAt(0)); r >= 0 && r < grid->rowCount(); ++r) {
            if (view->rowViewportPosition(r) >= view->viewport()->height())
                break;
            out << grid->cellText(r, 0);
        }
        return out;
    }
    QStringList wholeKeys(int from, int count) {
        QStringList out;
        for (int r = from; r < from + count; ++r)
            out << whole->ValueText(r, key);
        return out;
    }
    void clickTitle(int column) {
        QHeaderView* h = grid->view()->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                                 h->height() / 2));
    }
};

TEST_P(LongList, ScrolledToItsEndAndBackShowsTheRowsOfAWholeRead) {
    EXPECT_EQ(grid->rowCount(), rows);
    QScrollBar* bar = grid->view()->verticalScrollBar();
    // Screenful by screenful at the start, then jumps across the chunks to the end and back.
    const auto expectShownAt = [&](const char* where) {
        const QStringList keys = shownKeys();
        ASSERT_FALSE(keys.isEmpty()) << where;
        const int first = grid->view()->rowAt(0);
        EXPECT_EQ(keys, wholeKeys(first, int(keys.size()))) << where << " row " << first;
    };
    for (int step = 0; step < 5; ++step) {
        bar->setValue(step * bar->pageStep());
        expectShownAt("start");
    }
    for (int value : {bar->maximum() / 3, bar->maximum(), bar->maximum() * 2 / 3, 0}) {
        bar->setValue(value);
        expectShownAt("jump");
    }
    // Every value of every row, read from the end to the start through the chunks.
    for (int r = rows - 1; r >= 0; --r)
        for (int c = 0; c < whole->FieldCount(); ++c)
            if (windowed->Value(r, c) != whole->Value(r, c)) {
                ADD_FAILURE() << "row " << r << " column " << c;
                return;
            }
}

TEST_P(LongList, EngineSortFindAndRememberedRowMatchTheWholeList) {
    // The record chosen before the sort stays current after it, wherever it moved to.
    grid->setCurrentRow(123);
    const QString chosen = grid->currentFieldText(QStringLiteral("SSXH"));

    QueryTableModel inMemory;
    inMemory.setColumns(grid->columns());
    inMemory.setQuery(whole.get());
    for (int column : {2, 0}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            clickTitle(column); // up first, down on the second click
            ASSERT_EQ(grid->sortColumn(), column);
            ASSERT_EQ(grid->sortOrder(), order);
            inMemory.sort(column, order);
            for (int r : {0, 1, 49, 1000, 1001, rows / 2, rows - 2, rows - 1})
                ASSERT_EQ(grid->cellText(r, 0), inMemory.text(r, 0))
                    << "column " << column << " order " << order << " row " << r;
            EXPECT_EQ(grid->currentFieldText(QStringLiteral("SSXH")), chosen);
        }
    }

    // The find dialog's search: forward and backward from the current row, by the engine.
    grid->sortByColumn(-1, Qt::AscendingOrder);
    const int target = rows - 7;
    const QString text = whole->ValueText(target, remark); // unique
    grid->setCurrentRow(5);
    EXPECT_TRUE(grid->findText(text, 3, true));
    EXPECT_EQ(grid->currentRow(), target);
    EXPECT_FALSE(grid->findText(text, 3, true));
    EXPECT_EQ(grid->currentRow(), target);
    grid->setCurrentRow(rows - 1);
    EXPECT_TRUE(grid->findText(text.toUpper(), -1, false)); // case ignored
    EXPECT_EQ(grid->currentRow(), target);
    EXPECT_FALSE(grid->findText(QStringLiteral("no such text"), -1, true));
}

INSTANTIATE_ON_BOTH_ENGINES(LongList);

} // namespace
