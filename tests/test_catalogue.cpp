// The catalogue windows, driven through their controls: the list (search, selection, delete
// with its usage checks), the editor (checks, duplicates, the update paths) and the batch
// import tab with real workbooks.
#include "GridClicks.h"
#include "DataGrid.h"
#include "ShellFixture.h"
#include "TestWorkbooks.h"
#include "UFrmImportPreview.h"
#include "UFrmKCPD.h"
#include "UFrmMaintain.h"
#include "UFrmStockBase.h"
#include "UFrmStockBaseAU.h"
#include "UFrmUpPwd.h"
#include "ULogin.h"
#include "UMain.h"
#include "UPrjExport.h"
#include "UPrjExportAU.h"
#include "UPrjStorage.h"
#include "UPrjStorageAU.h"
#include "UProject.h"
#include "UProjectAU.h"
#include "WorkbookMutations.h"
#include "XlsReader.h"
#include "uProgLog.h"
#include "GbkCodec.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>

// Readable texts in failure output.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The binary lives in build/tests, not beside the helper that reads workbooks.
[[maybe_unused]] const bool helperNamed =
    (TXlsReader::setHelperPath(QStringLiteral(TALLYVANE_XLSREAD)), true);

QString fixture(const char* name) {
    return QStringLiteral(TALLYVANE_FIXTURES "/") + QLatin1String(name);
}

class CatalogueTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        exec(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) values"
            "(1,'螺纹钢','HRB400 Φ12','吨',''),(2,'水泥','P.O 42.5','袋','散装'),"
            "(3,'电缆','YJV 50%','米',''),(5,'O''Neil 管','DN50','根',''),"
            "(6,'只出库','x','个',''),(7,'未使用','x','个',''),(10,' 带空格 ','x','个','');"
            "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values(1,5,5,0,'HT-1');"
            "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values"
            "(2,'3','2024-01-01','HT-1');"
            "insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH) values"
            "(6,'1','2024-02-01','HT-1');"));
        CurrentProjectNo = QStringLiteral("HT-1");
        log = std::make_unique<TLogFile>(dir.filePath(QStringLiteral("Log")),
                                         QStringLiteral("Tallyvane"));
        LogFile = log.get();
        frm = std::make_unique<TFrmStockBase>();
        frm->show();
        grid = frm->DBGridEh_SBase;
    }
    void TearDown() override {
        frm.reset();
        LogFile = nullptr;
        log.reset();
        ShellTest::TearDown();
    }
    int rows() const { return grid->rowCount(); }
    // The row showing catalogue number `number`.
    int rowOf(const QString& number) const {
        for (int r = 0; r < rows(); ++r)
            if (grid->cellText(r, 0) == number)
                return r;
        return -1;
    }
    void clickRow(int row) { ClickGridRow(grid, row); }
    void search(int entry, const QString& text) {
        frm->cbblist->setCurrentIndex(entry);
        frm->edtSearch->setText(text);
        QTest::keyClick(frm->edtSearch, Qt::Key_Return);
    }
    QString item(const QString& number) {
        const QString where = QStringLiteral(" where SBXH=") + number;
        QStringList cells;
        for (const char* c : {"SBMC", "SBGG", "SBDW", "SBBZ"})
            cells << dm->ReadFieldValue(QStringLiteral("StockBase"), QLatin1String(c), where);
        return cells.join(QLatin1Char('|'));
    }
    int items() { return dm->ReadTableRecordCount(QStringLiteral("StockBase"), {}).value_or(-1); }
    QString logText() const {
        QFile f(log->fileNameFor(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? gbk::decode(f.readAll()) : QString();
    }
    // Runs the editor that the next modal call opens through `drive`.
    void onEditor(std::function<void(TFrmStockBaseAU&)> drive) {
        dialogs.modalHook = [drive](QDialog* d) {
            auto* editor = qobject_cast<TFrmStockBaseAU*>(d);
            EXPECT_NE(editor, nullptr);
            if (editor) {
                editor->show();
                drive(*editor);
            }
            return int(QDialog::Rejected);
        };
    }
    static void fill(TFrmStockBaseAU& e, const char* name, const char* model, const char* unit,
                     const char* remark) {
        e.EdtWPMC->setText(QString::fromUtf8(name));
        e.EdtGGXH->setText(QString::fromUtf8(model));
        e.EdtDW->setText(QString::fromUtf8(unit));
        e.EdtBZ->setText(QString::fromUtf8(remark));
    }

    std::unique_ptr<TLogFile> log;
    std::unique_ptr<TFrmStockBase> frm;
    DataGrid* grid = nullptr;
};

// ---- the list ----------------------------------------------------------------------------

TEST_F(CatalogueTest, ListColumnsFooterAndSearch) {
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("基础库管理"));
    const char* titles[] = {"序号", "物品名称", "规格型号", "单位", "备注"};
    const int widths[] = {80, 300, 340, 60, 250};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(),
                  QString::fromUtf8(titles[c]));
        EXPECT_EQ(grid->view()->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(rows(), 7);
    EXPECT_EQ(grid->cellText(6, 0), QStringLiteral("10")); // numeric order
    EXPECT_EQ(grid->footerCellText(0) + grid->footerCellText(1) + grid->footerCellText(2),
              QStringLiteral("共计：7条记录"));
    EXPECT_FALSE(frm->BtnEdit->isEnabled());
    EXPECT_FALSE(frm->BtnDel->isEnabled());

    const struct {
        int entry;
        const char* text;
        int rows;
    } cases[] = {{0, "钢", 1}, {0, " 水泥 ", 1}, {1, "50%", 1}, {1, "_", 0}, {0, "O'Neil", 1},
                 {1, "x", 3}};
    for (const auto& c : cases) {
        search(c.entry, QString::fromUtf8(c.text));
        EXPECT_EQ(rows(), c.rows) << c.text;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    search(0, QStringLiteral("  "));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("请输入查询内容！")});
    EXPECT_EQ(rows(), 3);
}

