// The storage-in and export-out windows: opened from the main window's tool bar, their
// lists, the editors' checks in order, the stock checks, and the overview following at once.
#include "ForeignLock.h"
#include "GridClicks.h"
#include "DataGrid.h"
#include "ShellFixture.h"
#include "QuantityInput.h"
#include "UFrmKCPD.h"
#include "UFrmMovementEditor.h"
#include "UMain.h"
#include "UPrjExport.h"
#include "UPrjExportAU.h"
#include "UPrjStorage.h"
#include "UPrjStorageAU.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDateEdit>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

class MovementWindows : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        exec(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'螺纹钢','HRB400','吨'),"
            "(2,'螺纹钢','HRB500','吨'),(3,'水泥','P.O 42.5','袋'),(4,'O''Neil 管','DN50','根');"
            "insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一号楼'),('HT-2','二号楼');"));
        CurrentProjectNo = QStringLiteral("HT-1");
        main = std::make_unique<TFrmMain>(*settings, dir.filePath(QStringLiteral("Log")));
        main->show();
        main->BtnRef->click();
    }
    void TearDown() override {
        main.reset();
        ShellTest::TearDown();
    }

    // Opens a list window from the tool bar and runs `inside` while it is shown; editors the
    // list opens go to `editor`.
    template <typename List>
    void openList(QToolButton* button, const std::function<void(List&)>& inside,
                  const std::function<int(TFrmMovementEditor&)>& editor = {}) {
        bool ran = false;
        dialogs.modalHook = [&](QDialog* d) {
            if (auto* e = qobject_cast<TFrmMovementEditor*>(d)) {
                e->show();
                const int result = editor ? editor(*e) : int(QDialog::Rejected);
                e->close();
                return result;
            }
            auto* list = qobject_cast<List*>(d);
            EXPECT_NE(list, nullptr) << d->objectName().toStdString();
            if (!list)
                return int(QDialog::Rejected);
            list->show();
            inside(*list);
            ran = true;
            return int(QDialog::Rejected);
        };
        button->click();
        EXPECT_TRUE(ran);
    }
    static void choose(QComboBox* combo, const QString& text) {
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }
    static void pickItem(TFrmMovementEditor& e, const QString& name, const QString& model) {
        choose(e.CbbWPMC, name);
        choose(e.CbbGGXH, model);
    }
    static void clickRow(DataGrid* grid, int row) { ClickGridRow(grid, row); }
    QString value(const QString& sql) {
        TQuery q(dm->ASQLite3DB);
        q.setSQL(sql);
        q.Open();
        return q.RecordCount() ? q.ValueText(0, 0) : QString();
    }
    QString overviewStock(int row = 0) { return main->DBGridEh_StockList->cellText(row, 4); }
    void storeIn(int item, const char* quantity, const QString& project = QStringLiteral("HT-1")) {
        ASSERT_EQ(dm->Insert_XMRK(QString::number(item), QString::fromUtf8(quantity),
                                  QStringLiteral("2024-03-01"), project, QStringLiteral("备")),
                  QString());
    }
    void takeOut(int item, const char* quantity) {
        ASSERT_EQ(dm->Insert_XMCK(QString::number(item), QString::fromUtf8(quantity),
                                  QStringLiteral("2024-03-02"), CurrentProjectNo, QString()),
                  QString());
    }

    std::unique_ptr<TFrmMain> main;
};

TEST_F(MovementWindows, StorageInListShowsTheProjectsRecordsNewestFirst) {
    openList<TFrmPrjStorage>(main->BtnSIn, [&](TFrmPrjStorage& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("项目入库"));
        EXPECT_EQ(w.grid->objectName(), QStringLiteral("DBGridEh_PrjStorage"));
        EXPECT_EQ(w.grid->rowCount(), 0);
        EXPECT_EQ(w.grid->footerCellText(0) + w.grid->footerCellText(1) + w.grid->footerCellText(2),
                  QStringLiteral("共计：0条记录"));
        EXPECT_FALSE(w.BtnEdit->isEnabled());
        EXPECT_FALSE(w.BtnDel->isEnabled());
    });
    storeIn(1, "5");
    storeIn(3, "2");
    storeIn(2, "7", QStringLiteral("HT-2"));
    openList<TFrmPrjStorage>(main->BtnSIn, [&](TFrmPrjStorage& w) {
        const QStringList titles{"序号", "物品名称", "规格型号", "单位", "入库数量", "入库日期", "备注"};
        for (int c = 0; c < titles.size(); ++c)
            EXPECT_EQ(w.grid->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        ASSERT_EQ(w.grid->rowCount(), 2);
        EXPECT_EQ(w.grid->cellText(0, 1), QStringLiteral("水泥"));
        EXPECT_EQ(w.grid->footerCellText(1), QStringLiteral("2"));

        clickRow(w.grid, 1);
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("LbMC"))->text(), QStringLiteral("螺纹钢"));
        EXPECT_TRUE(w.BtnEdit->isEnabled());
        // A search by model stays within the project and keeps the selection.
        w.cbblist->setCurrentIndex(1);
        w.edtSearch->setText(QStringLiteral("  HRB  "));
        QTest::keyClick(w.edtSearch, Qt::Key_Return);
        EXPECT_EQ(w.grid->rowCount(), 1);
        EXPECT_TRUE(w.BtnDel->isEnabled());
        w.BtnRef->click();
        EXPECT_EQ(w.grid->rowCount(), 2);
        EXPECT_FALSE(w.BtnEdit->isEnabled());
        EXPECT_EQ(w.cbblist->currentIndex(), 0);
        EXPECT_TRUE(w.edtSearch->text().isEmpty());
    });
}

