// The count in the stock count window and the transfer from the export-out list, driven
// through the real windows: cells typed and Enter pressed, buttons clicked, questions
// answered; every balance of both projects checked against its movements after each step.
#include "DataGrid.h"
#include "GridClicks.h"
#include "GridPrinter.h"
#include "ShellFixture.h"
#include "UDM_Maintenance.h"
#include "UFrmKCPD.h"
#include "UFrmStockTake.h"
#include "UFrmTransfer.h"
#include "UMain.h"
#include "UPrjExport.h"
#include "UPrjExportAU.h"
#include "UPrjStorage.h"
#include "UPrjStorageAU.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <map>

namespace {

// Runs the real main window over ShellTest with three items and two projects. Each modal dialog is
// sent to a handler registered for its class, so a test can drive a window that would otherwise
// block in exec.
class StockTakeWindows : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Projects HT-1 and HT-2 give the transfer test exactly one project other than the current
        // one.
        exec(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'螺纹钢','HRB400','吨'),"
            "(2,'水泥','P.O 42.5','袋'),(3,'电缆','YJV','米');"
            "insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一号楼'),('HT-2','二号楼');"));
        // This is set before the main window is built, so the window starts with HT-1 as its
        // current project.
        CurrentProjectNo = QStringLiteral("HT-1");
        main = std::make_unique<TFrmMain>(*settings, dir.filePath(QStringLiteral("Log")));
        main->show();
        // Each modal window goes to the handler of its class; the lists themselves are shown.
        dialogs.modalHook = [this](QDialog* d) {
            // Handlers are looked up by the dialog's most derived class name, the same key onModal
            // stores.
            const auto it = handlers.find(d->metaObject()->className());
            // A modal dialog with no handler fails the test and is rejected, so the caller goes on
            // and does not hang.
            EXPECT_NE(it, handlers.end()) << d->metaObject()->className();
            if (it == handlers.end())
                return int(QDialog::Rejected);
            // The dialog is shown while its handler runs so that visibility checks such as
            // isVisible on its labels report true.
            d->show();
            it->second(d);
            d->hide();
            // The caller receives whatever result the handler left on the dialog, for example an
            // accept done by its own save button.
            return d->result();
        };
    }
    // The main window is destroyed before the base fixture tears down the settings and directory
    // it was built over.
    void TearDown() override {
        main.reset();
        ShellTest::TearDown();
    }
    template <class W>
    void onModal(std::function<void(W&)> handler) {
        // A second registration for the same class replaces the first. The static_cast is sound
        // because the key is the exact class name of the dialog being handled.
        handlers[W::staticMetaObject.className()] = [handler](QDialog* d) {
            handler(*static_cast<W*>(d));
        };
    }
    // Registers the body as the handler of W, clicks the button that opens W modally, and fails
    // the test if no such dialog opened.
    template <class W>
    void open(QAbstractButton* button, std::function<void(W&)> body) {
        bool ran = false;
        onModal<W>([&](W& w) {
            ran = true;
            body(w);
        });
        button->click();
        EXPECT_TRUE(ran);
    }
    // Records a storage-in dated 2024-03-01 through the data module; an empty returned string
    // means success.
    void storeIn(int item, const char* quantity, const QString& project = QStringLiteral("HT-1")) {
        ASSERT_EQ(dm->Insert_XMRK(QString::number(item), QString::fromUtf8(quantity),
                                  QStringLiteral("2024-03-01"), project, QString()),
                  QString());
    }
    QString value(const QString& sql) {
        TQuery q(dm->ASQLite3DB);
        q.setSQL(sql);
        q.Open();
        return q.RecordCount() ? q.ValueText(0, 0) : QStringLiteral("<none>");
    }
    // Reads the SLKCL balance of one item in one project; the project is pasted into the SQL
    // inside quotes.
    QString stock(int item, const char* project) {
        return value(QStringLiteral("select SLKCL from StockList where SLJCKXH=%1 and SLHTBH='%2'")
                         .arg(item)
                         .arg(QLatin1String(project)));
    }
    // Each difference that CheckBalances reports, between a balance and its movements, becomes one
    // failure tagged with the step; an empty result passes.
    void expectBalancesEqualMovements(const std::string& step) {
        for (const auto& d : Maintenance::CheckBalances(dm->ASQLite3DB.handle()))
            ADD_FAILURE() << step << ": " << Maintenance::DifferenceLine(d).toStdString();
    }
    // Types a counted quantity into a row's 实盘数量 cell through its editor and presses Enter.
    // Without `opened` the cell is opened for editing first, as a double click does; with it,
    // the Enter in the row before must have opened it already.
    static void typeCount(TFrmStockTake& page, int row, const QString& keys, bool opened = false) {
        QTableView* view = page.GridCount;
        const QModelIndex cell = page.model->index(row, TStockTakeModel::ColCounted);
        // Same steps as a double click: the cell becomes current and its editor opens.
        if (!opened) {
            view->setCurrentIndex(cell);
            view->edit(cell);
        }
        // indexWidget returns the open editor of the cell; without one the remaining key presses
        // would have no target.
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
        ASSERT_NE(editor, nullptr) << "row " << row;
        EXPECT_EQ(editor->objectName(), QStringLiteral("EdtSPSL"));
        // Selecting all first makes the typed keys replace any quantity already in the cell.
        editor->selectAll();
        QTest::keyClicks(editor, keys);
        QTest::keyClick(editor, Qt::Key_Return);
        // Lets queued reactions to Enter run, such as storing the value and opening the next row's
        // editor, before the test checks anything.
        QCoreApplication::processEvents();
    }
    // Texts of one model column, one entry per row, in row order.
    static QStringList column(const TFrmStockTake& page, int column) {
        QStringList out;
        for (int r = 0; r < page.model->rowCount(); ++r)
            out << page.model->cellText(r, column);
        return out;
    }

    std::unique_ptr<TFrmMain> main;
    // Modal handlers keyed by class name; the hook in SetUp reads them.
    std::map<std::string, std::function<void(QDialog*)>> handlers;
};