TEST_F(CatalogueTest, ClickRemembersTheItemArrowKeysDoNot) {
    clickRow(rowOf(QStringLiteral("2")));
    EXPECT_EQ(frm->LbSBXH->text(), QStringLiteral("2"));
    EXPECT_EQ(frm->LbSBMC->text(), QStringLiteral("水泥"));
    EXPECT_TRUE(frm->BtnEdit->isEnabled());
    QTest::keyClick(grid->view(), Qt::Key_Down);
    EXPECT_EQ(frm->LbSBXH->text(), QStringLiteral("2"));
    search(0, QStringLiteral("钢")); // a search keeps the selection
    EXPECT_TRUE(frm->BtnDel->isEnabled());
    frm->BtnRef->click();
    EXPECT_TRUE(frm->LbSBXH->text().isEmpty());
    EXPECT_FALSE(frm->BtnDel->isEnabled());
    EXPECT_EQ(rows(), 7);
}

// A right click picks its row as a left click does, in the frozen columns too, so 删除 asks
// about the row under the pointer; a click where there is no row forgets the remembered one.
TEST_F(CatalogueTest, RightClickPicksTheRowAndEmptySpaceForgetsIt) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    clickRow(rowOf(QStringLiteral("2"))); // 水泥
    ASSERT_EQ(grid->frozenColumns(), 4);
    ClickThroughWindow(grid->frozenView()->viewport(),
                       GridCellPoint(grid->frozenView(), rowOf(QStringLiteral("1")), 1),
                       Qt::RightButton);
    EXPECT_EQ(frm->LbSBXH->text(), QStringLiteral("1"));
    EXPECT_EQ(frm->LbSBMC->text(), QStringLiteral("螺纹钢"));
    dialogs.answers = {MsgResult::No};
    frm->BtnDel->click();
    EXPECT_EQ(dialogs.messages.front().text,
              QStringLiteral("是否要删“除序号为：1；名称为：螺纹钢”的基础库信息？"));

    const auto forgotten = [&] {
        return frm->LbSBXH->text().isEmpty() && frm->LbSBMC->text().isEmpty() &&
               !frm->BtnEdit->isEnabled() && !frm->BtnDel->isEnabled();
    };
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        clickRow(rowOf(QStringLiteral("2")));
        ASSERT_TRUE(frm->BtnEdit->isEnabled());
        ClickThroughWindow(grid->view()->viewport(), BelowLastGridRow(grid->view()), button);
        EXPECT_TRUE(forgotten()) << button;
    }
    // A search that found nothing keeps the row until the empty list is clicked.
    clickRow(rowOf(QStringLiteral("2")));
    search(0, QStringLiteral("没有这种物品"));
    ASSERT_EQ(rows(), 0);
    EXPECT_TRUE(frm->BtnEdit->isEnabled());
    ClickThroughWindow(grid->view()->viewport(), BelowLastGridRow(grid->view()), Qt::LeftButton);
    EXPECT_TRUE(forgotten());
}

TEST_F(CatalogueTest, DeleteRefusesItemsInUse) {
    // In use through a balance, a storage-in, and an export-out only.
    for (const char* number : {"1", "2", "6"}) {
        clickRow(rowOf(QLatin1String(number)));
        dialogs.clear();
        dialogs.answers = {MsgResult::Yes};
        frm->BtnDel->click();
        ASSERT_EQ(dialogs.messages.size(), 2u) << number;
        EXPECT_EQ(dialogs.last().text, QStringLiteral("该基础库信息正在使用中，不能删除！"));
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Error);
        EXPECT_EQ(frm->LbSBXH->text(), QLatin1String(number)); // nothing refreshed
        EXPECT_TRUE(frm->BtnDel->isEnabled());
    }
    EXPECT_EQ(items(), 7);

    // A check that cannot run proves nothing: the unused item stays too.
    clickRow(rowOf(QStringLiteral("7")));
    exec(QStringLiteral("alter table StockExport rename to StockExportGone;"));
    dialogs.clear();
    dialogs.answers = {MsgResult::Yes};
    frm->BtnDel->click();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("读取数据错误！")));
    EXPECT_EQ(items(), 7);
}

TEST_F(CatalogueTest, DeleteAskedAnsweredAndRefreshed) {
    search(0, QStringLiteral("使用"));
    clickRow(0);
    dialogs.answers = {MsgResult::No};
    frm->BtnDel->click();
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("是否要删“除序号为：7；名称为：未使用”的基础库信息？"));
    EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(items(), 7);
    EXPECT_EQ(rows(), 7); // No refreshes too
    EXPECT_TRUE(frm->edtSearch->text().isEmpty());

    clickRow(rowOf(QStringLiteral("7")));
    dialogs.clear();
    dialogs.answers = {MsgResult::Yes};
    frm->BtnDel->click();
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("“序号为：7；名称为：未使用”的基础库信息已经删除！"));
    EXPECT_EQ(items(), 6);
    EXPECT_EQ(rows(), 6);
    EXPECT_FALSE(frm->BtnDel->isEnabled());
}

TEST_F(CatalogueTest, MainWindowButtonOpensTheList) {
    TFrmMain main(*settings, dir.filePath(QStringLiteral("Log")));
    int shownRows = -1;
    dialogs.modalHook = [&](QDialog* d) {
        auto* list = qobject_cast<TFrmStockBase*>(d);
        EXPECT_NE(list, nullptr);
        if (list) {
            list->show();
            shownRows = list->DBGridEh_SBase->rowCount();
        }
        return int(QDialog::Rejected);
    };
    main.BtnSBase->click();
    EXPECT_EQ(dialogs.modalDialogs, QStringList{QStringLiteral("FrmStockBase")});
    EXPECT_EQ(shownRows, 7);
}