TEST_F(MovementWindows, StorageInAddedThroughTheEditorMovesTheOverview) {
    int dialogsSeen = 0;
    openList<TFrmPrjStorage>(
        main->BtnSIn,
        [&](TFrmPrjStorage& w) {
            dialogs.answers = {MsgResult::Yes, MsgResult::No};
            // While "continue?" is asked, the list and the overview already show the record.
            QList<int> rowsAtQuestion;
            dialogs.onMessage = [&](const RecordedMessage&) {
                rowsAtQuestion << w.grid->rowCount() << main->DBGridEh_StockList->rowCount();
            };
            w.BtnAdd->click();
            dialogs.onMessage = nullptr;
            EXPECT_EQ(rowsAtQuestion, QList<int>({1, 1, 2, 1}));
            EXPECT_EQ(w.grid->rowCount(), 2);
            EXPECT_EQ(w.grid->cellText(0, 4), QStringLiteral("2.5"));
            EXPECT_EQ(w.grid->cellText(0, 6), QStringLiteral("O'Neil"));
        },
        [&](TFrmMovementEditor& e) {
            ++dialogsSeen;
            EXPECT_EQ(e.windowTitle(), QStringLiteral("项目入库-添加"));
            EXPECT_FALSE(e.btnupdate->isVisibleTo(&e));
            EXPECT_EQ(e.CbbWPMC->count(), 3); // distinct names
            // The name filter narrows at every keystroke.
            e.EdtWPMCJS->setText(QStringLiteral("水"));
            EXPECT_EQ(e.CbbWPMC->count(), 1);
            e.EdtWPMCJS->clear();
            pickItem(e, QStringLiteral("螺纹钢"), QStringLiteral("HRB500"));
            EXPECT_EQ(e.EdtDW->text(), QStringLiteral("吨"));
            QTest::keyClicks(e.EdtSL, QStringLiteral("2a -5"));
            EXPECT_EQ(e.EdtSL->text(), QStringLiteral("25"));
            e.EdtSL->setText(QStringLiteral("4"));
            e.DTPRQ->setDate(QDate(2024, 5, 6));
            e.btnsave->click();
            // Yes: ready for the next record of the same item.
            EXPECT_TRUE(e.isVisible());
            EXPECT_TRUE(e.EdtSL->text().isEmpty());
            EXPECT_EQ(e.CbbGGXH->currentText(), QStringLiteral("HRB500"));
            EXPECT_EQ(overviewStock(), QStringLiteral("4"));
            e.EdtSL->setText(QStringLiteral("2.5"));
            e.EdtBZ->setText(QStringLiteral(" O'Neil "));
            e.btnsave->click();
            EXPECT_FALSE(e.isVisible());
            return int(QDialog::Accepted);
        });
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_EQ(dialogs.texts(), QStringList({"入库信息添加成功，是否继续添加？", "入库信息添加成功，是否继续添加？"}));
    EXPECT_EQ(value("select group_concat(SSJCKXH||SSRKSL||SSRKRQ,',') from StockStorage"),
              QStringLiteral("242024-05-06,22.52024-05-06"));
    EXPECT_EQ(overviewStock(), QStringLiteral("6.5"));
}

