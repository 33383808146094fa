// The project list: layout, search, selection, delete with its refusals and cascade, and the
// current project followed by the main window and the next start.
#include "ProjectsFixture.h"
#include "UFrmListBase.h"
#include "ULogin.h"
#include "UProject.h"
#include "UProjectAU.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

class ProjectListTest : public ProjectsTest {
protected:
    // Opens the list from the main window's tool bar and runs body while it is shown.
    void withList(const std::function<void(TFrmProject*)>& body) {
        // Opens the list with the main window's tool button, as a user would, and runs body while
        // the modal list is shown.
        openFrom<TFrmProject>(frm->BtnPrj, body);
    }
    static int rows(TFrmProject* w) { return w->grid->rowCount(); }
    // Rows in the order PIHTBH sorts them as text: "HT%", "HT-1", "HTX".
    static void select(TFrmProject* w, int row) { clickRow(w->grid, row, 5); }
    static QLabel* LbXMBH(TFrmProject* w) { return w->findChild<QLabel*>(QStringLiteral("LbXMBH")); }
};

TEST_F(ProjectListTest, LayoutColumnsAndCurrentProject) {
    withList([&](TFrmProject* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("项目管理"));
        EXPECT_EQ(w->size(), QSize(1219, 603));
        EXPECT_EQ(w->PageControl->tabText(0), QStringLiteral("项目管理"));
        EXPECT_EQ(w->BtnAdd->objectName(), QStringLiteral("Btnadd"));
        EXPECT_EQ(w->BtnAdd->text(), QStringLiteral("项目添加"));
        EXPECT_EQ(w->BtnEdit->text(), QStringLiteral("项目编辑"));
        EXPECT_EQ(w->BtnDel->text(), QStringLiteral("项目删除"));
        // Edit and delete stay disabled until a row is clicked. LbUSXMBH shows the current project
        // in bold.
        EXPECT_FALSE(w->BtnEdit->isEnabled());
        EXPECT_FALSE(w->BtnDel->isEnabled());
        EXPECT_EQ(w->LbUSXMBH->text(), QStringLiteral("HT-1"));
        EXPECT_TRUE(w->LbUSXMBH->font().bold());
        EXPECT_EQ(w->btnsave->text(), QStringLiteral("保存"));

        const struct {
            const char* title;
            int width;
        } columns[] = {{"合同编号", 120}, {"项目名称", 300}, {"签约单位", 200}, {"业主方", 200},
                       {"签订日期", 90},  {"合同负责人", 100}, {"质保期(月)", 80}, {"项目成员", 300},
                       {"施工日期", 90},  {"完工日期", 90},  {"验收日期", 90}, {"备注", 300}};
        QHeaderView* header = w->grid->view()->horizontalHeader();
        // Twelve columns with fixed titles and widths. The first four stay frozen while scrolling,
        // and footer column 1 shows the row count, 3.
        for (int c = 0; c < 12; ++c) {
            EXPECT_EQ(w->grid->model()->headerData(c, Qt::Horizontal).toString(),
                      QString::fromUtf8(columns[c].title));
            EXPECT_EQ(header->sectionSize(c), columns[c].width);
        }
        EXPECT_EQ(w->grid->frozenColumns(), 4);
        ASSERT_EQ(rows(w), 3);
        EXPECT_EQ(w->grid->cellText(0, 0), QStringLiteral("HT%"));
        EXPECT_EQ(w->grid->cellText(2, 1), QStringLiteral("O'Neil 大厦"));
        EXPECT_EQ(w->grid->footerCellText(1), QStringLiteral("3"));
        // The search kinds in index order. The search test picks them by these indexes, 0 to 5.
        QStringList kinds;
        for (int i = 0; i < w->cbblist->count(); ++i)
            kinds << w->cbblist->itemText(i);
        EXPECT_EQ(kinds.join(QLatin1Char(',')),
                  QStringLiteral("项目名称,签约单位,业主方,合同负责人,签订日期,项目成员"));
    });
}