TEST_F(CatalogueTest, ExportSavesTheList) {
    const QString file = dir.filePath(QStringLiteral("基础库"));
    dialogs.saveNames = {file};
    frm->BtnExport->click();
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".xls")));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("基础库列表已经保存到 ") + file +
                                       QStringLiteral(".xls"));
}

// ---- the editor --------------------------------------------------------------------------

// Typed from the keyboard alone: Enter moves from field to field and stores at the remark,
// once; a blank field stops it with the button's message; "继续添加" starts at the name.
TEST_F(CatalogueTest, EnterWalksTheEditorAndStoresOnceAtTheLast) {
    onEditor([&](TFrmStockBaseAU& e) {
        const auto enter = [&] { QTest::keyClick(e.focusWidget(), Qt::Key_Return); };
        dialogs.answers = {MsgResult::Yes};
        e.EdtWPMC->setText(QStringLiteral("砂浆"));
        enter();
        EXPECT_EQ(e.focusWidget(), e.EdtGGXH);
        QTest::keyClicks(e.EdtGGXH, QStringLiteral("M5"));
        enter();
        enter(); // the unit left blank
        EXPECT_EQ(e.focusWidget(), e.EdtBZ);
        EXPECT_TRUE(dialogs.texts().isEmpty());
        enter();
        EXPECT_EQ(dialogs.texts(), QStringList({"请填写单位！"}));
        EXPECT_EQ(e.focusWidget(), e.EdtDW);
        QTest::keyClicks(e.EdtDW, QStringLiteral("t"));
        enter();
        enter();
        EXPECT_EQ(dialogs.texts(), QStringList({"请填写单位！", "基础库信息添加成功，是否继续添加？"}));
        EXPECT_EQ(e.focusWidget(), e.EdtWPMC);
        EXPECT_TRUE(e.EdtGGXH->text().isEmpty());
    });
    frm->BtnAdd->click();
    EXPECT_EQ(item(QStringLiteral("4")), QStringLiteral("砂浆|M5|t|"));
    EXPECT_EQ(items(), 8);
}

