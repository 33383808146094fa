// The report window and the printed pages, driven through the real buttons and printed to PDF
// files that poppler's pdftotext (a reader nobody here wrote) reads back.
#include "ProjectsFixture.h"
#include "GridPrinter.h"
#include "UFrmKCPD.h"
#include "SearchPanel.h"
#include "UFrmReports.h"
#include "UPrjExport.h"
#include "UPrjStorage.h"

#include <QComboBox>
#include <QTest>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Runs pdftotext in layout mode, writing to stdout, and waits at most 60 seconds. A timeout or a
// nonzero exit returns a marker that contains none of the expected texts, so the checks fail
// instead of hanging.
QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The reader drops the blanks between Chinese characters and digits; so does the comparison.
bool reads(const QString& text, const QString& expected) {
    // Both sides lose their blanks, so "第 1 页 共 1 页" matches "第1页共1页" whichever way the reader
    // spaced it.
    QString a = text, b = expected;
    a.remove(QLatin1Char(' '));
    b.remove(QLatin1Char(' '));
    return a.contains(b);
}

// Reads the number after "Pages:" in pdfinfo's output. If no such line appears, for example
// because the tool did not run, the result is -1.
int pdfPages(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

class ReportsTest : public ProjectsTest {
protected:
    QString pdf;
    QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    // Item 1 gets 10 two months back, then 3.5 received and 1.25 issued today. Its balance is 10 +
    // 3.5 − 1.25 = 12.25, and the StockList row is written with those figures.
    void SetUp() override {
        ProjectsTest::SetUp();
        const QString earlier = QDate::currentDate().addMonths(-2).toString(QStringLiteral("yyyy-MM-dd"));
        exec(QStringLiteral(
                 "delete from StockList where SLHTBH='HT-1';"
                 "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) values"
                 "(1,'10','%1','HT-1','首批'),(1,'3.5','%2','HT-1','到货'),(2,'1.5','%2','HT-1','');"
                 "insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH,SEBZ) values"
                 "(1,'1.25','%2','HT-1','领用');"
                 "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values"
                 "(1,12.25,13.5,1.25,'HT-1'),(2,1,1.5,0,'HT-1');")
                 .arg(earlier, today));
        // Every print in these tests goes to out.pdf in the fixture's temporary directory.
        // TearDown clears the target so later tests do not print to the file.
        pdf = dir.filePath(QStringLiteral("out.pdf"));
        SetPrintToPdf(pdf);
    }
    void TearDown() override {
        SetPrintToPdf(QString());
        ProjectsTest::TearDown();
    }
    // setCurrentIndex alone does not emit activated, which Qt only emits for user choices.
    // Emitting it by hand makes anything connected to activated run as it would for a user.
    static void choose(QComboBox* box, const QString& text) {
        box->setCurrentIndex(box->findText(text));
        emit box->activated(box->currentIndex());
    }
};

TEST_F(ReportsTest, LedgerShowsTheMonthWithOpeningBalanceAndPrintsIt) {
    openFrom<TFrmReports>(frm->BtnReports, [&](TFrmReports* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("报表查询"));
        EXPECT_EQ(w->DTPTZTo->date(), QDate::currentDate());
        EXPECT_EQ(w->DTPTZFrom->date().day(), 1);
        choose(w->CbbWPMC, QStringLiteral("钢筋"));
        choose(w->CbbGGXH, QStringLiteral("HRB400"));
        ASSERT_EQ(w->chosenItemNo(), QStringLiteral("1"));
        // The default range runs from the first of this month to today. The receipt two months
        // back therefore becomes the opening row of 10, and today's 3.5 in and 1.25 out bring the
        // closing balance to 12.25.
        w->btnTZSearch->click();
        DataGrid* g = w->DBGridEh_TZ;
        ASSERT_EQ(g->rowCount(), 3);
        EXPECT_EQ(g->cellText(0, 1), QStringLiteral("期初结存"));
        EXPECT_EQ(g->cellText(0, 5), QStringLiteral("10"));
        EXPECT_EQ(g->cellText(2, 5), QStringLiteral("12.25"));
        EXPECT_EQ(g->footerCellText(5), QStringLiteral("期末：12.25"));
        // An empty check label means the balance row agrees with the movements in the ledger.
        EXPECT_TRUE(w->LbTZCheck->text().isEmpty()) << w->LbTZCheck->text().toStdString();

        w->BtnTZPrint->click();
        const QString text = pdfText(pdf);
        for (const char* expected : {"物品台账", "项目：HT-1 一号工地", "钢筋", "期初结存", "到货",
                                     "12.25", "第 1 页 共 1 页", "打印时间："})
            EXPECT_TRUE(reads(text, QString::fromUtf8(expected))) << expected << "\n"
                                                                     << text.toStdString();
    });
}