// A storage-in saved from its editor shows at once in every list of the stock: the storage-in
// list, the main window's overview with the search it shows, and a stock count left open. Each
// list reads itself when the data module tells of the write.
TEST_F(MovementWindows, ASavedStorageInShowsInEveryOpenListOfTheStock) {
    storeIn(1, "5");
    storeIn(3, "7");
    main->edtSearch->setText(QStringLiteral("螺纹"));
    main->btnSearch->click();
    ASSERT_EQ(main->DBGridEh_StockList->rowCount(), 1);
    TFrmKCPD count(main.get());
    count.show(); // reads its list when shown
    ASSERT_EQ(count.grid->rowCount(), 2);

    openList<TFrmPrjStorage>(
        main->BtnSIn,
        [&](TFrmPrjStorage& w) {
            ASSERT_EQ(w.grid->rowCount(), 2);
            dialogs.answers = {MsgResult::No};
            w.BtnAdd->click();
            EXPECT_EQ(w.grid->rowCount(), 3);
        },
        [&](TFrmMovementEditor& e) {
            pickItem(e, QStringLiteral("螺纹钢"), QStringLiteral("HRB500"));
            e.EdtSL->setText(QStringLiteral("4"));
            e.btnsave->click();
            return int(QDialog::Accepted);
        });
    // The overview keeps its search text and shows the new item found by it.
    EXPECT_EQ(main->edtSearch->text(), QStringLiteral("螺纹"));
    ASSERT_EQ(main->DBGridEh_StockList->rowCount(), 2);
    EXPECT_EQ(overviewStock(1), QStringLiteral("4"));
    // The count lists the new item in stock too.
    EXPECT_EQ(count.grid->rowCount(), 3);
}

// Choosing a name whose models cannot be read (another program holds the file) keeps the
// models, unit and item shown: they still belong together, and the save goes on with them.
TEST_F(MovementWindows, AFailedModelReloadKeepsTheChosenItem) {
    TFrmPrjStorage list(main.get());
    TFrmPrjStorageAU e(&list);
    e.show();
    pickItem(e, QStringLiteral("螺纹钢"), QStringLiteral("HRB500"));
    ASSERT_EQ(e.EdtDW->text(), QStringLiteral("吨"));
    {
        TForeignLock lock(dbPath);
        dialogs.clear();
        choose(e.CbbWPMC, QStringLiteral("水泥"));
    }
    EXPECT_EQ(e.CbbGGXH->currentText(), QStringLiteral("HRB500"));
    EXPECT_EQ(e.EdtDW->text(), QStringLiteral("吨"));
    EXPECT_EQ(e.itemNo(), QStringLiteral("2"));
}

TEST_F(MovementWindows, EditorChecksRunInOrder) {
    struct Case {
        const char* name;
        const char* model;
        const char* quantity;
        const char* message; // "" when stored
        const char* focus;
    } cases[] = {
        {"", "", "5", "物品名称无内容，请选择或在基础库中进行添加！", "CbbWPMC"},
        {"螺纹钢", "", "5", "请选择规格型号！", "CbbWPMC"},
        {"螺纹钢", "HRB400", "", "请填写入库数量！", "EdtRKSL"},
        {"螺纹钢", "HRB400", " 0 ", "请填写入库数量！", "EdtRKSL"},
        {"螺纹钢", "HRB400", ".5", "请填写正确的入库数量！", "EdtRKSL"},
        {"螺纹钢", "HRB400", "1.2.3", "请填写正确的入库数量！", "EdtRKSL"},
        // pasted past the key filter
        {"螺纹钢", "HRB400", "-5", "请填写正确的入库数量！", "EdtRKSL"},
        {"螺纹钢", "HRB400", "1e5", "请填写正确的入库数量！", "EdtRKSL"},
        {"螺纹钢", "HRB400", "nan", "请填写正确的入库数量！", "EdtRKSL"},
        {"螺纹钢", "HRB400", "00", "请填写入库数量！", "EdtRKSL"},
        {"螺纹钢", "HRB400", "0.0", "请填写入库数量！", "EdtRKSL"},
        // a wrongly written number before a zero
        {"螺纹钢", "HRB400", ".0", "请填写正确的入库数量！", "EdtRKSL"},
        {"螺纹钢", "HRB400", ".00", "请填写正确的入库数量！", "EdtRKSL"},
        // more than the database keeps exactly
        {"螺纹钢", "HRB400", "1234567890.123456", "请填写正确的入库数量！（数量最多15位有效数字）", "EdtRKSL"},
        {"螺纹钢", "HRB400", "99999999999999999999", "请填写正确的入库数量！（数量最多15位有效数字）", "EdtRKSL"},
        {"螺纹钢", "HRB400", "5.", "", ""},
    };
    TFrmPrjStorage list(main.get());
    for (const auto& c : cases) {
        dialogs.clear();
        TFrmPrjStorageAU e(&list);
        e.show();
        if (*c.name)
            choose(e.CbbWPMC, QString::fromUtf8(c.name));
        if (*c.model)
            choose(e.CbbGGXH, QString::fromUtf8(c.model));
        e.EdtSL->setText(QString::fromUtf8(c.quantity));
        e.btnsave->click();
        ASSERT_FALSE(dialogs.messages.empty()) << c.quantity;
        if (*c.message) {
            EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.message)}) << c.quantity;
            EXPECT_EQ(dialogs.last().caption, QStringLiteral("提示"));
            ASSERT_NE(e.focusWidget(), nullptr);
            EXPECT_EQ(e.focusWidget()->objectName(), QString::fromUtf8(c.focus)) << c.quantity;
        } else {
            EXPECT_EQ(dialogs.texts(), QStringList{"入库信息添加成功，是否继续添加？"}) << c.quantity;
        }
    }
    EXPECT_EQ(value("select group_concat(SSRKSL,',') from StockStorage"), QStringLiteral("5."));
}