// Latin letters also find names by pinyin; models and Chinese texts as before.
TEST_F(CatalogueTest, NameSearchesFindPinyin) {
    const std::tuple<int, const char*, int> cases[] = {
        {0, "sn", 1}, {0, "DianLan", 1}, {0, "lwg", 1}, {0, "neil", 1}, {0, "电", 1},
        {1, "hrb", 1}, {1, "lwg", 0}};
    for (const auto& [entry, text, found] : cases) {
        search(entry, QString::fromUtf8(text));
        EXPECT_EQ(rows(), found) << text;
    }
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

// A double click on a row edits that row, whichever row was remembered before.
TEST_F(CatalogueTest, DoubleClickOnARowEditsIt) {
    clickRow(rowOf(QStringLiteral("1")));
    QString edited;
    onEditor([&](TFrmStockBaseAU& e) { edited = e.windowTitle() + e.EdtXH->text() + e.EdtWPMC->text(); });
    QTableView* view = grid->view();
    const QPoint at = GridCellPoint(view, rowOf(QStringLiteral("2")), 1);
    // As the system delivers a double click: a click, then the second press as a double one.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(edited, QStringLiteral("基础库-编辑2水泥"));
    EXPECT_EQ(dialogs.modalDialogs.size(), 1u);
}

// The list's keys, each announced in its button's tooltip; a key an input uses itself stays
// the input's (Delete in the search text deletes a character, nothing else).
TEST_F(CatalogueTest, ListKeysPressTheirButtons) {
    QApplication::setActiveWindow(frm.get());
    const std::pair<QAbstractButton*, const char*> tips[] = {
        {frm->BtnAdd, "添加（Ctrl+N）"}, {frm->BtnEdit, "编辑（F2，或双击行）"},
        {frm->BtnDel, "删除（Del）"},     {frm->BtnRef, "刷新（F5）"},
        {frm->BtnExport, "导出数据（Ctrl+E）"}, {frm->BtnPrint, "打印（Ctrl+P）"},
        {frm->BtnClose, "关闭（Esc）"}};
    for (const auto& [button, tip] : tips)
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(tip));

    onEditor([](TFrmStockBaseAU&) {});
    QTest::keyClick(frm->edtSearch, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(dialogs.modalDialogs, QStringList({"FrmStockBaseAU"}));

    search(0, QStringLiteral("水泥"));
    ASSERT_EQ(rows(), 1);
    QTest::keyClick(grid->view(), Qt::Key_F5);
    EXPECT_EQ(rows(), 7);
    EXPECT_TRUE(frm->edtSearch->text().isEmpty());

    clickRow(rowOf(QStringLiteral("7")));
    QTest::keyClick(grid->view(), Qt::Key_F2);
    EXPECT_EQ(dialogs.modalDialogs, QStringList({"FrmStockBaseAU", "FrmStockBaseAU"}));
    frm->edtSearch->setText(QStringLiteral("ab"));
    frm->edtSearch->setCursorPosition(0);
    QTest::keyClick(frm->edtSearch, Qt::Key_Delete);
    EXPECT_EQ(frm->edtSearch->text(), QStringLiteral("b"));
    EXPECT_TRUE(dialogs.texts().isEmpty());
    dialogs.answers = {MsgResult::No};
    clickRow(rowOf(QStringLiteral("7"))); // the edit re-read the list
    QTest::keyClick(grid->view(), Qt::Key_Delete);
    EXPECT_EQ(dialogs.texts(), QStringList({"是否要删“除序号为：7；名称为：未使用”的基础库信息？"}));

    QTest::keyClick(grid->view(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(dialogs.lastFilter, QStringLiteral("Excel (*.xls)|*.xls|Excel 工作簿(*.xlsx)|*.xlsx")); // the export asked for a file
}

TEST_F(CatalogueTest, AddChecksDuplicatesAndContinuesWithTheNextFreeNumber) {
    onEditor([&](TFrmStockBaseAU& e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("基础库-添加"));
        EXPECT_EQ(e.PageControl->tabText(0), QStringLiteral("单个添加"));
        EXPECT_TRUE(e.PageControl->isTabVisible(1));
        EXPECT_FALSE(e.btnupdate->isVisible());
        EXPECT_EQ(e.EdtXH->text(), QStringLiteral("4"));
        EXPECT_EQ(e.focusWidget(), e.EdtWPMC);
        // The number is the program's to give.
        QTest::keyClicks(e.EdtXH, QStringLiteral("99"));
        QTest::keyClick(e.EdtXH, Qt::Key_Backspace);
        EXPECT_EQ(e.EdtXH->text(), QStringLiteral("4"));

        // Blank fields, in order, each with its message and focus.
        const struct {
            const char *name, *model, *unit, *message;
            QLineEdit* focus;
        } blanks[] = {{" ", "a", "b", "请填写物品名称！", e.EdtWPMC},
                      {"a", "\t", "b", "请填写规格型号！", e.EdtGGXH},
                      {"a", "b", "", "请填写单位！", e.EdtDW}};
        for (const auto& b : blanks) {
            fill(e, b.name, b.model, b.unit, "");
            e.btnsave->click();
            EXPECT_EQ(dialogs.last().text, QString::fromUtf8(b.message));
            EXPECT_EQ(e.focusWidget(), b.focus) << b.message;
        }
        fill(e, " 水泥 ", "P.O 42.5", "袋", "另一备注");
        e.btnsave->click();
        EXPECT_EQ(dialogs.last().text, QStringLiteral("添加的基础库信息已经存在，请重新输入！"));

        dialogs.answers = {MsgResult::Yes, MsgResult::No};
        fill(e, " 水泥 ", "P.O 42.5", "吨", " 'quoted' ");
        e.btnsave->click();
        EXPECT_EQ(dialogs.last().text, QStringLiteral("基础库信息添加成功，是否继续添加？"));
        EXPECT_EQ(e.EdtXH->text(), QStringLiteral("8")); // 4 taken now, 5..7 in use
        EXPECT_TRUE(e.EdtWPMC->text().isEmpty());
        EXPECT_EQ(rows(), 8); // the list follows each save

        // Refused by the engine: one failure, one message (the data module's, with the
        // reason); the values stay.
        exec(QStringLiteral("create trigger refuse before insert on StockBase when "
                            "new.SBMC='拒绝' begin select raise(abort, 'refused'); end;"));
        dialogs.clear();
        fill(e, "拒绝", "中", "方", "");
        e.btnsave->click();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("基础库数据添加失败！refused")));
        EXPECT_EQ(e.EdtWPMC->text(), QStringLiteral("拒绝"));
        EXPECT_TRUE(e.isVisible());

        fill(e, "砂", "中", "方", "");
        e.btnsave->click();
        EXPECT_FALSE(e.isVisible());
    });
    frm->BtnAdd->click();
    EXPECT_EQ(item(QStringLiteral("4")), QStringLiteral("水泥|P.O 42.5|吨|'quoted'"));
    EXPECT_EQ(item(QStringLiteral("8")), QStringLiteral("砂|中|方|"));
    EXPECT_EQ(rows(), 9);
}

TEST_F(CatalogueTest, UpdatePaths) {
    const struct {
        const char* number;
        const char *name, *model, *unit, *remark;
        const char* message;
        bool closes;
        const char* stored;
    } cases[] = {
        {"2", "水泥", "P.O 42.5", "袋", "散装", "基础库信息未更改！", true, "水泥|P.O 42.5|袋|散装"},
        {"2", "水泥", "P.O 42.5", "袋", "新备注", "基础库信息已更新！", true,
         "水泥|P.O 42.5|袋|新备注"},
        // Stored with blanks: counts as changed and is stored trimmed.
        {"10", " 带空格 ", "x", "个", "", "基础库信息已更新！", true, "带空格|x|个|"},
        {"7", "只出库", "x", "个", "", "更新的基础库信息已经存在，请重新输入！", false,
         "未使用|x|个|"},
        {"7", "改名", "x", "个", "", "基础库信息已更新！", true, "改名|x|个|"},
        // Refused by the engine: the values stay for another try.
        {"7", "拒绝", "x", "个", "", "基础库数据更新失败！refused", false, "改名|x|个|"},
        // Remark only: the data module's own message is the only one.
        {"2", "水泥", "P.O 42.5", "袋", "拒绝", "基础库数据更新失败！refused", false,
         "水泥|P.O 42.5|袋|新备注"},
        // Every quantity recorded is in the unit: it stays while the item is in use, named
        // and counted; the name is still correctable.
        {"2", "水泥", "P.O 42.5", "kg", "新备注",
         "基础库数据更新失败！该物品已有1条出入库记录，不能修改单位", false, "水泥|P.O 42.5|袋|新备注"},
        {"1", "螺纹钢", "HRB400 Φ12", "kg", "",
         "基础库数据更新失败！该物品已有1条库存记录，不能修改单位", false, "螺纹钢|HRB400 Φ12|吨|"},
        {"1", "螺纹钢 HRB400E", "HRB400 Φ12", "吨", "", "基础库信息已更新！", true,
         "螺纹钢 HRB400E|HRB400 Φ12|吨|"},
    };
    exec(QStringLiteral("create trigger refuse before update on StockBase when new.SBMC='拒绝' "
                        "or new.SBBZ='拒绝' begin select raise(abort, 'refused'); end;"));
    for (const auto& c : cases) {
        clickRow(rowOf(QLatin1String(c.number)));
        bool visibleAfter = true;
        onEditor([&](TFrmStockBaseAU& e) {
            EXPECT_EQ(e.windowTitle(), QStringLiteral("基础库-编辑"));
            EXPECT_FALSE(e.PageControl->isTabVisible(1));
            EXPECT_EQ(e.btnupdate->x(), 560);
            EXPECT_FALSE(e.btnsave->isVisible());
            EXPECT_EQ(e.EdtXH->text(), QLatin1String(c.number));
            EXPECT_FALSE(frm->BtnEdit->isEnabled()); // the list forgot its selection
            fill(e, c.name, c.model, c.unit, c.remark);
            // The lists showing item names (the overview among them) hear of a stored change.
            QSignalSpy told(&dm->Notifier, &TDataNotifier::catalogueChanged);
            e.btnupdate->click();
            visibleAfter = e.isVisible();
            if (visibleAfter) // what was typed stays for another try
                EXPECT_EQ(e.EdtDW->text(), QString::fromUtf8(c.unit)) << c.name;
            EXPECT_EQ(told.count(), QString::fromUtf8(c.message) == QStringLiteral("基础库信息已更新！")
                                        ? 1 : 0)
                << c.name;
        });
        frm->BtnEdit->click();
        EXPECT_TRUE(dialogs.last().text.startsWith(QString::fromUtf8(c.message)))
            << dialogs.last().text.toStdString();
        EXPECT_EQ(!visibleAfter, c.closes) << c.name;
        EXPECT_EQ(item(QLatin1String(c.number)), QString::fromUtf8(c.stored));
        EXPECT_EQ(rows(), 7);
    }
}