// Enter in the name search chooses its only match and goes on to the models, sorted by size.
TEST_F(ReportsTest, EnterInTheNameSearchChoosesTheOnlyMatch) {
    // Two more models of the same name are added. Sorted by size they come out Φ6 before Φ10,
    // whereas as text Φ10 would come first because '1' < '6'.
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(3,'钢筋','Φ10','吨'),"
                        "(4,'钢筋','Φ6','吨');"));
    openFrom<TFrmReports>(frm->BtnReports, [&](TFrmReports* w) {
        w->EdtWPMCJS->setFocus();
        // The typed text matches one name here, so Enter chooses it and moves the focus to the
        // model box.
        QTest::keyClicks(w->EdtWPMCJS, QStringLiteral("g"));
        QTest::keyClick(w->EdtWPMCJS, Qt::Key_Return);
        EXPECT_EQ(w->CbbWPMC->currentText(), QStringLiteral("钢筋"));
        QStringList models;
        for (int i = 0; i < w->CbbGGXH->count(); ++i)
            models << w->CbbGGXH->itemText(i);
        EXPECT_EQ(models, (QStringList{"HRB400", "Φ6", "Φ10"}));
        EXPECT_EQ(w->focusWidget(), w->CbbGGXH);
        // Several matches: Enter goes to the names to choose from.
        w->EdtWPMCJS->clear();
        w->EdtWPMCJS->setFocus();
        QTest::keyClick(w->EdtWPMCJS, Qt::Key_Return);
        EXPECT_EQ(w->CbbWPMC->currentIndex(), -1);
        EXPECT_EQ(w->focusWidget(), w->CbbWPMC);
    });
}

TEST_F(ReportsTest, LedgerSaysWhenTheBalanceRowDisagrees) {
    // The balance row is set to 12 while the movements give 12.25. The ledger label must then
    // point to the maintenance check and name the computed 12.25.
    exec(QStringLiteral("update StockList set SLKCL=12 where SLJCKXH=1 and SLHTBH='HT-1';"));
    openFrom<TFrmReports>(frm->BtnReports, [&](TFrmReports* w) {
        w->chooseItem(QStringLiteral("1"), QStringLiteral("钢筋"), QStringLiteral("HRB400"),
                      QStringLiteral("吨"));
        w->btnTZSearch->click();
        EXPECT_TRUE(w->LbTZCheck->text().contains(QStringLiteral("数据维护 → 库存核对")));
        EXPECT_TRUE(w->LbTZCheck->text().contains(QStringLiteral("12.25")));
    });
}

TEST_F(ReportsTest, SummaryTotalsPrintAndADoubleClickOpensTheLedger) {
    openFrom<TFrmReports>(frm->BtnReports, [&](TFrmReports* w) {
        w->PageControl->setCurrentWidget(w->TabSheet_SFC);
        w->btnSFCQuery->click();
        DataGrid* g = w->DBGridEh_SFC;
        // The footer counts the items and leaves columns 3 to 7 empty. The print must not contain
        // 13.75, the sum of the two closing balances 12.25 and 1.5.
        ASSERT_EQ(g->rowCount(), 2);
        // Tons and bags add up to nothing: no quantity totals over mixed units.
        EXPECT_EQ(g->footerCellText(1), QStringLiteral("2 种物品"));
        for (int column = 3; column <= 7; ++column)
            EXPECT_EQ(g->footerCellText(column), QString()) << column;
        w->BtnSFCPrint->click();
        const QString text = pdfText(pdf);
        for (const char* expected : {"收发存汇总", "钢筋", "水泥", "第 1 页 共 1 页"})
            EXPECT_TRUE(reads(text, QString::fromUtf8(expected))) << expected;
        EXPECT_FALSE(reads(text, QStringLiteral("13.75"))) << text.toStdString();
        // One unit: the totals are a quantity again.
        w->Panel_Search->edtSearch->setText(QStringLiteral("钢筋"));
        // With only 钢筋 left, the footer shows the item's totals: 10 opening, 3.5 in, 1.25 out and
        // 12.25 closing.
        w->Panel_Search->btnSearch->click();
        ASSERT_EQ(g->rowCount(), 1);
        EXPECT_EQ(g->footerCellText(3), QStringLiteral("合计"));
        EXPECT_EQ(g->footerCellText(4), QStringLiteral("10"));
        EXPECT_EQ(g->footerCellText(5), QStringLiteral("3.5"));
        EXPECT_EQ(g->footerCellText(6), QStringLiteral("1.25"));
        EXPECT_EQ(g->footerCellText(7), QStringLiteral("12.25"));

        // A double-click on a summary row switches to the ledger tab with that item chosen, and
        // its three ledger rows are loaded.
        g->setCurrentRow(0);
        emit g->view()->doubleClicked(g->view()->model()->index(0, 1));
        EXPECT_EQ(w->PageControl->currentWidget(), w->TabSheet_TZ);
        EXPECT_EQ(w->chosenItemNo(), QStringLiteral("1"));
        EXPECT_EQ(w->DBGridEh_TZ->rowCount(), 3);
    });
}

