// The data grid over a live query: footer, sorting, finding, clicks, row heights, frozen
// columns, and the export's failure path.
#include "DataGrid.h"
#include "FileSizeLimit.h"
#include "GridExport.h"
#include "GridPrinter.h"
#include "GridClicks.h"
#include "GridFixture.h"
#include "HandlerGuard.h"
#include "ScriptedDialogs.h"
#include "TestDb.h"
#include "UMain.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kOverview =
    QStringLiteral("select * from V_StockList where SLHTBH='HT-1' order by SLXH");

struct GridTest : OverviewGridFixture {
    void SetUp() override {
        build(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values"
            " (1,'水泥','P.O 42.5','吨'),(2,'电缆','YJV-3×95','米'),"
            " (3,'钢管','管径20','根'),(4,'安全帽','Φ9','个'),"
            " (5,'螺丝','Φ10','套');"
            "insert into StockList(SLXH,SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values"
            " (1,1,9,9,0,'HT-1'),(2,2,100,120,20,'HT-1'),(3,3,10,10,0,'HT-1'),"
            " (4,4,NULL,5,NULL,'HT-1'),(5,5,2.5,3,0.5,'HT-1'),"
            " (6,1,1,1,0,'HT-2');"));
        grid->resize(900, 300);
        grid->show();
        open(kOverview);
    }

    // SLXH of every row in the order shown.
    QStringList shownNumbers() const {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->cellText(r, 0);
        return out;
    }
    QHeaderView* titles() const { return grid->view()->horizontalHeader(); }
    void clickTitle(int column) {
        QHeaderView* h = titles();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                                 h->height() / 2));
    }
    void clickCell(int row, int column) {
        const QRect cell = grid->view()->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

TEST_F(GridTest, FooterShowsStaticTextsAndTheLoadedRowCount) {
    const QStringList expected = {QStringLiteral("共计："),
                                  QStringLiteral("5"),
                                  QStringLiteral("条记录"),
                                  QString(),
                                  QString(),
                                  QString(),
                                  QString()};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(grid->footerCellText(c), expected[c]) << c;

    open(kOverview + QStringLiteral(" limit 2"));
    EXPECT_EQ(grid->footerCellText(1), QStringLiteral("2"));
    query->Close();
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(grid->footerCellText(1), QStringLiteral("0"));
}

TEST_F(GridTest, FollowsTheQueryThroughOpenAndClose) {
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    grid->sortByColumn(4, Qt::DescendingOrder);
    ASSERT_EQ(titles()->sortIndicatorSection(), 4);

    open(kOverview);
    EXPECT_GE(resets.count(), 1);
    EXPECT_EQ(grid->sortColumn(), -1);
    EXPECT_EQ(titles()->sortIndicatorSection(), -1);
    EXPECT_EQ(shownNumbers(), QStringList({"1", "2", "3", "4", "5"}));
    // A freshly opened list stands on its first row.
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentFieldText(QStringLiteral("SBMC")), QStringLiteral("水泥"));

    const auto before = resets.count();
    query->Close();
    EXPECT_EQ(resets.count(), before + 1);
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(grid->currentRow(), -1);
    EXPECT_EQ(grid->currentFieldText(QStringLiteral("SLXH")), QString());
}

TEST_F(GridTest, FooterFollowsColumnResizeMoveAndScroll) {
    grid->resize(600, 300);
    QApplication::processEvents();
    // Left edges and widths, both in the grid's coordinates.
    const auto expectAligned = [&](const char* step) {
        for (int c : grid->visibleColumns()) {
            const QRect cell = grid->footerCellRect(c);
            const int footerLeft = grid->footerBar()->mapTo(grid.get(), cell.topLeft()).x();
            const QTableView* shownIn = grid->frozenView() && grid->frozenView()->isVisible() &&
                                                !grid->frozenView()->isColumnHidden(c)
                                            ? grid->frozenView()
                                            : grid->view();
            const QHeaderView* h = shownIn->horizontalHeader();
            const int titleLeft =
                h->viewport()->mapTo(grid.get(), QPoint(h->sectionViewportPosition(c), 0)).x();
            EXPECT_EQ(footerLeft, titleLeft) << step << " column " << c;
            EXPECT_EQ(cell.width(), h->sectionSize(c)) << step << " column " << c;
        }
    };
    expectAligned("initial");
    grid->view()->setColumnWidth(0, 150);
    expectAligned("resized");
    titles()->moveSection(titles()->visualIndex(2), 0);
    expectAligned("moved");
    grid->view()->horizontalScrollBar()->setValue(200);
    QApplication::processEvents();
    ASSERT_GT(grid->view()->horizontalScrollBar()->value(), 0);
    expectAligned("scrolled");
    grid->setRowIndicator(true);
    QApplication::processEvents();
    expectAligned("with indicator");

    // A frozen column stays put, in the title row and in the footer alike.
    grid->setFrozenColumns(1);
    QApplication::processEvents();
    const int frozen = grid->visibleColumns().front();
    const int before = grid->footerCellRect(frozen).left();
    grid->view()->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(grid->footerCellRect(frozen).left(), before);
    expectAligned("frozen");
}

