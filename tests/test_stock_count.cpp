// The stock count: only items of the current project with stock above zero, while the
// overview keeps them all; search, refresh and export.
#include "ProjectsFixture.h"
#include "UFrmKCPD.h"

#include <QComboBox>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// Builds on ProjectsTest, whose current project the tests below treat as HT-1: every StockList row
// is replaced by a fixed set, so each test starts from the same rows whatever the base fixture had
// stored.
class StockCountTest : public ProjectsTest {
protected:
    void SetUp() override {
        ProjectsTest::SetUp();
        // Stock is seeded as numbers and as text ('0.0', '2'), with a zero, a negative and a
        // fraction, plus row 7 in project 'HT%', whose number holds a LIKE wildcard. The tests
        // below expect '0.0' to count as zero, -1 to be dropped, and row 7 to stay out of HT-1
        // although it holds item 2 with stock 9.
        exec(QStringLiteral(
            "delete from StockList;"
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(3,'钢板','Q235','张'),"
            "(4,'钢锭','20#','块'),(5,'钢丝','12#','卷'),(6,'钢管','DN50 钢','根');"
            "insert into StockList(SLXH,SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values"
            "(1,1,5,5,0,'HT-1'),(2,2,0,1,1,'HT-1'),(3,3,'0.0','1','1','HT-1'),"
            "(4,4,-1,0,1,'HT-1'),(5,5,0.5,0.5,0,'HT-1'),(6,6,'2',2,0,'HT-1'),"
            "(7,2,9,9,0,'HT%');"));
        // Refreshes the main overview so that it reads the rows just written; test 43 expects it
        // to hold all 6 rows of HT-1.
        frm->BtnRef->click();
    }
    // Opens the count window through the main window's button and runs the body against it while
    // it is open.
    void withCount(const std::function<void(TFrmKCPD*)>& body) {
        openFrom<TFrmKCPD>(frm->BtnKCPD, body);
    }
    // Collects the 序号 (column 0) text of each grid row in display order; joined with commas, an
    // empty grid gives "".
    static QStringList rowNumbers(TFrmKCPD* w) {
        QStringList out;
        for (int r = 0; r < w->grid->rowCount(); ++r)
            out << w->grid->cellText(r, 0);
        return out;
    }
};

// Traces the filter on the seed rows: rows 2 (0), 3 ('0.0') and 4 (-1) are dropped, row 7 belongs
// to another project, so 1, 5 and 6 remain.
TEST_F(StockCountTest, ListsOnlyStockAboveZeroWhileTheOverviewKeepsAll) {
    withCount([&](TFrmKCPD* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("库存盘点"));
        EXPECT_EQ(w->size(), QSize(1234, 617));
        EXPECT_EQ(w->PageControl->tabText(0), QStringLiteral("库存盘点（库存量>0）"));
        EXPECT_EQ(w->findChild<QToolBar*>(), nullptr);
        EXPECT_EQ(w->grid->frozenColumns(), 0);
        // Titles and pixel widths of the six columns, checked against the header in column order.
        const struct {
            const char* title;
            int width;
        } columns[] = {{"序号", 80},   {"物品名称", 300}, {"规格型号", 555},
                       {"库存量", 81}, {"总入库量", 84},  {"总出库量", 87}};
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(w->grid->model()->headerData(c, Qt::Horizontal).toString(),
                      QString::fromUtf8(columns[c].title));
            EXPECT_EQ(w->grid->view()->horizontalHeader()->sectionSize(c), columns[c].width);
        }
        EXPECT_EQ(rowNumbers(w).join(QLatin1Char(',')), QStringLiteral("1,5,6"));
        // Row index 1 is row 5, whose stock 0.5 is shown as "0.5" and not rounded.
        EXPECT_EQ(w->grid->cellText(1, 3), QStringLiteral("0.5"));
        // Footer cell 1 holds the record count, 3 here, and not the count of the overview.
        EXPECT_EQ(w->grid->footerCellText(1), QStringLiteral("3"));
        // The overview still lists all 6 rows of the project while the count window is open, so
        // the stock-above-zero filter belongs to the count window alone.
        EXPECT_EQ(frm->DBGridEh_StockList->rowCount(), 6);
        w->btnclose->click();
        EXPECT_FALSE(w->isVisible());
    });
    // It also lists all 6 rows after the window is closed.
    EXPECT_EQ(frm->DBGridEh_StockList->rowCount(), 6);
}