TEST_F(ProjectListTest, SearchByEachColumnKeepsTheSelection) {
    withList([&](TFrmProject* w) {
        select(w, 1);
        const struct {
            int kind;
            const char* text;
            int rows;
        } cases[] = {{0, "工", 2},       {0, "O'Neil", 1}, {0, "%", 0},    {1, " 乙建设 ", 1},
                     {2, "业主甲", 2},   {3, "张三", 2},   {4, "2024", 2}, {4, "-11-", 1},
                     {5, "王五", 1},     {5, "赵六", 0}};
        for (const auto& c : cases) {
            w->cbblist->setCurrentIndex(c.kind);
            w->edtSearch->setText(QString::fromUtf8(c.text));
            w->btnSearch->click();
            EXPECT_EQ(rows(w), c.rows) << c.kind << " " << c.text;
        }
        EXPECT_TRUE(dialogs.messages.empty());
        // The clicked project stays selected through every search, and edit stays enabled.
        EXPECT_EQ(LbXMBH(w)->text(), QStringLiteral("HT-1"));
        EXPECT_TRUE(w->BtnEdit->isEnabled());

        // A blank search shows a prompt instead of running.
        w->edtSearch->setText(QStringLiteral("  "));
        w->btnSearch->click();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("请输入查询内容！"));
        EXPECT_EQ(rows(w), 0);
    });
}

TEST_F(ProjectListTest, EditDeleteAndMakeCurrentNeedAClickedProject) {
    withList([&](TFrmProject* w) {
        // Moving the current row does not count as choosing a project. The buttons are forced on
        // only so their handlers run and refuse.
        w->grid->setCurrentRow(0); // moved to with the keyboard: not a selection
        w->BtnEdit->setEnabled(true);
        w->BtnDel->setEnabled(true);
        w->BtnEdit->click();
        w->BtnDel->click();
        w->btnsave->click();
        EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("请先选择需要编辑的内容！"),
                                                QStringLiteral("请先选择需要删除的内容！"),
                                                QStringLiteral("请先选择项目信息！")}));
        EXPECT_EQ(count(QStringLiteral("ProjectInfo")), 3);
        EXPECT_EQ(CurrentProjectNo, QStringLiteral("HT-1"));
    });
    // Only the list itself was run modally. No editor or question opened for the three refusals.
    EXPECT_EQ(dialogs.modalDialogs, QStringList{QStringLiteral("FrmProject")});
}

TEST_F(ProjectListTest, DeleteAsksRefusesTheCurrentProjectAndRemovesAnotherWithItsData) {
    withList([&](TFrmProject* w) {
        // No: nothing goes, but the list is refreshed.
        select(w, 0);
        // A search kind and text are set so the test can see that they are reset after the answer.
        w->cbblist->setCurrentIndex(2);
        w->edtSearch->setText(QStringLiteral("乙"));
        dialogs.answers = {MsgResult::No};
        w->BtnDel->click();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // The two sentences of the question are joined by \r.
        EXPECT_EQ(dialogs.last().text,
                  QStringLiteral("是否要删“项目编号为：HT%”的项目信息？\r删除后所有出入库和库存总览数据将全部删除！"));
        EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNo);
        EXPECT_EQ(count(QStringLiteral("ProjectInfo")), 3);
        // After No, the search text, kind, selection label and delete button are all reset, and
        // the rows are read again.
        EXPECT_TRUE(w->edtSearch->text().isEmpty());
        EXPECT_EQ(w->cbblist->currentIndex(), 0);
        EXPECT_TRUE(LbXMBH(w)->text().isEmpty());
        EXPECT_FALSE(w->BtnDel->isEnabled());

        // The current project is refused after the Yes.
        dialogs.clear();
        // Row 1 is HT-1, the current project. The refusal comes only after the Yes, so it is the
        // second message, and HT-1's overview row remains.
        select(w, 1);
        dialogs.answers = {MsgResult::Yes};
        w->BtnDel->click();
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("当前项目正在使用中，请更换其他项目后再操作！"));
        EXPECT_EQ(count(QStringLiteral("StockList"), QStringLiteral(" where SLHTBH='HT-1'")), 1);
        EXPECT_EQ(rows(w), 3);

        // Another project goes with all its data; the overview is read again.
        dialogs.clear();
        // HT% goes together with its overview, receipt and export-out rows. Only HT-1's overview
        // row remains, and the main window's overview grid is read again.
        select(w, 0);
        dialogs.answers = {MsgResult::Yes};
        w->BtnDel->click();
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("“项目编号为：HT%的所有信息已经删除！"));
        EXPECT_EQ(rows(w), 2);
        EXPECT_TRUE(LbXMBH(w)->text().isEmpty());
        EXPECT_EQ(count(QStringLiteral("StockList")), 1);
        EXPECT_EQ(count(QStringLiteral("StockStorage")), 0);
        EXPECT_EQ(count(QStringLiteral("StockExport")), 0);
        EXPECT_EQ(frm->DBGridEh_StockList->rowCount(), 1);
        EXPECT_EQ(frm->DBGridEh_StockList->cellText(0, 1), QStringLiteral("钢筋"));
    });
}