TEST_F(MovementWindows, ExportOutIsCheckedAgainstTheStockShown) {
    storeIn(1, "5");
    TFrmPrjExport list(main.get());
    struct Case {
        const char* name;
        const char* model;
        const char* quantity;
        const char* stockShown;
        const char* message;
    } cases[] = {
        {"水泥", "P.O 42.5", "1", "0", "出库数量大于库存数量，请重新填写！"}, // never received
        {"螺纹钢", "HRB400", "5.1", "5", "出库数量大于库存数量，请重新填写！"},
        // any excess, however small, is an excess
        {"螺纹钢", "HRB400", "5.04", "5", "出库数量大于库存数量，请重新填写！"},
        {"螺纹钢", "HRB400", "5.000000001", "5", "出库数量大于库存数量，请重新填写！"},
        {"螺纹钢", "HRB400", "999999999999999999999", "5", "请填写正确的出库数量！（数量最多15位有效数字）"},
        {"螺纹钢", "HRB400", "4.96", "5", "出库信息添加成功，是否继续添加？"},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        dialogs.answers = {MsgResult::Yes};
        TFrmPrjExportAU e(&list);
        e.show();
        pickItem(e, QString::fromUtf8(c.name), QString::fromUtf8(c.model));
        EXPECT_EQ(e.LbKCSYL->text(), QString::fromUtf8(c.stockShown));
        EXPECT_TRUE(e.EdtSL->hasFocus() || e.focusWidget() == e.EdtSL);
        e.EdtSL->setText(QString::fromUtf8(c.quantity));
        e.btnsave->click();
        EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.message)});
    }
    // Exactly what is left, in its shortest form.
    EXPECT_EQ(value("select SLKCL from StockList where SLJCKXH=1"), QStringLiteral("0.04"));
    EXPECT_EQ(value("select count(*) from StockExport"), QStringLiteral("1"));
}

TEST_F(MovementWindows, ContinuingAnExportOutShowsTheLoweredStock) {
    storeIn(1, "5");
    TFrmPrjExport list(main.get());
    dialogs.answers = {MsgResult::Yes};
    TFrmPrjExportAU e(&list);
    e.show();
    pickItem(e, QStringLiteral("螺纹钢"), QStringLiteral("HRB400"));
    e.EdtSL->setText(QStringLiteral("2"));
    e.btnsave->click();
    EXPECT_EQ(e.LbKCSYL->text(), QStringLiteral("3"));
    EXPECT_EQ(overviewStock(), QStringLiteral("3"));
    EXPECT_TRUE(e.EdtSL->text().isEmpty());
}

// A change opens the record with its item locked; the quantity change is checked against the
// stock: a storage-in may shrink, an export-out grow, by at most the stock.
TEST_F(MovementWindows, ChangesAreCheckedAgainstTheStock) {
    struct Case {
        bool storageIn;
        const char* newQuantity;
        const char* message;
    } cases[] = {
        {true, "4", "入库信息更新成功！"},
        {true, "3", "更改入库数量后，剩余库存量不足，请重新填写！"},
        {true, "40", "入库信息更新成功！"},
        {false, "12", "出库信息更新成功！"},
        {false, "13", "更改出库数量后，剩余库存量不足，请重新填写！"},
        {false, "1", "出库信息更新成功！"},
    };
    for (const auto& c : cases) {
        exec(QStringLiteral("delete from StockStorage; delete from StockExport; delete from StockList;"));
        // Storage-in of 10 with a stock of 6; export-out of 10 with a stock of 2.
        storeIn(1, c.storageIn ? "10" : "12");
        takeOut(1, c.storageIn ? "4" : "10");
        dialogs.clear();
        const auto edit = [&](TFrmMovementEditor& e) {
            EXPECT_EQ(e.windowTitle(), c.storageIn ? QStringLiteral("项目入库-编辑") : QStringLiteral("项目出库-编辑"));
            EXPECT_FALSE(e.btnsave->isVisibleTo(&e));
            EXPECT_EQ(e.btnupdate->x(), e.btnsave->x());
            EXPECT_EQ(e.CbbWPMC->currentText() + e.CbbGGXH->currentText() + e.EdtDW->text(),
                      QStringLiteral("螺纹钢HRB400吨"));
            EXPECT_EQ(e.EdtSL->text(), QStringLiteral("10"));
            EXPECT_FALSE(e.CbbWPMC->isEnabled() || e.CbbGGXH->isEnabled() || e.EdtWPMCJS->isEnabled());
            EXPECT_EQ(e.focusWidget(), e.EdtSL); // the first field one may change
            if (!c.storageIn) {
                EXPECT_EQ(e.LbKCSYL->text(), QStringLiteral("2"));
            }
            e.EdtSL->setText(QString::fromUtf8(c.newQuantity));
            e.btnupdate->click();
            return int(QDialog::Accepted);
        };
        const auto inside = [&](TFrmMovementList& w) {
            clickRow(w.grid, 0);
            w.BtnEdit->click();
            EXPECT_FALSE(w.BtnEdit->isEnabled());
        };
        if (c.storageIn)
            openList<TFrmPrjStorage>(main->BtnSIn, inside, edit);
        else
            openList<TFrmPrjExport>(main->BtnSExp, inside, edit);
        EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.message)}) << c.newQuantity;
    }
}

