// Safety stock in the windows: the overview colours the rows outside their limits, its pop-up
// sets the limits of the chosen rows, the status bar counts the items below their minimum and
// opens the 库存预警 list.
#include "DataGrid.h"
#include "GridClicks.h"
#include "EditorInput.h"
#include "ShellFixture.h"
#include "UFrmStockLimits.h"
#include "UFrmStockWarnings.h"
#include "UMain.h"
#include "UPrjExport.h"
#include "UPrjExportAU.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

class WarningWindowsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values"
                            "(1,'螺纹钢','HRB400','吨'),(2,'水泥','P.O 42.5','袋'),"
                            "(3,'电缆','YJV','米');"
                            "insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一');"));
        CurrentProjectNo = QStringLiteral("HT-1");
        for (const auto& [item, quantity] : {std::pair{"1", "10"}, {"2", "50"}, {"3", "5"}})
            ASSERT_EQ(dm->Insert_XMRK(item, quantity, QStringLiteral("2024-03-01"),
                                      CurrentProjectNo, QString()),
                      QString());
        frm = std::make_unique<TFrmMain>(*settings, dir.filePath(QStringLiteral("Log")));
        frm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
        grid = frm->DBGridEh_StockList;
    }
    void TearDown() override {
        frm.reset();
        ShellTest::TearDown();
    }
    // The overview's row colours, by item name: "低" below, "高" above, "-" neither.
    QString colours() {
        QString out;
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QVariant c = grid->model()->data(grid->model()->index(row, 1), Qt::BackgroundRole);
            out += grid->cellText(row, 1) + QLatin1Char(':') +
                   (!c.isValid() ? QStringLiteral("-")
                    : c.value<QColor>() == TFrmMain::BelowMinimumColour() ? QStringLiteral("低")
                    : c.value<QColor>() == TFrmMain::AboveMaximumColour() ? QStringLiteral("高")
                                                                           : QStringLiteral("?")) +
                   QLatin1Char(' ');
        }
        return out.trimmed();
    }
    // Opens the pop-up on a row, as a right click does, and chooses "设置库存预警…"; the
    // dialog is filled and saved by `fill`.
    void setLimitsFromPopup(int row, const std::function<void(TFrmStockLimits&)>& fill) {
        dialogs.modalHook = [&](QDialog* d) {
            auto* limits = qobject_cast<TFrmStockLimits*>(d);
            EXPECT_NE(limits, nullptr) << d->objectName().toStdString();
            if (!limits)
                return int(QDialog::Rejected);
            limits->show();
            fill(*limits);
            const int result = limits->result();
            limits->close();
            return result;
        };
        ClickThroughWindow(grid->view()->viewport(), GridCellPoint(grid->view(), row, 1),
                           Qt::RightButton);
        ASSERT_TRUE(frm->PopupMenu_KCZL->isVisible());
        ASSERT_TRUE(frm->KCZL_YJ->isEnabled());
        frm->KCZL_YJ->trigger();
        frm->PopupMenu_KCZL->close();
        dialogs.modalHook = nullptr;
    }

    std::unique_ptr<TFrmMain> frm;
    DataGrid* grid = nullptr;
};

TEST_F(WarningWindowsTest, PopupSetsLimitsOfChosenRowsAndTheOverviewColoursThem) {
    frm->BtnRef->click();
    EXPECT_EQ(colours(), QStringLiteral("螺纹钢:- 水泥:- 电缆:-"));
    EXPECT_FALSE(frm->StatusPane_Warnings->isVisible());

    // 螺纹钢 and 电缆 chosen together (Ctrl-click), the pop-up on one of them: both get 20.
    ClickGridRow(grid, 0);
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      GridCellPoint(grid->view(), 2, 1));
    setLimitsFromPopup(2, [](TFrmStockLimits& d) {
        EXPECT_EQ(d.LbItems->text(), QStringLiteral("物品：螺纹钢 等 2 项"));
        d.edtMin->setText(QStringLiteral("20"));
        QTest::mouseClick(d.btnSave, Qt::LeftButton);
    });
    EXPECT_EQ(colours(), QStringLiteral("螺纹钢:低 水泥:- 电缆:低"));
    EXPECT_TRUE(frm->StatusPane_Warnings->isVisible());
    EXPECT_EQ(frm->StatusPane_Warnings->text(), QStringLiteral("库存预警：2 项物品低于最低库存"));

    // One row: a maximum below the minimum is refused in Chinese and nothing is kept; then a
    // maximum under the stock colours it the other way.
    dialogs.clear();
    setLimitsFromPopup(1, [&](TFrmStockLimits& d) {
        EXPECT_EQ(d.LbItems->text(), QStringLiteral("物品：水泥"));
        d.edtMin->setText(QStringLiteral("10"));
        d.edtMax->setText(QStringLiteral("5"));
        QTest::mouseClick(d.btnSave, Qt::LeftButton);
        EXPECT_EQ(dialogs.texts(), QStringList({QStringLiteral("最高库存不能小于最低库存！")}));
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
        d.edtMax->setText(QStringLiteral("30"));
        QTest::mouseClick(d.btnSave, Qt::LeftButton);
    });
    EXPECT_EQ(colours(), QStringLiteral("螺纹钢:低 水泥:高 电缆:低"));

    // The dialog of one limited row shows its limits; 取消预警 drops them.
    setLimitsFromPopup(0, [](TFrmStockLimits& d) {
        EXPECT_EQ(d.edtMin->text(), QStringLiteral("20"));
        EXPECT_EQ(d.edtMax->text(), QString());
        QTest::mouseClick(d.btnClear, Qt::LeftButton);
    });
    EXPECT_EQ(colours(), QStringLiteral("螺纹钢:- 水泥:高 电缆:低"));
    EXPECT_EQ(frm->StatusPane_Warnings->text(), QStringLiteral("库存预警：1 项物品低于最低库存"));
}