TEST_F(GridTest, TitleClickSortsAscendingThenDescendingByValue) {
    struct Case {
        int column;
        QStringList ascending; // SLXH in the order shown
    } cases[] = {
        // Numbers by value (as text 10 < 100 < 2.5 < 9); the empty value first.
        {4, {"4", "5", "1", "3", "2"}},
        // Chinese names in pinyin order: an, dian, gang, luo, shui.
        {1, {"4", "2", "3", "5", "1"}},
        // Chinese before Latin and Greek; digits inside a text by value: Φ9 before Φ10.
        {2, {"3", "1", "2", "4", "5"}},
    };
    for (const Case& c : cases) {
        clickTitle(c.column);
        EXPECT_EQ(shownNumbers(), c.ascending) << c.column;
        EXPECT_EQ(titles()->sortIndicatorSection(), c.column);
        EXPECT_EQ(titles()->sortIndicatorOrder(), Qt::AscendingOrder);

        clickTitle(c.column);
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(shownNumbers(), descending) << c.column;
        EXPECT_EQ(titles()->sortIndicatorOrder(), Qt::DescendingOrder);
    }
    // The query's rows themselves never moved.
    EXPECT_EQ(query->ValueText(0, query->FieldIndex(QStringLiteral("SLXH"))), QStringLiteral("1"));
}

TEST_F(GridTest, CellClickMakesTheRowCurrentBeforeSignalling) {
    grid->sortByColumn(1, Qt::AscendingOrder); // 安全帽 (SLXH 4) first
    QStringList seen;
    QObject::connect(grid.get(), &DataGrid::cellClicked, [&] {
        seen << grid->currentFieldText(QStringLiteral("SLXH"))
             << grid->currentFieldText(QStringLiteral("SLJCKXH")) // not a grid column
             << grid->currentFieldText(QStringLiteral("SBMC"));
    });
    clickCell(2, 3);
    EXPECT_EQ(seen, QStringList({"3", "3", "钢管"}));
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_THROW(grid->currentFieldText(QStringLiteral("NOSUCH")), TAppError);
}

// A right click is a click on the row under the pointer, reported before the pop-up request:
// in the scrolled cells, in the frozen ones and on the row indicator alike.
TEST_F(GridTest, RightClickMakesTheRowUnderThePointerCurrentBeforeThePopUp) {
    grid->setFrozenColumns(1);
    grid->setRowIndicator(true);
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid->window()->windowHandle()));
    clickCell(1, 2);
    ASSERT_EQ(grid->currentRow(), 1);
    QStringList events;
    QObject::connect(grid.get(), &DataGrid::cellClicked, [&] {
        events << QStringLiteral("click ") + grid->currentFieldText(QStringLiteral("SLXH"));
    });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid.get(), &QWidget::customContextMenuRequested, [&] {
        events << QStringLiteral("pop-up ") + grid->currentFieldText(QStringLiteral("SLXH"));
    });
    QHeaderView* indicator = grid->view()->verticalHeader();
    const auto indicatorPoint = [&](int row) {
        return QPoint(indicator->width() / 2,
                      indicator->sectionViewportPosition(row) + indicator->sectionSize(row) / 2);
    };
    const struct {
        QWidget* area;
        QPoint at;
        QString number;
    } cases[] = {
        {grid->view()->viewport(), GridCellPoint(grid->view(), 4, 2), "5"},
        {grid->frozenView()->viewport(), GridCellPoint(grid->frozenView(), 3, 0), "4"},
        {indicator->viewport(), indicatorPoint(2), "3"},
    };
    for (const auto& c : cases) {
        events.clear();
        ClickThroughWindow(c.area, c.at, Qt::RightButton);
        EXPECT_EQ(events, QStringList({"click " + c.number, "pop-up " + c.number}));
        EXPECT_EQ(grid->currentFieldText(QStringLiteral("SLXH")), c.number);
        QTest::mouseDClick(grid->window()->windowHandle(), Qt::RightButton, {},
                           c.area->mapTo(grid->window(), c.at));
        EXPECT_EQ(grid->currentFieldText(QStringLiteral("SLXH")), c.number);
    }
    // A left click on the indicator is a click on its row too.
    events.clear();
    ClickThroughWindow(indicator->viewport(), indicatorPoint(0), Qt::LeftButton);
    EXPECT_EQ(events, QStringList({"click 1"}));
    EXPECT_EQ(grid->currentRow(), 0);
}