TEST_F(MovementWindows, DeleteAsksReportsAndAlwaysRefreshes) {
    storeIn(1, "5");
    storeIn(1, "2");
    openList<TFrmPrjStorage>(main->BtnSIn, [&](TFrmPrjStorage& w) {
        w.BtnDel->click(); // disabled: nothing happens
        clickRow(w.grid, 0);
        const QString n = w.grid->cellText(0, 0);
        dialogs.answers = {MsgResult::No};
        w.BtnDel->click();
        EXPECT_EQ(dialogs.texts(),
                  QStringList{"是否要删“除序号为：" + n + "；名称为：螺纹钢”的入库信息？"});
        EXPECT_FALSE(w.BtnDel->isEnabled());
        EXPECT_EQ(w.grid->rowCount(), 2);

        clickRow(w.grid, 0);
        dialogs.clear();
        dialogs.answers = {MsgResult::Yes};
        w.BtnDel->click();
        EXPECT_EQ(dialogs.last().text, "“序号为：" + n + "；名称为：螺纹钢”的入库信息已经删除！");
        EXPECT_EQ(w.grid->rowCount(), 1);
        EXPECT_EQ(overviewStock(), QStringLiteral("5"));

        // Removed meanwhile by another window: the data module refuses, the list shows the truth.
        clickRow(w.grid, 0);
        const QString m = w.grid->cellText(0, 0);
        exec(QStringLiteral("delete from StockStorage"));
        dialogs.clear();
        dialogs.answers = {MsgResult::Yes};
        w.BtnDel->click();
        EXPECT_EQ(dialogs.last().caption, QStringLiteral("错误"));
        EXPECT_EQ(dialogs.last().text, "项目入库数据删除失败！序号为 " + m + " 的记录已不存在");
        EXPECT_EQ(w.grid->rowCount(), 0);
        EXPECT_EQ(overviewStock(), QStringLiteral("5"));
    });
}

TEST_F(MovementWindows, ExportOutListDeleteGivesTheStockBack) {
    storeIn(1, "5");
    takeOut(1, "2");
    openList<TFrmPrjExport>(main->BtnSExp, [&](TFrmPrjExport& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("项目出库"));
        EXPECT_EQ(w.grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("出库数量"));
        ASSERT_EQ(w.grid->rowCount(), 1);
        EXPECT_EQ(overviewStock(), QStringLiteral("3"));
        clickRow(w.grid, 0);
        dialogs.answers = {MsgResult::Yes};
        w.BtnDel->click();
        EXPECT_EQ(dialogs.last().text.right(11), QStringLiteral("”的出库信息已经删除！"));
        EXPECT_EQ(overviewStock(), QStringLiteral("5"));
        const QString file = dir.filePath(QStringLiteral("出库.xls"));
        dialogs.saveNames = {file};
        w.BtnExport->click();
        EXPECT_EQ(dialogs.last().text, QStringLiteral("项目出库列表已经保存到 ") + file);
        EXPECT_TRUE(QFile::exists(file));
    });
}