// ---- names for assistive technology -------------------------------------------------------

// A button showing only a picture or a symbol ("…") is announced by its accessible name: every
// such button of every window has a Chinese one.
TEST_F(CatalogueTest, EveryPictureOrSymbolButtonHasAChineseName) {
    const auto nameOf = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a ? a->text(QAccessible::Name) : QString();
    };
    TFrmMain main(*settings, dir.filePath(QStringLiteral("Log")));
    main.show();
    main.DBGridEh_StockList->showFindDialog();
    TFrmLogin login(*settings, [] {});
    TFrmUpPwd password(&main);
    TFrmProject projects(&main);
    TFrmPrjAU projectEditor(&main);
    TFrmKCPD count(&main);
    TFrmStockBaseAU editor(&main);
    TFrmPrjStorage storage(&main);
    TFrmPrjStorageAU storageEditor(&main);
    TFrmPrjExport exports(&main);
    TFrmPrjExportAU exportEditor(&main);
    TFrmMaintain maintenance(&main, dir.filePath(QStringLiteral("Backup")));
    QWidget* windows[] = {&main,    &login,         &password, &projects,      &projectEditor,
                          &count,   &editor,        frm.get(), &storage,       &storageEditor,
                          &exports, &exportEditor,  &maintenance};
    QStringList unnamed;
    int checked = 0;
    for (QWidget* window : windows) {
        window->show();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            // Buttons Qt keeps hidden until needed, and a table's corner button, which assistive
            // technology reaches through the table's cells, never as a button.
            if (!button->isVisible() ||
                qobject_cast<QAbstractItemView*>(button->parentWidget()))
                continue;
            const QString caption = QString(button->text()).remove(QLatin1Char('&'));
            if (std::any_of(caption.begin(), caption.end(),
                            [](QChar c) { return c.isLetterOrNumber(); }))
                continue;
            ++checked;
            const QString name = nameOf(button);
            if (std::none_of(name.begin(), name.end(),
                             [](QChar c) { return c.script() == QChar::Script_Han; }))
                unnamed << window->objectName() + QLatin1Char('.') + button->objectName() +
                               QStringLiteral(" \"") + name + QLatin1Char('"');
        }
        window->hide();
    }
    EXPECT_GE(checked, 1); // the template file's "…" at least
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(nameOf(editor.SBtnExcelPath), QStringLiteral("查找模板文件"));
    EXPECT_EQ(editor.SBtnExcelPath->toolTip(), QStringLiteral("查找模板文件"));
}

// ---- the batch import ----------------------------------------------------------------------

class ImportTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        editor = std::make_unique<TFrmStockBaseAU>(frm.get());
        editor->show();
        editor->PageControl->setCurrentIndex(1);
        answerPreview(true);
    }
    void TearDown() override {
        editor.reset();
        CatalogueTest::TearDown();
    }
    void choose(const QString& path) {
        dialogs.openNames = {path};
        editor->SBtnExcelPath->click();
    }
    // What the preview showed, and its answer: 确认导入 or 取消, clicked.
    struct Preview {
        bool shown = false;
        QString summary;
        QStringList rows; // "row|name|model|unit|remark|fate"
        bool confirmEnabled = false;
    } preview;
    void answerPreview(bool confirm) {
        dialogs.modalHook = [this, confirm](QDialog* d) {
            auto* p = qobject_cast<TFrmImportPreview*>(d);
            EXPECT_NE(p, nullptr);
            if (!p)
                return int(QDialog::Rejected);
            p->show();
            preview = {true, p->LbSummary->text(), {}, p->BtnConfirm->isEnabled()};
            const QAbstractItemModel* m = p->GridPreview->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->index(r, c).data().toString();
                preview.rows << cells.join(QLatin1Char('|'));
            }
            (confirm ? p->BtnConfirm : p->BtnCancel)->click();
            return p->result();
        };
    }
    // Every row's "row fate" as the preview listed them.
    QStringList fates() const {
        QStringList out;
        for (const QString& row : preview.rows)
            out << row.section(QLatin1Char('|'), 0, 0) + QLatin1Char(' ') +
                       row.section(QLatin1Char('|'), 5, 5);
        return out;
    }
    QStringList catalogue() {
        QStringList all;
        TQuery list(dm->ASQLite3DB);
        dm->Read_JCK_Info(list);
        for (int r = 0; r < list.RecordCount(); ++r)
            all << item(list.ValueText(r, 0));
        return all;
    }
    void resetCatalogue() { exec(QStringLiteral("delete from StockBase where SBXH not in (1,2,3,5,6,7,10);")); }
    std::unique_ptr<TFrmStockBaseAU> editor;
};