TEST_F(ProjectListTest, AFailedDeleteKeepsTheProjectAndSaysSo) {
    // The trigger makes the delete fail partway through the cascade.
    exec(QStringLiteral("create trigger keep before delete on StockStorage "
                        "begin select raise(abort, '锁定'); end;"));
    withList([&](TFrmProject* w) {
        select(w, 0);
        dialogs.answers = {MsgResult::Yes};
        w->BtnDel->click();
        // The question, then one message for the one failure.
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_TRUE(dialogs.messages[1].text.startsWith(QStringLiteral("项目管理数据删除失败！锁定")));
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Error);
        // The project row and its export-out row are still there, and the list and the main
        // overview keep their rows.
        EXPECT_EQ(count(QStringLiteral("ProjectInfo")), 3);
        EXPECT_EQ(count(QStringLiteral("StockExport")), 1);
        EXPECT_EQ(rows(w), 3);
        EXPECT_EQ(frm->DBGridEh_StockList->rowCount(), 1);
    });
}

TEST_F(ProjectListTest, MakeCurrentIsFollowedEverywhereAndSurvivesARestart) {
    // Remembers a row of HT-1's overview in the main window, and sets a search text that should
    // survive the switch.
    clickRow(frm->DBGridEh_StockList, 0, 1); // a row of the old project's overview
    ASSERT_EQ(frm->LbXH->text(), QStringLiteral("1"));
    frm->edtSearch->setText(QStringLiteral("钢"));
    withList([&](TFrmProject* w) {
        select(w, 0);
        w->btnsave->click();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("操作成功，设置已保存！"));
        EXPECT_EQ(w->LbUSXMBH->text(), QStringLiteral("HT%"));
        EXPECT_EQ(CurrentProjectNo, QStringLiteral("HT%"));
        EXPECT_EQ(CurrentProjectName, QStringLiteral("百分工程"));
        EXPECT_EQ(frm->LbUSXMXX->text(), QStringLiteral("当前使用项目：HT%/百分工程  "));
        EXPECT_EQ(frm->DBGridEh_StockList->rowCount(), 2);
        // The remembered overview row belonged to the old project: deleting it now would
        // remove that project's balance with this project's movements.
        EXPECT_TRUE(frm->LbXH->text().isEmpty());
        EXPECT_EQ(frm->edtSearch->text(), QStringLiteral("钢"));
        EXPECT_TRUE(w->BtnEdit->isEnabled());
        EXPECT_EQ(LbXMBH(w)->text(), QStringLiteral("HT%"));
    });
    // The choice is written to ProjectNow row 1, which is where the next start reads it.
    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("ProjectNow"), QStringLiteral("CurrentHTBH"),
                                 QStringLiteral(" where id=1")),
              QStringLiteral("HT%"));

    // A new start reads it back.
    frm.reset();
    dm.reset();
    ResetRunGlobals();
    dm = std::make_unique<TDMProject>(dbPath, dir.path() + QStringLiteral("/"));
    DMProject = dm.get();
    frm = std::make_unique<TFrmMain>(*settings, dir.filePath(QStringLiteral("Log")));
    onModal<TFrmLogin>([](TFrmLogin* login) {
        login->edtpwd->setText(QStringLiteral("tovel"));
        login->btnLogin->click();
    });
    // The login gate must pass for the main window to load the stored project and its overview.
    ASSERT_TRUE(frm->runLoginGate());
    EXPECT_EQ(frm->LbUSXMXX->text(), QStringLiteral("当前使用项目：HT%/百分工程  "));
    EXPECT_EQ(frm->DBGridEh_StockList->rowCount(), 2);
}

TEST_F(ProjectListTest, AFailedMakeCurrentChangesNothing) {
    const struct {
        const char* damage;
        size_t messages; // the data module's own report comes first
    } cases[] = {{"delete from ProjectNow;", 1}, {"drop table ProjectNow;", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        exec(QString::fromLatin1(c.damage));
        dialogs.clear();
        withList([&](TFrmProject* w) {
            select(w, 0);
            w->btnsave->click();
            // One failure, one message: the engine's reason, or the program's own when the
            // write went through without storing anything.
            ASSERT_EQ(dialogs.messages.size(), c.messages);
            EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("更新数据错误！")) ||
                        dialogs.last().text == QStringLiteral("操作失败，设置未保存！"))
                << dialogs.last().text.toStdString();
            EXPECT_EQ(dialogs.last().caption, QStringLiteral("错误"));
            EXPECT_EQ(w->LbUSXMBH->text(), QStringLiteral("HT-1"));
        });
        // Neither the global, the main label nor the overview moved from HT-1.
        EXPECT_EQ(CurrentProjectNo, QStringLiteral("HT-1"));
        EXPECT_EQ(frm->LbUSXMXX->text(), QStringLiteral("当前使用项目：HT-1/一号工地  "));
        EXPECT_EQ(frm->DBGridEh_StockList->rowCount(), 1);
    }
}