// A click where there is no row drops the current row and says so, whatever the button and
// wherever the empty space: below the last row, beside the frozen columns, on an empty list.
TEST_F(GridTest, AClickWhereThereIsNoRowDropsTheCurrentRow) {
    grid->setFrozenColumns(1);
    grid->setRowIndicator(true);
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid->window()->windowHandle()));
    QStringList seen;
    QObject::connect(grid.get(), &DataGrid::cellClicked, [&] {
        seen << grid->currentFieldText(QStringLiteral("SLXH"));
    });
    QHeaderView* indicator = grid->view()->verticalHeader();
    const struct {
        QWidget* area;
        QTableView* view; // whose rows the point lies below
        Qt::MouseButton button;
    } cases[] = {
        {grid->view()->viewport(), grid->view(), Qt::LeftButton},
        {grid->view()->viewport(), grid->view(), Qt::RightButton},
        {grid->frozenView()->viewport(), grid->frozenView(), Qt::LeftButton},
        {indicator->viewport(), grid->view(), Qt::RightButton},
    };
    for (const auto& c : cases) {
        clickCell(2, 1);
        ASSERT_EQ(grid->currentRow(), 2);
        seen.clear();
        QPoint at = BelowLastGridRow(c.view);
        if (c.area == indicator->viewport())
            at.setX(indicator->width() / 2);
        ClickThroughWindow(c.area, at, c.button);
        EXPECT_EQ(grid->currentRow(), -1);
        EXPECT_EQ(seen, QStringList({""}));
    }

    // A search that found nothing: the grid is empty.
    open(QStringLiteral("select * from V_StockList where SLHTBH='none'"));
    ASSERT_EQ(grid->rowCount(), 0);
    seen.clear();
    ClickThroughWindow(grid->view()->viewport(), BelowLastGridRow(grid->view()), Qt::LeftButton);
    EXPECT_EQ(seen, QStringList({""}));
}