// Kind 0 searches item names and kind 1 searches 规格型号: only item 6 has 钢 in its spec, Q235 belongs
// to item 3 with stock '0.0', and " 12# " finds item 5 only after it is trimmed.
TEST_F(StockCountTest, SearchNeverShowsEmptyStock) {
    withCount([&](TFrmKCPD* w) {
        const struct {
            int kind;
            const char* text;
            const char* rows;
        } cases[] = {{0, "钢", "1,5,6"}, {1, "钢", "6"},  {1, "Q235", ""},
                     {1, "42.5", ""},    {0, "12#", ""},  {1, " 12# ", "5"}};
        for (const auto& c : cases) {
            w->cbblist->setCurrentIndex(c.kind);
            w->edtSearch->setText(QString::fromUtf8(c.text));
            w->btnSearch->click();
            EXPECT_EQ(rowNumbers(w).join(QLatin1Char(',')), QString::fromUtf8(c.rows))
                << c.kind << " " << c.text;
        }
        // A valid search that finds nothing shows no message.
        EXPECT_TRUE(dialogs.messages.empty());
        // Text made only of whitespace is refused with a message, and the grid keeps the result of
        // the last search (row 5).
        w->edtSearch->setText(QStringLiteral(" \t "));
        w->btnSearch->click();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("请输入查询内容！"));
        EXPECT_EQ(rowNumbers(w).join(QLatin1Char(',')), QStringLiteral("5"));

        // Refresh restores the full filtered list and also clears the search text and sets the
        // kind back to 0.
        w->BtnRef->click();
        EXPECT_EQ(rowNumbers(w).join(QLatin1Char(',')), QStringLiteral("1,5,6"));
        EXPECT_TRUE(w->edtSearch->text().isEmpty());
        EXPECT_EQ(w->cbblist->currentIndex(), 0);
    });
}

// HTX has no StockList rows. The save dialog is answered with a chosen path, so the export runs on
// an empty list.
TEST_F(StockCountTest, AProjectWithoutStockShowsAnEmptyListAndExports) {
    CurrentProjectNo = QStringLiteral("HTX");
    const QString chosen = dir.filePath(QStringLiteral("盘点.XLS"));
    dialogs.saveNames = {chosen};
    withCount([&](TFrmKCPD* w) {
        EXPECT_EQ(w->grid->rowCount(), 0);
        // The footer still reads "共计： 0 条记录" across its first three cells when the grid has no
        // rows.
        EXPECT_EQ(w->grid->footerCellText(0), QStringLiteral("共计："));
        EXPECT_EQ(w->grid->footerCellText(1), QStringLiteral("0"));
        EXPECT_EQ(w->grid->footerCellText(2), QStringLiteral("条记录"));
        w->BtnExport->click();
    });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The confirmation names the exact path that the save dialog returned.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("项目库存总览盘点列表已经保存到 ") + chosen);
}

// A file whose schema additions failed (a full disk) has no count tables: the list still
// serves a count on paper, the two count tabs are greyed with a note, and no read fails.
TEST_F(StockCountTest, WithoutTheCountTablesTheirTabsAreGreyedWithANote) {
    // Without these three tables, the count window must still open and list stock from StockList.
    exec(QStringLiteral("drop table StockCountRow; drop table StockCount; drop table StockCountHistory;"));
    // The window is opened twice, so the greyed tabs and the note also hold on a second opening,
    // not only the first.
    for (int opening = 0; opening < 2; ++opening)
        withCount([&](TFrmKCPD* w) {
            EXPECT_EQ(rowNumbers(w).join(QLatin1Char(',')), QStringLiteral("1,5,6"));
            EXPECT_TRUE(w->PageControl->isTabEnabled(0));
            EXPECT_FALSE(w->PageControl->isTabEnabled(1));
            EXPECT_FALSE(w->PageControl->isTabEnabled(2));
            EXPECT_TRUE(w->LbPDNote->isVisible());
            EXPECT_TRUE(w->LbPDNote->text().contains(QStringLiteral("缺少盘点所需的数据表")));
            w->btnclose->click();
        });
    // No message box appears at any point; on failure the last message text is printed.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.last().text.toStdString();
}

// The counterpart of the test above: with the tables present, both count tabs are usable and the
// note stays hidden.
TEST_F(StockCountTest, WithTheCountTablesNoNoteIsShown) {
    withCount([&](TFrmKCPD* w) {
        EXPECT_TRUE(w->PageControl->isTabEnabled(1));
        EXPECT_TRUE(w->PageControl->isTabEnabled(2));
        EXPECT_FALSE(w->LbPDNote->isVisible());
        w->btnclose->click();
    });
}

} // namespace
