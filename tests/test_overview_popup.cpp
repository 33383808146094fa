// The stock overview's pop-up acts on the highlighted row, however the user clicks around.
#include "DataGrid.h"
#include "ShellFixture.h"
#include "UMain.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QWindow>

namespace {

class OverviewPopupTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        QString items;
        QString rows;
        for (int i = 1; i <= 7; ++i) {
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
        dm->Read_KCZL_Info(CurrentProjectNo, QString());
        grid = frm->DBGridEh_StockList;
    }
    void TearDown() override {
        frm.reset();
        ShellTest::TearDown();
    }
    // Through the window, as the system delivers a click (a right click then asks for the
    // pop-up).
    void click(Qt::MouseButton button, int row) {
        QTableView* view = grid->view();
        const QRect cell = view->visualRect(view->model()->index(row, 1));
        QTest::mouseClick(frm->windowHandle(), button, {},
                          view->viewport()->mapTo(frm.get(), cell.center()));
    }

    std::unique_ptr<TFrmMain> frm;
    DataGrid* grid = nullptr;
};

TEST_F(OverviewPopupTest, RightClickOnAnotherRowStillDeletesTheHighlightedOne) {
    click(Qt::LeftButton, 0);
    click(Qt::RightButton, 5);
    EXPECT_TRUE(frm->PopupMenu_KCZL->isVisible());
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(frm->LbXH->text(), QStringLiteral("1"));

    dialogs.answers = {MsgResult::No};
    frm->KCZL_DEL->trigger();
    frm->PopupMenu_KCZL->close();
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(
        dialogs.messages.front().text,
        QStringLiteral("是否要删“除序号为：1；名称为：物品1”的库存总览信息？\r 删除后所有出入库"
                       "信息也一并删除！ "));
}

} // namespace