// Stores 10, 5 and 2 of items 1 to 3 in HT-1, so the count page lists exactly three rows.
TEST_F(StockTakeWindows, ACountIsTypedKeptAndPostedInTheWindow) {
    storeIn(1, "10");
    storeIn(2, "5");
    storeIn(3, "2");
    open<TFrmKCPD>(main->BtnKCPD, [&](TFrmKCPD& w) {
        ASSERT_EQ(w.PageControl->count(), 3);
        EXPECT_EQ(w.PageControl->tabText(1), QStringLiteral("实盘录入"));
        EXPECT_EQ(w.PageControl->tabText(2), QStringLiteral("盘点记录"));
        w.PageControl->setCurrentWidget(w.StockTake);
        TFrmStockTake& page = *w.StockTake;
        // Posting stays disabled until a count exists.
        EXPECT_FALSE(page.BtnPostCount->isEnabled());
        page.DTPPDRQ->setDate(QDate(2024, 5, 31));
        // Enter stores a cell and opens the next row's; letters never enter.
        typeCount(page, 0, QStringLiteral("1a2"));
        EXPECT_TRUE(page.LbSPSLHint->isVisible()); // the dropped letter said why
        // Passing true relies on the Enter of the row before having opened this row's editor.
        typeCount(page, 1, QStringLiteral("3.5"), true);
        typeCount(page, 2, QStringLiteral("2"), true);
        EXPECT_EQ(column(page, TStockTakeModel::ColBook).join(' '), QStringLiteral("10 5 2"));
        EXPECT_EQ(column(page, TStockTakeModel::ColCounted).join(' '), QStringLiteral("12 3.5 2"));
        // Difference is counted minus book: 12-10 gives +2, 3.5-5 gives -1.5, and 2-2 gives 0,
        // which has no sign.
        EXPECT_EQ(column(page, TStockTakeModel::ColDifference).join(' '), QStringLiteral("+2 -1.5 0"));
        // Surplus and shortage rows are coloured differently in column 1; a row with no difference
        // has no background.
        const auto mark = [&](int row) {
            return page.model->index(row, 1).data(Qt::BackgroundRole);
        };
        EXPECT_TRUE(mark(0).isValid());
        EXPECT_TRUE(mark(1).isValid());
        EXPECT_NE(mark(0), mark(1));
        EXPECT_FALSE(mark(2).isValid());
        EXPECT_EQ(page.LbPDZT->text(), QStringLiteral("盘点进行中：已填写 3 种，共 3 种"));
        // A second point is no quantity: refused, the cell keeps what it had.
        EXPECT_FALSE(page.model->setData(page.model->index(2, TStockTakeModel::ColCounted),
                                         QStringLiteral("1.2.3"), Qt::EditRole));
        EXPECT_EQ(dialogs.last().text, QStringLiteral("请填写正确的实盘数量！（不是有效的数量）"));
        EXPECT_EQ(page.model->cellText(2, TStockTakeModel::ColCounted), QStringLiteral("2"));

        // "打印盘点表" prints the count with its quantities and differences.
        const QString pdf = dir.filePath(QStringLiteral("盘点表.pdf"));
        // Printing is sent to a PDF while the button runs and is switched back afterwards, so
        // later prints are not redirected.
        SetPrintToPdf(pdf);
        w.BtnPrintSheet->click();
        SetPrintToPdf(QString());
        QProcess reader;
        // pdftotext -layout writes the PDF's text to standard output ("-"); the test needs that
        // tool installed.
        reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(reader.waitForFinished(60000));
        const QString text = QString::fromUtf8(reader.readAllStandardOutput());
        EXPECT_TRUE(text.contains(QStringLiteral("2024-05-31"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("-1.5"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("+2"))) << text.toStdString();
    });
    // Closed and opened again: the count is still there.
    open<TFrmKCPD>(main->BtnKCPD, [&](TFrmKCPD& w) {
        TFrmStockTake& page = *w.StockTake;
        EXPECT_EQ(column(page, TStockTakeModel::ColCounted).join(' '), QStringLiteral("12 3.5 2"));
        EXPECT_EQ(page.DTPPDRQ->date(), QDate(2024, 5, 31));
        // Clearing first makes messages[0] the post question; answering Yes lets the post go
        // ahead.
        dialogs.clear();
        dialogs.answers = {MsgResult::Yes};
        page.BtnPostCount->click();
        // Item 3 counts toward the three items filled in but, having no difference, produces no
        // adjustment, so there is one surplus and one shortage.
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_EQ(dialogs.messages[0].text,
                  QStringLiteral("盘点日期 2024-05-31，已填写 3 种物品：盘盈 1 种（入库），盘亏 1 种（出库）。"
                                 "是否生成盘点调整？"));
        EXPECT_EQ(dialogs.messages[1].text, QStringLiteral("盘点调整已生成：盘盈入库 1 条，盘亏出库 1 条。"));
        // The list, the history and the overview show the new books; the count is closed.
        EXPECT_EQ(w.grid->cellText(0, 3), QStringLiteral("12"));
        EXPECT_EQ(w.grid->cellText(1, 3), QStringLiteral("3.5"));
        ASSERT_EQ(w.StockHistory->GridHistory->rowCount(), 1);
        EXPECT_EQ(w.StockHistory->GridHistory->cellText(0, 0), QStringLiteral("2024-05-31"));
        EXPECT_EQ(w.StockHistory->GridHistory->cellText(0, 1), QStringLiteral("3"));
        // The main overview shows stock in column 4, while the count window's list shows it in
        // column 3.
        EXPECT_EQ(main->DBGridEh_StockList->cellText(0, 4), QStringLiteral("12"));
        // After the post the counted column is emptied: three empty cells joined by spaces give
        // two spaces.
        EXPECT_EQ(column(page, TStockTakeModel::ColCounted).join(' '), QStringLiteral("  "));
        EXPECT_FALSE(page.BtnPostCount->isEnabled());

        // The posted count's sheet prints again from 盘点记录, as it was counted.
        w.PageControl->setCurrentWidget(w.StockHistory);
        // A history row must be selected for its sheet to be printed.
        ClickGridRow(w.StockHistory->GridHistory, 0);
        const QString pdf = dir.filePath(QStringLiteral("盘点记录.pdf"));
        SetPrintToPdf(pdf);
        w.StockHistory->BtnPrintHistorySheet->click();
        SetPrintToPdf(QString());
        QProcess reader;
        reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(reader.waitForFinished(60000));
        const QString text = QString::fromUtf8(reader.readAllStandardOutput());
        // The reprinted sheet holds the item name and the counted values as they were before the
        // post.
        for (const char* shown : {"盘点表", "2024-05-31", "螺纹钢", "-1.5", "+2", "3.5"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    });
    // The surplus of +2 became a storage-in dated on the count day, with the count date in its
    // remark.
    EXPECT_EQ(value(QStringLiteral("select SSBZ from StockStorage where SSRKRQ='2024-05-31'")),
              QStringLiteral("盘点调整（2024-05-31）"));
    // The shortage became an export-out of 5-3.5 = 1.5 on the same date.
    EXPECT_EQ(value(QStringLiteral("select SECKSL from StockExport where SECKRQ='2024-05-31'")),
              QStringLiteral("1.5"));
    expectBalancesEqualMovements("after the post");
}

// Counting 0 against a book of 10 gives -10. Answering No to discard keeps the count; answering
// Yes clears it.
TEST_F(StockTakeWindows, ADiscardedCountChangesNothing) {
    storeIn(1, "10");
    open<TFrmKCPD>(main->BtnKCPD, [&](TFrmKCPD& w) {
        w.PageControl->setCurrentWidget(w.StockTake);
        TFrmStockTake& page = *w.StockTake;
        typeCount(page, 0, QStringLiteral("0"));
        EXPECT_EQ(page.model->cellText(0, TStockTakeModel::ColDifference), QStringLiteral("-10"));
        dialogs.answers = {MsgResult::No};
        page.BtnDiscardCount->click();
        EXPECT_EQ(page.model->cellText(0, TStockTakeModel::ColCounted), QStringLiteral("0"));
        dialogs.answers = {MsgResult::Yes};
        page.BtnDiscardCount->click();
        EXPECT_EQ(dialogs.last().text, QStringLiteral("是否放弃当前盘点？已填写的实盘数量将全部清除。"));
        EXPECT_EQ(page.model->cellText(0, TStockTakeModel::ColCounted), QString());
        EXPECT_FALSE(page.BtnDiscardCount->isEnabled());
    });
    // Discarding posts nothing: stock stays 10 and no StockCount row remains.
    EXPECT_EQ(stock(1, "HT-1"), QStringLiteral("10"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from StockCount")), QStringLiteral("0"));
}

// HT-1 holds 10 of item 1 and HT-2 holds 1, so each transfer and each change shows up in both
// balances.
TEST_F(StockTakeWindows, ATransferMovesMaterialAndItsHalvesChangeTogether) {
    storeIn(1, "10");
    storeIn(1, "1", QStringLiteral("HT-2"));
    // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the signal
    // is emitted by hand for the window's handlers to react to.
    const auto pickItem = [](TFrmMovementEditor& e) {
        for (auto [combo, text] : {std::pair{e.CbbWPMC, QStringLiteral("螺纹钢")},
                                   std::pair{e.CbbGGXH, QStringLiteral("HRB400")}}) {
            const int i = combo->findText(text);
            combo->setCurrentIndex(i);
            emit combo->activated(i);
        }
    };
    onModal<TFrmTransfer>([&](TFrmTransfer& t) {
        EXPECT_EQ(t.windowTitle(), QStringLiteral("调拨"));
        // The target list holds one entry, HT-2, because the current project HT-1 is left out.
        ASSERT_EQ(t.CbbDRXM->count(), 1); // every project but the current one
        pickItem(t);
        // After the item is picked, the window shows its current stock in HT-1, which is 10.
        EXPECT_EQ(t.LbKCSYL->text(), QStringLiteral("10"));
        // 10.5 exceeds the stock of 10; index -1 selects no target project.
        const struct {
            const char* quantity;
            int target;
            const char* message;
        } refusals[] = {{"10.5", 0, "出库数量大于库存数量，请重新填写！"},
                        {"4", -1, "请选择调入项目！"}};
        for (const auto& r : refusals) {
            t.EdtSL->setText(QString::fromUtf8(r.quantity));
            t.CbbDRXM->setCurrentIndex(r.target);
            t.btnsave->click();
            EXPECT_EQ(dialogs.last().text, QString::fromUtf8(r.message));
        }
        // Neither refusal wrote an export-out.
        EXPECT_EQ(value(QStringLiteral("select count(*) from StockExport")), QStringLiteral("0"));
        // From the keyboard: Enter in the date goes on to the target, Enter there saves.
        t.CbbDRXM->setCurrentIndex(0);
        // Answering No to "继续添加" ends the dialog after the save.
        dialogs.answers = {MsgResult::No}; // "是否继续添加？"
        t.DTPRQ->setFocus();
        QTest::keyClick(t.DTPRQ, Qt::Key_Return);
        ASSERT_EQ(t.focusWidget(), t.CbbDRXM);
        const auto messages = dialogs.messages.size();
        QTest::keyClick(t.CbbDRXM, Qt::Key_Return);
        // Exactly one new message means the Enter on the target saved once.
        ASSERT_EQ(dialogs.messages.size(), messages + 1);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("调拨信息添加成功，是否继续添加？"));
    });
    // Used by BtnEdit below: the edit dialog changes the export-out to 3, so HT-1 goes to 10-3 = 7
    // and HT-2 to 1+3 = 4.
    onModal<TFrmPrjExportAU>([&](TFrmPrjExportAU& e) {
        e.EdtSL->setText(QStringLiteral("3"));
        e.btnupdate->click();
    });
    open<TFrmPrjExport>(main->BtnSExp, [&](TFrmPrjExport& w) {
        w.BtnTransfer->click();
        ASSERT_EQ(w.grid->rowCount(), 1);
        // Column 6 of the export-out list shows the remark, which names the target project.
        EXPECT_EQ(w.grid->cellText(0, 6), QStringLiteral("调拨至 HT-2"));
        EXPECT_EQ(stock(1, "HT-1"), QStringLiteral("6"));
        EXPECT_EQ(stock(1, "HT-2"), QStringLiteral("5"));
        // The newest storage-in of HT-2 is the transfer's other half, and its remark names the
        // source project.
        EXPECT_EQ(value(QStringLiteral("select SSBZ from StockStorage where SSHTBH='HT-2' order by SSXH desc")),
                  QStringLiteral("由 HT-1 调入"));
        expectBalancesEqualMovements("transfer");

        // A change of this half asks, then changes both.
        const QString out = w.grid->cellText(0, 0);
        const QString in = value(QStringLiteral("select max(SSXH) from StockStorage"));
        const QString question = QStringLiteral("序号为 %1 的出库记录是调拨记录，与项目“HT-2”序号为 %2 的入库记录相关联，");
        ClickGridRow(w.grid, 0);
        dialogs.clear();
        dialogs.answers = {MsgResult::Yes};
        w.BtnEdit->click();
        EXPECT_EQ(dialogs.messages[0].text,
                  question.arg(out, in) + QStringLiteral("更改时两条记录一并更改。是否继续？"));
        EXPECT_EQ(dialogs.last().text, QStringLiteral("出库信息更新成功！"));
        EXPECT_EQ(stock(1, "HT-1"), QStringLiteral("7"));
        EXPECT_EQ(stock(1, "HT-2"), QStringLiteral("4"));
        expectBalancesEqualMovements("change");

        // Declined: nothing is deleted.
        ClickGridRow(w.grid, 0);
        dialogs.clear();
        dialogs.answers = {MsgResult::No};
        w.BtnDel->click();
        EXPECT_EQ(dialogs.messages[0].text,
                  question.arg(out, in) + QStringLiteral("删除时两条记录一并删除。是否继续？"));
        // Answering No leaves both halves and the HT-2 balance untouched.
        EXPECT_EQ(w.grid->rowCount(), 1);
        EXPECT_EQ(stock(1, "HT-2"), QStringLiteral("4"));
    });

    // From the other project's storage-in list: the delete takes both halves.
    CurrentProjectNo = QStringLiteral("HT-2");
    open<TFrmPrjStorage>(main->BtnSIn, [&](TFrmPrjStorage& w) {
        // HT-2 holds two storage-ins: the transfer half in row 0 and the original 1.
        ASSERT_EQ(w.grid->rowCount(), 2);
        EXPECT_EQ(w.grid->cellText(0, 6), QStringLiteral("由 HT-1 调入"));
        ClickGridRow(w.grid, 0);
        dialogs.clear();
        dialogs.answers = {MsgResult::Yes};
        w.BtnDel->click();
        EXPECT_TRUE(dialogs.messages[0].text.endsWith(QStringLiteral("删除时两条记录一并删除。是否继续？")));
        EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("已经删除！")));
        EXPECT_EQ(w.grid->rowCount(), 1);
    });
    // Deleting the HT-2 half also removed the HT-1 export-out, so both balances return to their
    // first values.
    EXPECT_EQ(stock(1, "HT-1"), QStringLiteral("10"));
    EXPECT_EQ(stock(1, "HT-2"), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from StockExport")), QStringLiteral("0"));
    expectBalancesEqualMovements("delete");
}

// With HT-2 deleted there is no project to transfer to, so the transfer button stops with a
// message.
TEST_F(StockTakeWindows, NoTransferWithoutAnotherProject) {
    exec(QStringLiteral("delete from ProjectInfo where PIHTBH='HT-2'"));
    open<TFrmPrjExport>(main->BtnSExp, [&](TFrmPrjExport& w) {
        w.BtnTransfer->click();
        EXPECT_EQ(dialogs.last().text, QStringLiteral("没有可调入的其他项目，请先在项目管理中添加项目！"));
    });
    // The transfer window never opened as a modal dialog.
    EXPECT_EQ(dialogs.modalDialogs.count(QStringLiteral("FrmTransfer")), 0);
}

} // namespace