const char* const kFixtureAdded = "基础库批量增加成功！共添加5条记录，跳过7条！";

TEST_F(ImportTest, ChoosingTheFile) {
    EXPECT_FALSE(editor->BtnPL->isEnabled());
    choose(fixture("catalogue_import.xls"));
    EXPECT_EQ(dialogs.lastFilter, QStringLiteral("Excel 工作簿|*.xls;*.xlsx"));
    EXPECT_EQ(editor->EdtExcelPath->text(), fixture("catalogue_import.xls"));
    EXPECT_TRUE(editor->BtnPL->isEnabled());
    choose(QString()); // cancelled
    EXPECT_TRUE(editor->EdtExcelPath->text().isEmpty());
    EXPECT_FALSE(editor->BtnPL->isEnabled());
}

// Before anything is stored the preview lists every row with its fate; 取消 stores nothing.
TEST_F(ImportTest, ThePreviewShowsEveryRowAndCancelStoresNothing) {
    answerPreview(false);
    choose(fixture("catalogue_import.xls"));
    editor->BtnPL->click();
    ASSERT_TRUE(preview.shown);
    EXPECT_EQ(dialogs.modalDialogs, QStringList{QStringLiteral("FrmImportPreview")});
    EXPECT_EQ(preview.summary,
              QStringLiteral("将添加 5 条，跳过 7 条（已在基础库中 4 条，缺少规格型号 1 条，空行后未读 2 条）。"));
    EXPECT_EQ(fates(), (QStringList{"2 已在基础库中", "3 已在基础库中", "4 新增", "5 新增", "6 新增",
                                    "7 缺少规格型号", "8 已在基础库中", "9 已在基础库中", "10 新增",
                                    "11 新增", "12 空行后未读", "13 空行后未读"}));
    EXPECT_EQ(preview.rows[4], QStringLiteral("6|螺栓|5|个|2024-03-15|新增"));
    EXPECT_TRUE(preview.confirmEnabled);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(items(), 7);
    EXPECT_EQ(editor->EdtExcelPath->text(), fixture("catalogue_import.xls")); // for another try
    EXPECT_TRUE(editor->BtnPL->isEnabled());
    EXPECT_FALSE(editor->GrBoxPL->isVisible());
}

TEST_F(ImportTest, ImportsTheWorkbookWithTheNoticeShown) {
    // The notice must be on screen while the rows go in.
    struct Watch : QObject {
        int paintsWhileVisible = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && static_cast<QWidget*>(o)->isVisible())
                ++paintsWhileVisible;
            return false;
        }
    } watch;
    editor->GrBoxPL->installEventFilter(&watch);
    choose(fixture("catalogue_import.xls"));
    editor->BtnPL->click();
    EXPECT_GT(watch.paintsWhileVisible, 0);
    EXPECT_EQ(editor->Lb_Info->text(), QStringLiteral("正在批量导入基础库数据，请稍等..."));
    EXPECT_FALSE(editor->GrBoxPL->isVisible());
    EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(kFixtureAdded)});
    EXPECT_EQ(item(QStringLiteral("4")), QStringLiteral("O'Neil 管|DN50 \"英寸\"|根|it's"));
    EXPECT_EQ(item(QStringLiteral("8")), QStringLiteral("钢管,镀锌|1.5|米|"));
    EXPECT_EQ(item(QStringLiteral("9")), QStringLiteral("螺栓|5|个|2024-03-15"));
    EXPECT_EQ(item(QStringLiteral("11")), QStringLiteral("电缆|YJV 3*50|米|"));
    EXPECT_EQ(item(QStringLiteral("12")), QStringLiteral("角钢|L50*5|根|"));
    EXPECT_EQ(items(), 12);
    EXPECT_EQ(rows(), 12); // the list is re-read
    EXPECT_TRUE(editor->EdtExcelPath->text().isEmpty());
    EXPECT_FALSE(editor->BtnPL->isEnabled());
    EXPECT_TRUE(editor->isVisible());

    // A file counted as large shows the rows done as well.
    Watch bar;
    editor->ProgressPL->installEventFilter(&bar);
    editor->ProgressFromRows = 5;
    resetCatalogue();
    choose(fixture("catalogue_import.xls"));
    editor->BtnPL->click();
    EXPECT_GT(bar.paintsWhileVisible, 0);
    EXPECT_EQ(editor->ProgressPL->maximum(), 12);
}

TEST_F(ImportTest, LibreOfficeWorkbooksImportAlike) {
    const auto importFile = [&](const char* name) {
        resetCatalogue();
        choose(fixture(name));
        editor->BtnPL->click();
        return catalogue();
    };
    const QStringList ours = importFile("catalogue_import.xls");
    for (const char* copy : {"catalogue_import_lo.xls", "catalogue_import.xlsx"}) {
        EXPECT_EQ(importFile(copy), ours) << copy;
        EXPECT_EQ(dialogs.texts().last(), QString::fromUtf8(kFixtureAdded)) << copy;
    }
}