TEST_F(ProjectListTest, AddOpensAnEmptyEditorAndTheListShowsWhatWasSaved) {
    // The hook is registered before the click opens the editor, and the editor must appear in add
    // mode.
    onModal<TFrmPrjAU>([&](TFrmPrjAU* e) {
        EXPECT_EQ(e->windowTitle(), QStringLiteral("项目-添加"));
        EXPECT_FALSE(e->EdtHTBH->isReadOnly());
        EXPECT_TRUE(e->EdtHTBH->text().isEmpty());
        EXPECT_TRUE(e->btnsave->isVisible());
        EXPECT_FALSE(e->btnupdate->isVisible());
        e->EdtHTBH->setText(QStringLiteral("HT-0"));
        e->EdtXMMC->setText(QStringLiteral("零号"));
        e->btnsave->click();
    });
    withList([&](TFrmProject* w) {
        w->BtnAdd->click();
        ASSERT_EQ(rows(w), 4);
        // Sorted as text, "HT-0" falls between "HT%" and "HT-1", at row 1.
        EXPECT_EQ(w->grid->cellText(1, 0), QStringLiteral("HT-0"));
    });
}

TEST_F(ProjectListTest, EditOpensTheFilledEditorAndForgetsTheSelection) {
    bool opened = false;
    onModal<TFrmPrjAU>([&](TFrmPrjAU* e) {
        opened = true;
        EXPECT_EQ(e->windowTitle(), QStringLiteral("项目-编辑"));
        // Row 2 is HTX. Its number is read-only while editing.
        EXPECT_EQ(e->EdtHTBH->text(), QStringLiteral("HTX"));
        EXPECT_TRUE(e->EdtHTBH->isReadOnly());
        EXPECT_EQ(e->EdtXMMC->text(), QStringLiteral("O'Neil 大厦"));
        EXPECT_EQ(e->EdtZBQ->text(), QStringLiteral("6"));
        EXPECT_FALSE(e->btnsave->isVisible());
        EXPECT_TRUE(e->btnupdate->isVisible());
        auto* list = qobject_cast<TFrmProject*>(e->parentWidget());
        ASSERT_NE(list, nullptr);
        // The list clears its selection and disables edit before the editor appears.
        EXPECT_TRUE(LbXMBH(list)->text().isEmpty());
        EXPECT_FALSE(list->BtnEdit->isEnabled());
        e->btnclose->click();
    });
    withList([&](TFrmProject* w) {
        select(w, 2);
        w->BtnEdit->click();
    });
    EXPECT_TRUE(opened);
}

TEST_F(ProjectListTest, RenamingTheCurrentProjectRewritesTheMainLabel) {
    onModal<TFrmPrjAU>([&](TFrmPrjAU* e) {
        // The blanks around the new name are expected to be trimmed when it is stored.
        e->EdtXMMC->setText(QStringLiteral(" 一号工地（二期） "));
        e->btnupdate->click();
    });
    withList([&](TFrmProject* w) {
        // Row 1 is HT-1, the current project, so the rename must reach the global name and the
        // main window's label.
        select(w, 1);
        w->BtnEdit->click();
        EXPECT_EQ(dialogs.last().text, QStringLiteral("项目信息已更新！"));
        EXPECT_EQ(w->grid->cellText(1, 1), QStringLiteral("一号工地（二期）"));
    });
    EXPECT_EQ(CurrentProjectName, QStringLiteral("一号工地（二期）"));
    EXPECT_EQ(frm->LbUSXMXX->text(), QStringLiteral("当前使用项目：HT-1/一号工地（二期）  "));
}

TEST_F(ProjectListTest, ExportSavesTheListAndSaysWhere) {
    const QString chosen = dir.filePath(QStringLiteral("项目"));
    // The save dialog answers with a name without an extension. The list appends .xls and reports
    // the full path.
    dialogs.saveNames = {chosen};
    withList([&](TFrmProject* w) { w->BtnExport->click(); });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("项目信息列表已经保存到 ") + chosen + QStringLiteral(".xls"));
    EXPECT_TRUE(QFile::exists(chosen + QStringLiteral(".xls")));
}

} // namespace
