// The main window's stock overview: grid columns and footer, search, refresh, the row
// remembered by a click, the pop-up delete and the export.
#include "GridClicks.h"
#include "DataGrid.h"
#include "ForeignLock.h"
#include "UFrmMaintain.h"
#include "UPrjStorage.h"
#include "UPrjStorageAU.h"
#include "ShellFixture.h"
#include "UMain.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Each test starts from four catalogue items and five stock rows. Four of the rows belong to
// project HT-1, so the refreshed overview lists four of them. The fixture keeps the main window
// and its stock grid.
class OverviewTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Item 1 has stock in both HT-1 and HT-2, plus one storage-in and one storage-out in HT-1.
        // That is why the delete question counts two movements. The fourth name holds a quote and
        // the third model holds a percent sign, for the search cases below.
        exec(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'螺纹钢','HRB400 Φ12','吨'),"
            "(2,'水泥','P.O 42.5','袋'),(3,'电缆','YJV 50%','米'),(4,'O''Neil 管','DN50','根');"
            "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values"
            "(1,5,7.5,2.5,'HT-1'),(2,3,3,0,'HT-1'),(3,1,1,0,'HT-1'),(4,2,2,0,'HT-1'),"
            "(1,4,4,0,'HT-2');"
            "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values"
            "(1,'7.5','2024-01-01','HT-1'),(1,'4','2024-01-02','HT-2');"
            "insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) values"
            "(1,'2.5','2024-02-01','HT-1');"));
        // Set before the form is built and refreshed, so the overview lists only HT-1's four rows
        // and never the HT-2 row of item 1.
        CurrentProjectNo = QStringLiteral("HT-1");
        frm = std::make_unique<TFrmMain>(*settings, dir.filePath(QStringLiteral("Log")));
        frm->show();
        // The grid is filled by this refresh click; the pointer is taken afterwards.
        frm->BtnRef->click();
        grid = frm->DBGridEh_StockList;
    }
    void TearDown() override {
        // The form goes first, so it is destroyed before anything the base fixture tears down.
        frm.reset();
        ShellTest::TearDown();
    }
    int rows() const { return grid->rowCount(); }
    void clickRow(int row) { ClickGridRow(grid, row); }
    // Entry 0 searches the name column and entry 1 the model column, as the cases and the checked
    // statement text below show.
    void search(int entry, const QString& text) {
        frm->cbblist->setCurrentIndex(entry);
        frm->edtSearch->setText(text);
        frm->btnSearch->click();
    }
    // Gives -1 when the count yields no value, so a failed read never looks like zero rows.
    int count(const QString& table, const QString& where) {
        return dm->ReadTableRecordCount(table, where).value_or(-1);
    }

    std::unique_ptr<TFrmMain> frm;
    DataGrid* grid = nullptr;
};

// The footer spells "共计：", the count and "条记录" across its first three cells. Row 0 is item 1 in
// HT-1, showing stock 5 and total-in 7.5; the HT-2 stock of 4 is not mixed in.
TEST_F(OverviewTest, ColumnsAndFooter) {
    const struct {
        const char* title;
        int width;
    } columns[] = {{"序号", 80},     {"物品名称", 300}, {"规格型号", 550}, {"单位", 70},
                   {"库存量", 92},   {"总入库量", 92},  {"总出库量", 92}};
    QHeaderView* header = grid->view()->horizontalHeader();
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(),
                  QString::fromUtf8(columns[c].title));
        EXPECT_EQ(header->sectionSize(c), columns[c].width);
    }
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(grid->footerCellText(0), QStringLiteral("共计："));
    EXPECT_EQ(grid->footerCellText(1), QStringLiteral("4"));
    EXPECT_EQ(grid->footerCellText(2), QStringLiteral("条记录"));
    EXPECT_EQ(grid->cellText(0, 4), QStringLiteral("5"));
    EXPECT_EQ(grid->cellText(0, 5), QStringLiteral("7.5"));
}