TEST_F(WarningWindowsTest, StatusBarCountOpensTheListThatFollowsTheStock) {
    ASSERT_EQ(dm->Save_StockLimits(CurrentProjectNo, {"1"}, "20", ""), QString());
    ASSERT_EQ(dm->Save_StockLimits(CurrentProjectNo, {"2"}, "0", "30"), QString());
    frm->BtnRef->click();
    ASSERT_TRUE(frm->StatusPane_Warnings->isVisible());

    QStringList shown;
    dialogs.modalHook = [&](QDialog* d) {
        auto* list = qobject_cast<TFrmStockWarnings*>(d);
        EXPECT_NE(list, nullptr) << d->objectName().toStdString();
        if (!list)
            return int(QDialog::Rejected);
        list->show();
        const auto rows = [&] {
            QStringList out;
            for (int row = 0; row < list->grid->rowCount(); ++row)
                out << list->grid->cellText(row, 1) + QLatin1Char('/') + list->grid->cellText(row, 7) +
                           QLatin1Char('/') + list->grid->cellText(row, 12);
            return out.join(QLatin1Char(' '));
        };
        shown << rows();
        // An export-out elsewhere re-reads the open list.
        EXPECT_EQ(dm->Insert_XMCK(QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2024-03-02"),
                                  CurrentProjectNo, QString()),
                  QString());
        shown << rows();
        list->close();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(frm->StatusPane_Warnings, Qt::LeftButton);
    EXPECT_EQ(dialogs.modalDialogs, QStringList({QStringLiteral("FrmStockWarnings")}));
    EXPECT_EQ(shown, QStringList({QStringLiteral("螺纹钢/10/低于最低库存 水泥//高于最高库存"),
                                  QStringLiteral("螺纹钢/14/低于最低库存 水泥//高于最高库存")}));
}

// An export-out that leaves the stock below the minimum is saved, and the storekeeper is told
// with the minimum; one that stays at or above it, or of an item without limits, says nothing.
TEST_F(WarningWindowsTest, AnExportOutBelowTheMinimumIsSavedAndSaysSo) {
    ASSERT_EQ(dm->Save_StockLimits(CurrentProjectNo, {"2"}, "40.5", ""), QString());
    TFrmPrjExport list(frm.get());
    const QString question = QStringLiteral("出库信息添加成功，是否继续添加？");
    struct {
        const char *name, *model, *quantity;
        QStringList messages;
    } cases[] = {
        {"水泥", "P.O 42.5", "9.5", {question}}, // 40.5 left: at the minimum
        {"水泥", "P.O 42.5", "0.5",
         {QStringLiteral("出库已保存。“水泥”的库存量为 40，已低于最低库存 40.5，请及时补充！"), question}},
        {"水泥", "P.O 42.5", "1",
         {QStringLiteral("出库已保存。“水泥”的库存量为 39，已低于最低库存 40.5，请及时补充！"), question}},
        {"螺纹钢", "HRB400", "9", {question}}, // no limits
    };
    for (const auto& c : cases) {
        dialogs.clear();
        dialogs.answers = {MsgResult::No};
        TFrmPrjExportAU e(&list);
        e.show();
        PickEditorItem(e, QString::fromUtf8(c.name), QString::fromUtf8(c.model));
        e.EdtSL->setText(QString::fromUtf8(c.quantity));
        e.btnsave->click();
        EXPECT_EQ(dialogs.texts(), c.messages) << c.name << " " << c.quantity;
    }
    EXPECT_EQ(dm->Read_ItemStock(QStringLiteral("2"), CurrentProjectNo), QStringLiteral("39"));
}

} // namespace