// Full-width digits and points are the same keys on a Chinese keyboard; any other piece is
// refused whole with a hint, never filtered; single wrong keys do nothing.
TEST_F(MovementWindows, QuantityBoxNeverChangesWhatWasMeant) {
    TFrmPrjStorageAU e(main.get());
    e.show();
    const auto commit = [&](const QString& text) {
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QCoreApplication::sendEvent(e.EdtSL, &typed);
    };
    const auto paste = [&](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(e.EdtSL, Qt::Key_V, Qt::ControlModifier);
    };
    struct Case {
        const char* name;
        std::function<void()> enter;
        const char* result;
        bool hint;
    } cases[] = {
        {"input method 12。5", [&] { commit(QStringLiteral("12。5")); }, "12.5", false},
        {"input method 12．5", [&] { commit(QStringLiteral("12．5")); }, "12.5", false},
        {"full-width １２", [&] { commit(QStringLiteral("１２")); }, "12", false},
        {"input method 5吨", [&] { commit(QStringLiteral("5吨")); }, "", true},
        {"paste -3", [&] { paste(QStringLiteral("-3")); }, "", true},
        {"paste 1e3", [&] { paste(QStringLiteral("1e3")); }, "", true},
        {"paste 12,5", [&] { paste(QStringLiteral("12,5")); }, "", true},
        {"paste ４.５", [&] { paste(QStringLiteral("４.５")); }, "4.5", false},
        // A dropped key flashes the hint: "1e3" typed is 13, but not without a word.
        {"keys 1x2.-3", [&] { QTest::keyClicks(e.EdtSL, QStringLiteral("1x2.-3")); }, "12.3", true},
        {"keys 1e3", [&] { QTest::keyClicks(e.EdtSL, QStringLiteral("1e3")); }, "13", true},
        {"keys 12.5", [&] { QTest::keyClicks(e.EdtSL, QStringLiteral("12.5")); }, "12.5", false},
        {"paste 2,000", [&] { paste(QStringLiteral("2,000")); }, "", true},
    };
    const auto settle = [&] { e.LbSLHint->hide(); }; // a flashed hint would stay a moment
    for (const auto& c : cases) {
        settle();
        e.EdtSL->clear();
        c.enter();
        EXPECT_EQ(e.EdtSL->text(), QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(e.LbSLHint->isVisible(), c.hint) << c.name;
    }
    // A refused piece's hint goes with the next accepted change...
    settle();
    paste(QStringLiteral("-3"));
    QTest::keyClick(e.EdtSL, Qt::Key_7);
    EXPECT_FALSE(e.LbSLHint->isVisible());
    EXPECT_EQ(e.EdtSL->text(), QStringLiteral("7"));
    // ...a dropped key's stays a moment while typing goes on, then goes by itself.
    QTest::keyClicks(e.EdtSL, QStringLiteral("e3"));
    EXPECT_TRUE(e.LbSLHint->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !e.LbSLHint->isVisible(); }, kQuantityHintFlashMs + 2000));
    EXPECT_EQ(e.EdtSL->text(), QStringLiteral("73"));
}

// The editors hold the item by its number: a name that differs only in letter case, or an
// item that differs only in its unit, is never mistaken for another.
TEST_F(MovementWindows, EditorsPickTheItemByItsNumber) {
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(5,'ABC','X','个'),"
                        "(6,'abc','X','个'),(7,'螺纹钢','HRB400','根');"));
    storeIn(5, "10");
    storeIn(6, "3");
    const auto stockOf = [&](int item) {
        return value(QStringLiteral("select SLKCL from StockList where SLJCKXH=%1").arg(item));
    };
    // A change of the record of "abc" moves abc's balance, not ABC's.
    openList<TFrmPrjStorage>(
        main->BtnSIn,
        [&](TFrmPrjStorage& w) {
            clickRow(w.grid, 0); // newest first: abc's record
            ASSERT_EQ(w.grid->cellText(0, 1), QStringLiteral("abc"));
            dialogs.answers = {MsgResult::Ok};
            w.BtnEdit->click();
        },
        [&](TFrmMovementEditor& e) {
            EXPECT_EQ(e.CbbWPMC->currentText(), QStringLiteral("abc"));
            e.EdtSL->setText(QStringLiteral("4"));
            e.btnupdate->click();
            return int(QDialog::Accepted);
        });
    EXPECT_EQ(dialogs.texts(), QStringList{"入库信息更新成功！"});
    EXPECT_EQ(stockOf(6), QStringLiteral("4"));
    EXPECT_EQ(stockOf(5), QStringLiteral("10"));

    // Two items share name and model: the unit decides which one is stored.
    dialogs.clear();
    dialogs.answers = {MsgResult::No};
    TFrmPrjStorage list(main.get());
    TFrmPrjStorageAU e(&list);
    e.show();
    pickItem(e, QStringLiteral("螺纹钢"), QStringLiteral("HRB400"));
    ASSERT_TRUE(e.CbbDW->isVisible());
    EXPECT_FALSE(e.EdtDW->isVisible());
    EXPECT_EQ(e.CbbDW->count(), 2);
    e.EdtSL->setText(QStringLiteral("2"));
    e.btnsave->click();
    EXPECT_EQ(dialogs.texts(), QStringList{"请选择单位！"});
    EXPECT_EQ(e.focusWidget(), e.CbbDW);
    choose(e.CbbDW, QStringLiteral("根"));
    EXPECT_EQ(e.EdtDW->text(), QStringLiteral("根"));
    e.btnsave->click();
    EXPECT_EQ(stockOf(7), QStringLiteral("2"));
    EXPECT_EQ(value("select count(*) from StockList where SLJCKXH=1"), QStringLiteral("0"));
    // Another model of the same name goes back to the plain unit box.
    e.show();
    pickItem(e, QStringLiteral("螺纹钢"), QStringLiteral("HRB500"));
    EXPECT_FALSE(e.CbbDW->isVisible());
    EXPECT_EQ(e.EdtDW->text(), QStringLiteral("吨"));
}