// The catalogue exported from its list, and LibreOffice's copies of that export, import back
// as "all in the catalogue": nothing to add.
TEST_F(ImportTest, TheCataloguesOwnExportImportsBackAsAllInTheCatalogue) {
    const QString file = dir.filePath(QStringLiteral("基础库"));
    dialogs.saveNames = {file};
    frm->BtnExport->click();
    QStringList files{file + QStringLiteral(".xls")};
    ASSERT_TRUE(QFile::exists(files[0]));
    for (const char* format : {"xlsx", "xls"}) {
        const QString outDir = dir.filePath(QStringLiteral("lo-") + QLatin1String(format));
        QDir().mkpath(outDir);
        const QString copy = testwb::LibreOfficeCopy(files[0], QLatin1String(format), outDir);
        if (!copy.isEmpty())
            files << copy;
    }
    const QStringList before = catalogue();
    for (const QString& path : files) {
        preview = {};
        dialogs.clear();
        choose(path);
        editor->BtnPL->click();
        ASSERT_TRUE(preview.shown) << path.toStdString() << ": " << dialogs.texts().join(' ').toStdString();
        EXPECT_EQ(preview.summary,
                  QStringLiteral("将添加 0 条，跳过 8 条（已在基础库中 7 条，合计行 1 条）。没有要添加的记录。"))
            << path.toStdString();
        // Stored with blanks by an earlier import: known by its text as stored.
        EXPECT_EQ(preview.rows.value(6), QStringLiteral("8|带空格|x|个||已在基础库中"))
            << path.toStdString();
        EXPECT_EQ(preview.rows.value(7).section(QLatin1Char('|'), 5), QStringLiteral("合计行"));
        EXPECT_FALSE(preview.confirmEnabled);
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(catalogue(), before);
    }
    if (files.size() < 3)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: its copies were not tried";
}

// Workbooks people make: no heading is refused naming the headings; blank rows and empty units
// are listed, not lost.
TEST_F(ImportTest, WorkbooksWithoutHeadingBlankRowsAndEmptyUnits) {
    const QString noHeading = testwb::Write(
        dir.filePath(QStringLiteral("no-heading.xlsx")),
        QJsonArray{QJsonArray{"螺纹钢", "HRB400", "吨"}, QJsonArray{"砂", "中", "方"}});
    const QString messy = testwb::Write(
        dir.filePath(QStringLiteral("messy.xlsx")),
        QJsonArray{QJsonArray{"规格型号", "物品名称", "单位"}, QJsonArray{"中", "砂", "方"},
                   QJsonArray{"5-25", "石子", ""}, QJsonArray{"", "", ""},
                   QJsonArray{"P.O", "水泥", "袋"}});
    if (noHeading.isEmpty() || messy.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";

    choose(noHeading);
    editor->BtnPL->click();
    EXPECT_FALSE(preview.shown);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.startsWith(
        QStringLiteral("基础库批量添加失败！工作表的前10行中没有基础库的表头。表头应为“物品名称”“规格型号”“单位”“备注”")))
        << dialogs.last().text.toStdString();
    EXPECT_EQ(items(), 7);

    dialogs.clear();
    choose(messy);
    editor->BtnPL->click();
    EXPECT_EQ(fates(), (QStringList{"2 新增", "3 缺少单位", "5 空行后未读"}));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("基础库批量增加成功！共添加1条记录，跳过2条！")});
    EXPECT_EQ(item(QStringLiteral("4")), QStringLiteral("砂|中|方|"));
    EXPECT_EQ(items(), 8);
}

TEST_F(ImportTest, FilesThatCannotBeImportedLeaveTheDialogUsable) {
    // Nothing to add: the preview says so and cannot be confirmed.
    choose(fixture("catalogue_a2_empty.xls"));
    editor->BtnPL->click();
    EXPECT_EQ(preview.summary,
              QStringLiteral("将添加 0 条，跳过 2 条（空行后未读 2 条）。没有要添加的记录。"));
    EXPECT_FALSE(preview.confirmEnabled);
    EXPECT_TRUE(dialogs.messages.empty());

    QFile text(dir.filePath(QStringLiteral("text.xlsx")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("物品名称,规格型号,单位\n");
    text.close();
    const QString encrypted = testwb::EncryptedPackage(dir.filePath(QStringLiteral("pw.xlsx")));
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fixture("catalogue_password.xls"), "工作簿设有密码保护"},
        {encrypted, "工作簿设有密码保护"},
        {text.fileName(), "文件不是 Excel 工作簿(*.xls、*.xlsx)。"},
        {fixture("missing.xls"), "文件“"},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        preview = {};
        choose(c.path);
        editor->BtnPL->click();
        EXPECT_FALSE(preview.shown);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.path.toStdString();
        EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("基础库批量添加失败！") +
                                                   QString::fromUtf8(c.reason)))
            << dialogs.last().text.toStdString();
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Error);
        EXPECT_FALSE(editor->GrBoxPL->isVisible());
        EXPECT_EQ(editor->EdtExcelPath->text(), c.path); // kept for another try
        EXPECT_TRUE(editor->BtnPL->isEnabled());
    }
    EXPECT_TRUE(logText().contains(QStringLiteral("TFrmStockBaseAU.BtnPLClick")));
    EXPECT_EQ(items(), 7);

    // A failing row: nothing of the file stays, and the same file can be tried again.
    exec(QStringLiteral("create trigger refuse before insert on StockBase when new.SBMC='电缆' "
                        "and new.SBGG='YJV 3*50' begin select raise(abort, 'refused'); end;"));
    choose(fixture("catalogue_import.xls"));
    editor->BtnPL->click();
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("基础库批量添加失败！refused")));
    EXPECT_EQ(items(), 7);
    exec(QStringLiteral("drop trigger refuse;"));
    editor->BtnPL->click();
    EXPECT_EQ(dialogs.last().text, QString::fromUtf8(kFixtureAdded));
}