// A text too long for a few lines stops its row at kMaxRowLines lines and shows whole in a
// tooltip; texts that fit get no tooltip, and shorter wrapping texts still fit their rows.
TEST_F(GridTest, LongTextsStopAtAFewLinesAndShowWholeInATooltip) {
    QString longName;
    for (int i = 0; i < 1000; ++i)
        longName += QStringLiteral("超长名称测试文字");
    longName.truncate(10000);
    query->setSQL(QStringLiteral("update StockBase set SBMC='") + longName +
                  QStringLiteral("' where SBXH=2"));
    query->ExecSQL();
    query->setSQL(QStringLiteral("update StockBase set SBMC='两行的名称两行的' where SBXH=3"));
    query->ExecSQL();
    grid->view()->setColumnWidth(1, 80); // 两行的名称两行的 needs two lines
    open(kOverview);

    QHeaderView* rows = grid->view()->verticalHeader();
    const int one = grid->defaultRowHeight();
    EXPECT_EQ(rows->sectionSize(0), one);
    EXPECT_EQ(rows->sectionSize(1), grid->maxRowHeight());
    EXPECT_GT(rows->sectionSize(2), one);
    EXPECT_LT(rows->sectionSize(2), grid->maxRowHeight());
    EXPECT_LT(grid->maxRowHeight(), 4 * one);
    // The text itself is whole: what the export writes and what the tooltip shows.
    EXPECT_EQ(grid->cellText(1, 1), longName);
    EXPECT_EQ(grid->model()->index(1, 1).data(Qt::ToolTipRole).toString(), longName);

    const auto tooltipAt = [&](int row, int column) {
        QWidget* cells = grid->view()->viewport();
        const QPoint at = GridCellPoint(grid->view(), row, column);
        QHelpEvent help(QEvent::ToolTip, at, cells->mapToGlobal(at));
        QApplication::sendEvent(cells, &help);
        // A refused request comes back ignored (a tip shown before fades out on a timer).
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(1, 1), longName);
    EXPECT_EQ(tooltipAt(0, 1), QString());                     // 水泥 fits
    EXPECT_EQ(tooltipAt(2, 1), QString());                     // two lines, shown whole
    EXPECT_EQ(tooltipAt(1, 2), QString());                     // its model fits
    grid->view()->setColumnWidth(2, 30);                       // YJV-3×95 now needs more
    QApplication::processEvents();
    EXPECT_EQ(tooltipAt(1, 2), QStringLiteral("YJV-3×95"));
    QToolTip::hideText();
}

TEST_F(GridTest, FooterCellsAreVisibleToAssistiveTechnology) {
    QAccessibleInterface* footer = QAccessible::queryAccessibleInterface(grid->footerBar());
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->role(), QAccessible::Footer);
    // Reached from the grid, as a screen reader walks the window.
    QAccessibleInterface* gridIface = QAccessible::queryAccessibleInterface(grid.get());
    ASSERT_NE(gridIface, nullptr);
    EXPECT_GE(gridIface->indexOfChild(footer), 0);

    const auto texts = [&] {
        QStringList out;
        for (int i = 0; i < footer->childCount(); ++i) {
            QAccessibleInterface* cell = footer->child(i);
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            EXPECT_EQ(cell->parent(), footer);
            EXPECT_EQ(footer->indexOfChild(cell), i);
            out << cell->text(QAccessible::Name);
        }
        return out;
    };
    EXPECT_EQ(texts(), QStringList({"共计：", "5", "条记录", "", "", "", ""}));
    QAccessibleInterface* first = footer->child(0);
    EXPECT_EQ(first->text(QAccessible::Description), QStringLiteral("序号"));
    const QRect bar(grid->footerBar()->mapToGlobal(QPoint(0, 0)), grid->footerBar()->size());
    EXPECT_TRUE(bar.contains(first->rect())) << first->rect().x();
    EXPECT_EQ(footer->childAt(first->rect().center().x(), first->rect().center().y()), first);

    // The count follows a re-read; the cells follow the columns as shown.
    open(kOverview + QStringLiteral(" limit 2"));
    titles()->moveSection(titles()->visualIndex(2), 0);
    titles()->hideSection(4);
    EXPECT_EQ(texts(), QStringList({"条记录", "共计：", "2", "", "", ""}));
}

TEST_F(GridTest, RowIndicatorMarksTheCurrentRecord) {
    grid->setRowIndicator(true);
    QApplication::processEvents();
    EXPECT_TRUE(grid->view()->verticalHeader()->isVisible());
    const auto marker = [&](int row) {
        return grid->model()->headerData(row, Qt::Vertical).toString();
    };
    grid->setCurrentRow(1); // SLXH 2
    EXPECT_EQ(marker(1), QStringLiteral("▶"));
    EXPECT_EQ(marker(0), QString());
    grid->sortByColumn(0, Qt::DescendingOrder); // SLXH 2 is now the fourth row
    EXPECT_EQ(grid->currentRow(), 3);
    EXPECT_EQ(marker(3), QStringLiteral("▶"));
    EXPECT_EQ(marker(1), QString());
}