// Taking back a storage-in larger than the stock is refused before any question, naming the
// stock; nothing changes.
TEST_F(MovementWindows, StorageInAboveTheStockIsNotDeleted) {
    storeIn(1, "2000");
    takeOut(1, "500");
    openList<TFrmPrjStorage>(main->BtnSIn, [&](TFrmPrjStorage& w) {
        clickRow(w.grid, 0);
        dialogs.answers = {MsgResult::Yes};
        w.BtnDel->click();
        EXPECT_EQ(dialogs.texts(),
                  QStringList{"该入库记录的数量为 2000，大于当前库存量 1500，删除后库存量将为负数，不能删除！"});
        EXPECT_EQ(dialogs.last().caption, QStringLiteral("错误"));
        EXPECT_EQ(w.grid->rowCount(), 1);
    });
    EXPECT_EQ(value("select SLKCL from StockList"), QStringLiteral("1500"));
    EXPECT_EQ(value("select count(*) from StockStorage"), QStringLiteral("1"));
}

TEST_F(MovementWindows, RecordWithAnUnreadableDateIsNotOpened) {
    storeIn(1, "5");
    exec(QStringLiteral("update StockStorage set SSRKRQ='2024/03/01'"));
    openList<TFrmPrjStorage>(
        main->BtnSIn,
        [&](TFrmPrjStorage& w) {
            clickRow(w.grid, 0);
            w.BtnEdit->click();
        },
        [&](TFrmMovementEditor&) {
            ADD_FAILURE() << "editor shown";
            return int(QDialog::Rejected);
        });
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("2024/03/01")));
}

} // namespace