// "撤销上次导入" beside the import: asks, takes the import's items out and leaves the
// catalogue as it was; refused, naming them, while a movement uses one.
TEST_F(ImportTest, UndoTheLastImport) {
    const QStringList before = catalogue();
    EXPECT_FALSE(editor->BtnUndoPL->isEnabled()); // nothing to undo yet

    choose(fixture("catalogue_import.xls"));
    editor->BtnPL->click();
    ASSERT_EQ(items(), 12);
    EXPECT_TRUE(editor->BtnUndoPL->isEnabled());
    EXPECT_FALSE(editor->BtnPL->isEnabled()); // the file was imported
    exec(QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values"
                        "(9,'3','2024-03-01','HT-1');"));
    dialogs.clear();
    dialogs.answers = {MsgResult::Yes};
    editor->BtnUndoPL->click();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(
        QStringLiteral("导入的5条基础库记录，是否继续？")))
        << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.messages[0].text.contains(fixture("catalogue_import.xls")));
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("以下物品已有库存或出入库记录，不能撤销上次导入：\n螺栓 5 个"));
    EXPECT_EQ(items(), 12);

    // Answered No: nothing happens.
    exec(QStringLiteral("delete from StockStorage where SSJCKXH=9;"));
    dialogs.clear();
    editor->BtnUndoPL->click();
    EXPECT_EQ(items(), 12);

    dialogs.clear();
    dialogs.answers = {MsgResult::Yes};
    editor->BtnUndoPL->click();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("已撤销上次导入，删除5条基础库记录。"));
    EXPECT_EQ(catalogue(), before);
    EXPECT_EQ(rows(), 7); // the list is re-read
    // Undone: nothing more to undo, and the file is chosen again to import it corrected.
    EXPECT_FALSE(editor->BtnUndoPL->isEnabled());
    EXPECT_EQ(editor->EdtExcelPath->text(), fixture("catalogue_import.xls"));
    EXPECT_TRUE(editor->BtnPL->isEnabled());
    // A window opened later knows it too.
    TFrmStockBaseAU again(frm.get());
    again.show();
    EXPECT_FALSE(again.BtnUndoPL->isEnabled());
    // The notes say what the program reads, not what had to be installed.
    EXPECT_TRUE(again.LbNote->text().contains(QStringLiteral(".xls和.xlsx")));
    EXPECT_FALSE(again.LbNote->text().contains(QStringLiteral("必须安装")));
    EXPECT_FALSE(again.LbNote->text().contains(QStringLiteral("不支持WPS")));
}

TEST_F(ImportTest, DamagedWorkbooksAreRefusedAndNothingIsImported) {
    const QString failed = QStringLiteral("基础库批量添加失败！");
    const auto importOnce = [&](const QString& path) {
        dialogs.clear();
        preview = {};
        choose(path);
        editor->BtnPL->click();
        // A copy whose first name was damaged adds nothing: the preview says so, no message.
        if (preview.shown && !preview.confirmEnabled)
            return QStringLiteral("没有要添加的记录");
        EXPECT_EQ(dialogs.messages.size(), 1u) << path.toStdString();
        return dialogs.messages.empty() ? QString() : dialogs.last().text;
    };

    // The reader's helper dies or hangs: the file is refused as damaged, the dialog stays usable.
    QFile real(fixture("catalogue_import.xls"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray bytes = real.readAll();
    for (const char* mode : {"segv", "hang"}) {
        const QString path = dir.filePath(QLatin1String(mode) + QStringLiteral(".xls"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        TXlsReader::setHelperPath(QStringLiteral(TALLYVANE_XLSREAD_STANDIN));
        TXlsReader::setTimeoutMs(1000);
        const QString text = importOnce(path);
        TXlsReader::setHelperPath(QStringLiteral(TALLYVANE_XLSREAD));
        TXlsReader::setTimeoutMs(60000);
        EXPECT_TRUE(text == failed + QStringLiteral("工作簿文件已损坏，无法读取。") ||
                    text == failed + QStringLiteral("工作簿文件已损坏，读取超时。"))
            << mode << ": " << text.toStdString();
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Error);
        EXPECT_FALSE(editor->GrBoxPL->isVisible());
        EXPECT_TRUE(editor->BtnPL->isEnabled());
        EXPECT_EQ(items(), 7);
    }
    EXPECT_TRUE(logText().contains(QStringLiteral("工作簿文件已损坏，无法读取。")));

    // Damaged copies of the fixture through the real helper, among them copies whose FOOTER or
    // HEADER reach past their end (FreeXL 1.0.6 crashes on those).
    const QStringList corpus = WriteMutatedWorkbooks({fixture("catalogue_import.xls")},
                                                     dir.filePath(QStringLiteral("corpus")), 3, 18);
    int refused = 0;
    for (const QString& path : corpus) {
        if (!path.contains(QStringLiteral("-len001")) && !path.contains(QStringLiteral("-0")))
            continue;
        const int before = items();
        const QString text = importOnce(path);
        if (text.startsWith(failed)) {
            ++refused;
            EXPECT_GT(text.size(), failed.size()) << path.toStdString();
            EXPECT_EQ(items(), before) << path.toStdString();
            EXPECT_TRUE(editor->BtnPL->isEnabled());
        } else if (text != QStringLiteral("没有要添加的记录")) {
            EXPECT_TRUE(text.startsWith(QStringLiteral("基础库批量增加成功！")))
                << path.toStdString() << ": " << text.toStdString();
        }
        resetCatalogue();
    }
    EXPECT_GT(refused, 0);

    // The window still imports a sound workbook.
    EXPECT_EQ(importOnce(fixture("catalogue_import.xls")), QString::fromUtf8(kFixtureAdded));
}

} // namespace