TEST_F(ReportsTest, ReceiptHoldsTheDaysStorageInsWithSignatureLines) {
    openFrom<TFrmPrjStorage>(frm->BtnSIn, [&](TFrmPrjStorage* w) {
        // With no row selected, printing only shows the prompt.
        w->BtnPrintDoc->click();
        EXPECT_EQ(dialogs.last().text, QStringLiteral("请先选择要打印的入库记录！"));
        // Steps through the rows until it reaches the one marked 到货; the assert stops the loop if
        // no such row exists. The cellClicked signal then makes the window take that row as its
        // selection.
        int row = 0;
        while (w->grid->currentFieldText(QStringLiteral("SSBZ")) != QStringLiteral("到货")) {
            ASSERT_LT(row, w->grid->rowCount());
            w->grid->setCurrentRow(row++);
        }
        emit w->grid->cellClicked();
        w->BtnPrintDoc->click();
        const QString text = pdfText(pdf);
        const QString number = QStringLiteral("RK") + QString(today).remove('-') + QStringLiteral("-4");
        // The receipt lists today's two receipts for HT-1, 3.5 of item 1 and 1.5 of item 2, hence
        // 共 2 条. The receipt dated two months back must not appear.
        for (const QString& expected :
             {QStringLiteral("入库单"), number, QStringLiteral("钢筋"), QStringLiteral("水泥"),
              QStringLiteral("共 2 条"), QStringLiteral("仓管员"), QStringLiteral("送货人"),
              QStringLiteral("经手人")})
            EXPECT_TRUE(reads(text, expected)) << expected.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("首批"))) << "another day";
    });
}

TEST_F(ReportsTest, CountSheetAndLongListsRunOverPagesWithHeadsOnEach) {
    // Adds 150 items numbered 100 to 249, each with a balance row in HT-1. Together with the
    // fixture's two items that makes 152, enough to need more than one page.
    QString rows;
    for (int i = 0; i < 150; ++i)
        rows += QStringLiteral("(%1,'长列表物品%1','型号','个'),").arg(100 + i);
    rows.chop(1);
    QString balances;
    for (int i = 0; i < 150; ++i)
        balances += QStringLiteral("(%1,1,1,0,'HT-1'),").arg(100 + i);
    balances.chop(1);
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values ") + rows +
         QStringLiteral("; insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values ") +
         balances + QStringLiteral(";"));
    openFrom<TFrmKCPD>(frm->BtnKCPD, [&](TFrmKCPD* w) {
        w->BtnPrintSheet->click();
        const QString text = pdfText(pdf);
        const int pages = pdfPages(pdf);
        EXPECT_GT(pages, 1);
        for (const QString& expected :
             {QStringLiteral("盘点表"), QStringLiteral("实盘数量"), QStringLiteral("差异"),
              QStringLiteral("盘点人"), QStringLiteral("复核人"), QStringLiteral("长列表物品249"),
              QStringLiteral("共 152 种物品"),
              QStringLiteral("第 %1 页 共 %1 页").arg(pages)})
            EXPECT_TRUE(reads(text, expected)) << expected.toStdString();
        // The book-quantity column head is printed once per page, so the number of times it
        // appears equals the page count.
        EXPECT_EQ(text.count(QStringLiteral("账面数量")), pages) << "heads on every page";

        // The other print button produces the stock-count report and overwrites the same file.
        w->BtnPrint->click();
        EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("库存盘点")));
    });
}

} // namespace