namespace {

// A delivery note recorded without the mouse: pinyin in the name filter, the drop-downs
// chosen by typed initials, Enter from field to field and at the remark the store.
TEST_F(MovementWindows, ADeliveryNoteIsRecordedFromTheKeyboard) {
    dialogs.answers = {MsgResult::Yes};
    openList<TFrmPrjStorage>(
        main->BtnSIn, [&](TFrmPrjStorage& w) { w.BtnAdd->click(); },
        [&](TFrmMovementEditor& e) {
            QStringList names;
            for (int i = 0; i < e.CbbWPMC->count(); ++i)
                names << e.CbbWPMC->itemText(i);
            EXPECT_EQ(names, (QStringList{"螺纹钢", "水泥", "O'Neil 管"})); // pinyin order
            const auto type = [&](const char* keys) {
                QTest::keyClicks(e.focusWidget(), QString::fromUtf8(keys));
            };
            const auto enter = [&] { QTest::keyClick(e.focusWidget(), Qt::Key_Return); };

            // The form opens where one starts: the name search, not the read-only number.
            EXPECT_EQ(e.focusWidget(), e.EdtWPMCJS);
            type("LWG");
            EXPECT_EQ(e.CbbWPMC->count(), 1);
            enter(); // the only match is chosen, and its model is next
            EXPECT_EQ(e.CbbWPMC->currentText(), QStringLiteral("螺纹钢"));
            EXPECT_EQ(e.CbbGGXH->count(), 2); // its models, loaded by the choice
            EXPECT_EQ(e.focusWidget(), e.CbbGGXH);
            // Down opens the list instead of taking the first model and jumping on.
            QTest::keyClick(e.CbbGGXH, Qt::Key_Down);
            EXPECT_EQ(e.CbbGGXH->currentIndex(), -1);
            EXPECT_TRUE(e.CbbGGXH->view()->isVisible());
            QTest::keyClick(e.CbbGGXH->view(), Qt::Key_Escape);
            EXPECT_FALSE(e.CbbGGXH->view()->isVisible());
            EXPECT_EQ(e.focusWidget(), e.CbbGGXH);
            EXPECT_TRUE(e.EdtDW->text().isEmpty());
            type("hrb5"); // the one item of the model is chosen and the quantity is next
            EXPECT_EQ(e.CbbGGXH->currentText(), QStringLiteral("HRB500"));
            EXPECT_EQ(e.EdtDW->text(), QStringLiteral("吨"));
            EXPECT_EQ(e.focusWidget(), e.EdtSL);
            type("4");
            enter();
            EXPECT_EQ(e.focusWidget(), e.DTPRQ);
            enter();
            EXPECT_EQ(e.focusWidget(), e.EdtBZ);
            type("A1");
            EXPECT_TRUE(dialogs.texts().isEmpty()); // nothing stored before the last Enter
            enter();
            EXPECT_EQ(dialogs.texts(), QStringList({"入库信息添加成功，是否继续添加？"}));

            // Yes: the next item starts at the filter, nothing of the last one beside it.
            EXPECT_EQ(e.focusWidget(), e.EdtWPMCJS);
            EXPECT_EQ(e.CbbWPMC->count(), 3);
            EXPECT_EQ(e.CbbWPMC->currentIndex(), -1);
            EXPECT_EQ(e.CbbGGXH->count(), 0);
            EXPECT_TRUE(e.EdtDW->text().isEmpty());
            EXPECT_TRUE(e.EdtSL->text().isEmpty());
            // Enter through the empty form meets the button's first check, and stores nothing.
            for (int i = 0; i < 6; ++i)
                enter();
            EXPECT_EQ(dialogs.texts().last(), QStringLiteral("物品名称无内容，请选择或在基础库中进行添加！"));
            EXPECT_EQ(e.focusWidget(), e.CbbWPMC);
            return int(QDialog::Accepted);
        });
    EXPECT_EQ(value("select group_concat(SSJCKXH||'|'||SSRKSL||'|'||SSBZ,',') from StockStorage"),
              QStringLiteral("2|4|A1"));
}

// The arrow keys walk the opened list of models; Enter there chooses and moves on.
TEST_F(MovementWindows, AModelIsChosenFromItsListByTheKeyboard) {
    openList<TFrmPrjStorage>(
        main->BtnSIn, [&](TFrmPrjStorage& w) { w.BtnAdd->click(); },
        [&](TFrmMovementEditor& e) {
            choose(e.CbbWPMC, QStringLiteral("螺纹钢"));
            e.CbbGGXH->setFocus();
            QTest::keyClick(e.CbbGGXH, Qt::Key_Down);
            EXPECT_TRUE(e.CbbGGXH->view()->isVisible());
            QTest::keyClick(e.CbbGGXH->view(), Qt::Key_Down);
            QTest::keyClick(e.CbbGGXH->view(), Qt::Key_Return);
            EXPECT_FALSE(e.CbbGGXH->view()->isVisible());
            EXPECT_FALSE(e.CbbGGXH->currentText().isEmpty());
            EXPECT_EQ(e.EdtDW->text(), QStringLiteral("吨"));
            EXPECT_EQ(e.focusWidget(), e.EdtSL);
            return int(QDialog::Rejected);
        });
}

// The same delivery note entered twice would add stock that never came: asked, and "否"
// stores nothing; another day is another receipt.
TEST_F(MovementWindows, AnIdenticalReceiptIsStoredOnlyWhenConfirmed) {
    storeIn(2, "4"); // 2024-03-01
    const auto enter = [&](TFrmMovementEditor& e, const char* quantity, QDate day) {
        pickItem(e, QStringLiteral("螺纹钢"), QStringLiteral("HRB500"));
        e.EdtSL->setText(QString::fromUtf8(quantity));
        e.DTPRQ->setDate(day);
        e.btnsave->click();
    };
    const QString question = QStringLiteral("螺纹钢 HRB500 4.0吨（2024-03-01）已有一条相同的入库记录，是否仍要保存？");
    openList<TFrmPrjStorage>(
        main->BtnSIn, [&](TFrmPrjStorage& w) { w.BtnAdd->click(); },
        [&](TFrmMovementEditor& e) {
            dialogs.answers = {MsgResult::No};
            enter(e, "4.0", QDate(2024, 3, 1));
            EXPECT_EQ(dialogs.texts(), QStringList{question});
            EXPECT_EQ(value("select count(*) from StockStorage"), QStringLiteral("1"));
            EXPECT_TRUE(e.isVisible());
            dialogs.answers = {MsgResult::Yes, MsgResult::Yes};
            enter(e, "4.0", QDate(2024, 3, 1));
            EXPECT_EQ(dialogs.texts().mid(1), QStringList({question, "入库信息添加成功，是否继续添加？"}));
            dialogs.clear();
            dialogs.answers = {MsgResult::No};
            enter(e, "4", QDate(2024, 3, 2));
            EXPECT_EQ(dialogs.texts(), QStringList{"入库信息添加成功，是否继续添加？"});
            return int(QDialog::Accepted);
        });
    EXPECT_EQ(value("select group_concat(SSRKSL||'@'||SSRKRQ,',') from StockStorage"),
              QStringLiteral("4@2024-03-01,4.0@2024-03-01,4@2024-03-02"));
}

} // namespace