// " Φ12 " still finds one row, so the text is taken without its blanks. "50%" finds only the
// cable, and "_" finds nothing although a bare like wildcard would match every row. "O'Neil" must
// not break the statement.
TEST_F(OverviewTest, SearchByNameOrModelWithinTheProject) {
    const struct {
        int entry;
        const char* text;
        int rows;
    } cases[] = {
        {0, "钢", 1}, {1, "42", 1}, {1, " Φ12 ", 1}, {1, "50%", 1}, {0, "O'Neil", 1},
        {1, "_", 0},  {0, "不存在", 0},
    };
    for (const auto& c : cases) {
        search(c.entry, QString::fromUtf8(c.text));
        EXPECT_EQ(rows(), c.rows) << c.text;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    // The last search went to the name column of the current project's rows.
    EXPECT_TRUE(frm->StockList()->SQL().contains(QStringLiteral("SBMC like '%不存在%'")));
    EXPECT_TRUE(frm->StockList()->SQL().contains(QStringLiteral("SLHTBH='HT-1'")));
}

// After a one-row search, a blank-only search shows a prompt and leaves both the statement and the
// one-row grid as they were.
TEST_F(OverviewTest, BlankSearchAsksForTextAndRunsNothing) {
    search(0, QStringLiteral("钢"));
    const QString before = frm->StockList()->SQL();
    search(1, QStringLiteral("  \t"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("请输入查询内容！"));
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    EXPECT_EQ(frm->StockList()->SQL(), before);
    EXPECT_EQ(rows(), 1);
}

// A left click keeps the row's number, name and item key in labels that are not shown. A search
// that hides the row keeps them, while a refresh clears them and resets the search text and entry.
TEST_F(OverviewTest, ClickRemembersTheRowSearchKeepsItRefreshClearsIt) {
    clickRow(1);
    EXPECT_EQ(frm->LbXH->text(), QStringLiteral("2"));
    EXPECT_EQ(frm->LbMC->text(), QStringLiteral("水泥"));
    EXPECT_EQ(frm->LbJCKXH->text(), QStringLiteral("2"));
    EXPECT_FALSE(frm->LbXH->isVisible());

    search(0, QStringLiteral("电缆")); // hides the clicked row
    EXPECT_EQ(frm->LbXH->text(), QStringLiteral("2"));

    frm->BtnRefClick();
    EXPECT_EQ(rows(), 4);
    EXPECT_TRUE(frm->LbXH->text().isEmpty());
    EXPECT_TRUE(frm->LbMC->text().isEmpty());
    EXPECT_TRUE(frm->LbJCKXH->text().isEmpty());
    EXPECT_TRUE(frm->edtSearch->text().isEmpty());
    EXPECT_EQ(frm->cbblist->currentIndex(), 0);
}

// With no row clicked, the delete only prompts, and all five stock rows remain.
TEST_F(OverviewTest, DeleteWithoutAClickedRowAsksForOne) {
    frm->KCZL_DEL->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("请先选择需要删除的内容！"));
    EXPECT_EQ(count(QStringLiteral("StockList"), QString()), 5);
}

// The search shows only cement, yet the question names the clicked steel row. It counts two
// movements: HT-1's storage-in and storage-out of item 1, but not HT-2's storage-in. Answering No
// still refreshes, so the grid is back to four rows and the remembered row is cleared.
TEST_F(OverviewTest, DeleteAnsweredNoChangesNothingButRefreshes) {
    clickRow(0);
    search(1, QStringLiteral("42"));
    dialogs.answers = {MsgResult::No};
    frm->KCZL_DEL->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("是否要删“除序号为：1；名称为：螺纹钢”的库存总览信息？\r 删除后所有出入库"
                             "信息也一并删除！ \r将删除该物品在本项目中的全部2条出入库记录，删除后可在"
                             "“回收站”中恢复。"));
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNo);
    EXPECT_EQ(count(QStringLiteral("StockList"), QString()), 5);
    EXPECT_EQ(rows(), 4);
    EXPECT_TRUE(frm->LbXH->text().isEmpty());
}

// The question comes first, then the confirmation. Item 1's HT-1 stock row and its HT-1 movements
// go, while its HT-2 stock row and storage-in stay. StockExport drops to zero because its only row
// was HT-1's.
TEST_F(OverviewTest, DeleteAnsweredYesRemovesTheItemFromThisProjectOnly) {
    clickRow(0);
    dialogs.answers = {MsgResult::Yes};
    frm->KCZL_DEL->trigger();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("“序号为：1；名称为：螺纹钢”的库存总览信息已经删除！"));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(count(QStringLiteral("StockStorage"), QStringLiteral(" where SSHTBH='HT-1'")), 0);
    EXPECT_EQ(count(QStringLiteral("StockExport"), QString()), 0);
    EXPECT_EQ(count(QStringLiteral("StockList"), QStringLiteral(" where SLHTBH='HT-2'")), 1);
    EXPECT_EQ(count(QStringLiteral("StockStorage"), QStringLiteral(" where SSHTBH='HT-2'")), 1);
}