TEST_F(GridTest, FindDialogSearchesForwardAndBackward) {
    QTest::keyClick(grid->view(), Qt::Key_F, Qt::ControlModifier);
    auto* dialog = grid->findChild<QDialog*>(QStringLiteral("GridFindDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("查找"));
    auto* text = dialog->findChild<QLineEdit*>(QStringLiteral("edtFindText"));
    auto* column = dialog->findChild<QComboBox*>(QStringLiteral("cbbFindColumn"));
    auto* next = dialog->findChild<QPushButton*>(QStringLiteral("btnFindNext"));
    auto* previous = dialog->findChild<QPushButton*>(QStringLiteral("btnFindPrevious"));
    ASSERT_TRUE(text && column && next && previous);
    ASSERT_EQ(column->count(), 8);
    EXPECT_EQ(column->itemText(0), QStringLiteral("全部列"));
    EXPECT_EQ(column->itemText(2), QStringLiteral("物品名称"));

    text->setText(QStringLiteral("φ")); // case-insensitive: matches Φ9 and Φ10
    next->click();
    EXPECT_EQ(grid->currentRow(), 3);
    next->click();
    EXPECT_EQ(grid->currentRow(), 4);
    EXPECT_TRUE(dialogs.messages.empty());
    next->click();
    EXPECT_EQ(grid->currentRow(), 4);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("未找到“φ”。"));
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("提示"));
    previous->click();
    EXPECT_EQ(grid->currentRow(), 3);

    // Restricted to the name column the model numbers are not found.
    column->setCurrentIndex(2);
    grid->setCurrentRow(0);
    next->click();
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(dialogs.messages.size(), 2u);
    text->setText(QStringLiteral("钢管"));
    next->click();
    EXPECT_EQ(grid->currentRow(), 2);
}

TEST_F(GridTest, RowsGrowOnlyWhereACellOnScreenWraps) {
    grid->resize(900, 130);
    QApplication::processEvents();
    QHeaderView* rows = grid->view()->verticalHeader();
    const int one = grid->defaultRowHeight();
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(rows->sectionSize(r), one) << r;

    grid->view()->setColumnWidth(1, 30); // a name of two or three characters wraps now
    QApplication::processEvents();
    EXPECT_GT(rows->sectionSize(0), one);
    EXPECT_EQ(rows->sectionSize(4), one); // below the visible part: not measured
    grid->view()->scrollToBottom();
    QApplication::processEvents();
    EXPECT_GT(rows->sectionSize(4), one);

    grid->view()->setColumnWidth(1, 300);
    QApplication::processEvents();
    EXPECT_EQ(rows->sectionSize(4), one);
}

TEST_F(GridTest, FrozenColumnsShareModelAndSelection) {
    grid->setFrozenColumns(2);
    QApplication::processEvents();
    QTableView* frozen = grid->frozenView();
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->model(), grid->view()->model());
    EXPECT_EQ(frozen->selectionModel(), grid->view()->selectionModel());
    const auto frozenColumns = [&] {
        std::vector<int> out;
        for (int c = 0; c < 7; ++c)
            if (!frozen->isColumnHidden(c))
                out.push_back(c);
        return out;
    };
    EXPECT_EQ(frozenColumns(), std::vector<int>({0, 1}));
    EXPECT_EQ(frozen->width(), 80 + 300);

    titles()->moveSection(titles()->visualIndex(3), 0); // 单位 first
    EXPECT_EQ(frozenColumns(), std::vector<int>({0, 3}));
    EXPECT_EQ(frozen->horizontalHeader()->visualIndex(3), 0);
    EXPECT_EQ(frozen->width(), 70 + 80);

    // A click on a frozen cell is a click on the grid.
    int clicks = 0;
    QObject::connect(grid.get(), &DataGrid::cellClicked, [&] { ++clicks; });
    const QRect cell = frozen->visualRect(grid->model()->index(2, 3));
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(grid->currentRow(), 2);
}

