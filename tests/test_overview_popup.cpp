// The stock overview's pop-up acts on the row it was opened on: a right click makes that row
// the highlighted and remembered one, and where there is no row the pop-up offers no delete.
#include "DataGrid.h"
#include "GridClicks.h"
#include "ShellFixture.h"
#include "UMain.h"

#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QWindow>

namespace {

// Each test starts from seven items, each with one HT-1 stock row whose number equals the item
// number and which has no movements. That is why the question speaks of 0 records.
class OverviewPopupTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        QString items;
        QString rows;
        for (int i = 1; i <= 7; ++i) {
            // Builds the value tuples, with a comma before all but the first. For example, i=2
            // adds ",(2,'物品2','规格2','个')".
            items += QStringLiteral("%1(%2,'物品%2','规格%2','个')").arg(i > 1 ? "," : "").arg(i);
            rows += QStringLiteral("%1(%2,%2,1,1,0,'HT-1')").arg(i > 1 ? "," : "").arg(i);
        }
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values") + items +
             QStringLiteral(";insert into StockList(SLXH,SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH)"
                            " values") +
             rows + QStringLiteral(";"));
        CurrentProjectNo = QStringLiteral("HT-1");
        frm = std::make_unique<TFrmMain>(*settings, dir.filePath(QStringLiteral("Log")));
        frm->show();
        // Clicks are sent through the window, so it must be exposed before the first one.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
        frm->BtnRef->click();
        grid = frm->DBGridEh_StockList;
    }
    void TearDown() override {
        frm.reset();
        ShellTest::TearDown();
    }
    void click(Qt::MouseButton button, int row) {
        // Clicks at the centre of column 1 of the given row, through the window as a user would.
        ClickThroughWindow(grid->view()->viewport(), GridCellPoint(grid->view(), row, 1), button);
    }
    // Answers the delete question with No and returns it.
    QString deleteQuestion() {
        // Old messages are dropped first, so the returned text is this delete's question or empty
        // when no question was asked.
        dialogs.messages.clear();
        dialogs.answers = {MsgResult::No};
        frm->KCZL_DEL->trigger();
        // The pop-up is closed so the next click or test does not find it still open.
        frm->PopupMenu_KCZL->close();
        return dialogs.messages.empty() ? QString() : dialogs.messages.front().text;
    }
    static QString question(int number) {
        // The question for the item with this number, with zero movements counted.
        return QStringLiteral("是否要删“除序号为：%1；名称为：物品%1”的库存总览信息？\r "
                              "删除后所有出入库信息也一并删除！ \r将删除该物品在本项目中的全部0条"
                              "出入库记录，删除后可在“回收站”中恢复。")
            .arg(number);
    }

    std::unique_ptr<TFrmMain> frm;
    DataGrid* grid = nullptr;
};

TEST_F(OverviewPopupTest, RightClickOnAnotherRowDeletesThatRow) {
    click(Qt::LeftButton, 0);
    // The right click moves both the highlight and the remembered row from row 0 to row 5, which
    // holds item 6.
    click(Qt::RightButton, 5);
    EXPECT_TRUE(frm->PopupMenu_KCZL->isVisible());
    EXPECT_EQ(grid->currentRow(), 5);
    EXPECT_EQ(frm->LbXH->text(), QStringLiteral("6"));
    EXPECT_TRUE(frm->KCZL_DEL->isEnabled());
    EXPECT_EQ(deleteQuestion(), question(6));
}

TEST_F(OverviewPopupTest, RightClickWhereThereIsNoRowOffersNoDelete) {
    click(Qt::LeftButton, 2);
    // A right click below the last row clears the remembered row and disables delete, though the
    // pop-up still opens.
    ClickThroughWindow(grid->view()->viewport(), BelowLastGridRow(grid->view()), Qt::RightButton);
    EXPECT_TRUE(frm->PopupMenu_KCZL->isVisible());
    EXPECT_TRUE(frm->LbXH->text().isEmpty());
    EXPECT_TRUE(frm->LbMC->text().isEmpty());
    EXPECT_TRUE(frm->LbJCKXH->text().isEmpty());
    EXPECT_FALSE(frm->KCZL_DEL->isEnabled());
    frm->PopupMenu_KCZL->close();

    // Back on a row the pop-up offers it again.
    click(Qt::RightButton, 3);
    EXPECT_TRUE(frm->KCZL_DEL->isEnabled());
    EXPECT_EQ(deleteQuestion(), question(4));
}

TEST_F(OverviewPopupTest, ASearchWithNoRowsThenAClickForgetsTheRow) {
    click(Qt::LeftButton, 1);
    ASSERT_EQ(frm->LbXH->text(), QStringLiteral("2"));
    frm->edtSearch->setText(QStringLiteral("没有这个"));
    // Return in the search box runs the search just as the button does.
    QTest::keyClick(frm->edtSearch, Qt::Key_Return);
    ASSERT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(frm->LbXH->text(), QStringLiteral("2")); // a search alone keeps it
    // A left click where there is no row forgets the remembered row.
    ClickThroughWindow(grid->view()->viewport(), BelowLastGridRow(grid->view()), Qt::LeftButton);
    EXPECT_TRUE(frm->LbXH->text().isEmpty());
    EXPECT_TRUE(frm->LbMC->text().isEmpty());
    EXPECT_TRUE(frm->LbJCKXH->text().isEmpty());
}

// The menu key opens the pop-up on the highlighted row, moved there by the arrow keys.
TEST_F(OverviewPopupTest, MenuKeyDeletesTheHighlightedRow) {
    click(Qt::LeftButton, 0);
    QTest::keyClick(grid->view(), Qt::Key_Down);
    QTest::keyClick(grid->view(), Qt::Key_Down);
    ASSERT_EQ(frm->LbXH->text(), QStringLiteral("1")); // arrow keys alone remember nothing
    const QPoint centre = grid->view()->rect().center();
    // The arrow keys moved the highlight to row 2 while the label stayed "1". The keyboard menu
    // event makes the highlighted row the remembered one, item 3.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, centre, grid->view()->mapToGlobal(centre));
    QApplication::sendEvent(grid->view(), &menuKey);
    EXPECT_TRUE(frm->PopupMenu_KCZL->isVisible());
    EXPECT_EQ(frm->LbXH->text(), QStringLiteral("3"));
    EXPECT_EQ(deleteQuestion(), question(3));
}

} // namespace