// The trigger aborts only deletes on StockExport, so the count behind the question still succeeds
// and the delete fails afterwards.
TEST_F(OverviewTest, FailedDeleteIsReportedOnceAndKeepsEverything) {
    clickRow(0);
    // The movements are counted for the question; their delete then fails.
    exec(QStringLiteral("create trigger nodel before delete on StockExport begin "
                        "select raise(abort, 'locked'); end;"));
    dialogs.answers = {MsgResult::Yes};
    frm->KCZL_DEL->trigger();
    // The question, then one message for the one failure (the re-read is not refused).
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[1].text.startsWith(QStringLiteral("库存总览数据删除失败！")));
    EXPECT_EQ(dialogs.messages[1].caption, QStringLiteral("错误"));
    EXPECT_EQ(dialogs.messages[1].icon, MsgIcon::Error);
    EXPECT_EQ(rows(), 4);
}

// The overview reads from this view, so dropping it makes the refresh fail. The test expects one
// message, no rows and a footer count of 0.
TEST_F(OverviewTest, ReadFailureShowsItsMessageAndAnEmptyGrid) {
    exec(QStringLiteral("drop view V_StockList;"));
    frm->BtnRefClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("库存总览读取数据错误！")));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(grid->footerCellText(1), QStringLiteral("0"));
}

// The chosen name has no extension. The saved file gets ".xls" from the first filter, and its
// leading bytes are compared with a fixed sequence.
TEST_F(OverviewTest, ExportSavesTheListAndSaysWhere) {
    const QString chosen = dir.filePath(QStringLiteral("总览"));
    dialogs.saveNames = {chosen};
    frm->BtnExport->click();
    EXPECT_EQ(dialogs.lastFilter, QStringLiteral("Excel (*.xls)|*.xls|Excel 工作簿(*.xlsx)|*.xlsx"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("项目库存总览列表已经保存到 ") + chosen + QStringLiteral(".xls"));
    QFile file(chosen + QStringLiteral(".xls"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith(QByteArray::fromHex("0908080000001000")));
}

} // namespace

namespace {

// Another program holds the file while a restore tells that everything changed: the
// re-read fails once, says so once, and the program keeps its project; once the lock is gone
// a storage-in goes to that project, never to an empty one.
TEST_F(OverviewTest, AFailedReReadUnderALockKeepsTheProject) {
    // Registers HT-1 with a name and makes it the current project, so the project label has text
    // to keep.
    exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一号楼');"
                        "update ProjectNow set CurrentHTBH='HT-1' where id=1;"));
    CurrentProjectName = QStringLiteral("一号楼");
    frm->RefreshProjectLabel();
    const QString label = frm->LbUSXMXX->text();
    {
        // The lock lasts only for this block. The re-read fails while it is held, and the
        // storage-in below runs after it is released.
        TForeignLock lock(dbPath);
        // Replaces running the modal dialog. For the maintenance dialog it sends the
        // everything-changed notice while the lock holds, then rejects.
        dialogs.modalHook = [this](QDialog* d) {
            if (qobject_cast<TFrmMaintain*>(d))
                dm->Notifier.allChanged(); // as a restore tells it
            return int(QDialog::Rejected);
        };
        frm->BtnMaintain->click();
    }
    // Exactly one message: the failed re-read must not be reported twice.
    ASSERT_EQ(dialogs.messages.size(), 1u) << dialogs.texts().join('\n').toStdString();
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("数据库被其他程序占用")));
    EXPECT_EQ(frm->LbUSXMXX->text(), label);
    EXPECT_EQ(CurrentProjectNo, QStringLiteral("HT-1"));

    // The storage-in form is driven by hand. The prepared No answers any question the save asks.
    dialogs.clear();
    dialogs.answers = {MsgResult::No};
    TFrmPrjStorage list(frm.get());
    TFrmPrjStorageAU e(&list);
    e.show();
    e.CbbWPMC->setCurrentIndex(e.CbbWPMC->findText(QStringLiteral("水泥")));
    // Setting the index alone does not emit activated, which Qt sends only on user choice, so it
    // is emitted here to run the form's own handler.
    emit e.CbbWPMC->activated(e.CbbWPMC->currentIndex());
    e.CbbGGXH->setCurrentIndex(0);
    emit e.CbbGGXH->activated(0);
    e.EdtSL->setText(QStringLiteral("2"));
    e.btnsave->click();
    // The movement lands in HT-1, and no stock row is made with an empty project number.
    EXPECT_EQ(count(QStringLiteral("StockStorage"), QStringLiteral(" where SSHTBH='HT-1' and SSJCKXH=2")), 1);
    EXPECT_EQ(count(QStringLiteral("StockList"), QStringLiteral(" where SLHTBH=''")), 0);
}

} // namespace