TEST_F(GridTest, ExportIntoAnUnwritableFolderReportsTheErrorAndNothingElse) {
    // root writes into read-only folders, so a folder that cannot exist covers that case too.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString readOnly = dir.filePath(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkdir(readOnly));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    const QStringList targets = {readOnly + QStringLiteral("/report.xls"),
                                 dir.filePath(QStringLiteral("missing/report.xls")),
                                 dir.filePath(QStringLiteral("blocker/report.xls"))};
    for (const QString& target : targets) {
        dialogs.clear();
        dialogs.saveNames = {target};
        Guarded(grid.get(), [&] {
            ExportGridToXls(grid.get(), grid.get(), QStringLiteral("项目库存总览列表已经保存到 "));
        });
        if (target.startsWith(readOnly) && QFile::exists(target)) {
            QFile::remove(target); // running as root: the folder was not read-only
            continue;
        }
        ASSERT_EQ(dialogs.messages.size(), 1u) << target.toStdString();
        EXPECT_EQ(dialogs.last().caption, QStringLiteral("错误"));
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Error);
        EXPECT_TRUE(dialogs.last().text.contains(QDir::toNativeSeparators(target)))
            << dialogs.last().text.toStdString();
        EXPECT_FALSE(QFile::exists(target));
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(QDir(readOnly).isEmpty());
}

TEST_F(GridTest, ExportOntoAFullDiskReportsTheErrorAndKeepsTheEarlierFile) {
    const QString target = dir.filePath(QStringLiteral("report.xls"));
    const QString prefix = QStringLiteral("项目库存总览列表已经保存到 ");
    open(kOverview + QStringLiteral(" limit 1"));
    dialogs.saveNames = {target};
    ExportGridToXls(grid.get(), grid.get(), prefix);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();

    // The whole list no longer fits: a small file never leaves the writer's buffer before
    // it is committed, which is where the failure used to go unnoticed.
    open(kOverview);
    const QByteArray report = RunWithFileSizeLimit(rlim_t(earlier.size()), [&] {
        dialogs.clear();
        dialogs.saveNames = {target};
        Guarded(grid.get(), [&] { ExportGridToXls(grid.get(), grid.get(), prefix); });
        QByteArray out;
        for (const RecordedMessage& m : dialogs.messages)
            out += (m.caption + QLatin1Char('|') + m.text + QLatin1Char('\n')).toUtf8();
        return out;
    });
    const QStringList messages =
        QString::fromUtf8(report).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(messages.size(), 1) << report.toStdString();
    EXPECT_TRUE(messages[0].startsWith(
        QStringLiteral("错误|无法写入文件“%1”：").arg(QDir::toNativeSeparators(target))))
        << report.toStdString();
    EXPECT_FALSE(messages[0].contains(QStringLiteral("已经保存到")));
    // What happened, in the program's words: Qt only says "Unknown error" here.
    EXPECT_TRUE(messages[0].contains(QStringLiteral("磁盘空间不足"))) << report.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("report*")}), QStringList({"report.xls"}));
}

// A PDF is written beside its target and replaces it only when whole: on a full disk the
// earlier file keeps its bytes, a new one is never left cut or empty, and the failure is
// said. A temporary a killed print left there goes with the next print of that file.
TEST_F(GridTest, PrintToPdfOnAFullDiskKeepsTheEarlierFile) {
    const QString target = dir.filePath(QStringLiteral("list.pdf"));
    const QString stale = target + QStringLiteral(".0badcafe.tmp");
    {
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 cut");
        f.flush();
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
    open(kOverview);
    const TPrintTable table = GridPrintTable(grid.get(), QStringLiteral("库存总览"), {});
    SetPrintToPdf(target);
    EXPECT_TRUE(PrintTable(nullptr, table));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();
    EXPECT_TRUE(earlier.right(16).contains("%%EOF"));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("list*")}), QStringList({"list.pdf"}));

    const QString fresh = dir.filePath(QStringLiteral("new.pdf"));
    for (const QString& path : {target, fresh}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray report = RunWithFileSizeLimit(rlim_t(earlier.size() / 2), [&] {
            dialogs.clear();
            SetPrintToPdf(path);
            PrintTable(nullptr, table);
            QByteArray out;
            for (const RecordedMessage& m : dialogs.messages)
                out += (m.caption + QLatin1Char('|') + m.text + QLatin1Char('\n')).toUtf8();
            return out;
        });
        EXPECT_TRUE(QString::fromUtf8(report).startsWith(
            QStringLiteral("错误|无法写入文件“%1”：磁盘空间不足").arg(QDir::toNativeSeparators(path))))
            << report.toStdString();
    }
    SetPrintToPdf(QString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier);
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.pdf*")}), QStringList({"list.pdf"}));
}

} // namespace
