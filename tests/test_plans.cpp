// Material plans in the windows: an export-out past plan plus loss asks first, and 否 keeps
// nothing.
#include "EditorInput.h"
#include "ShellFixture.h"
#include "DataGrid.h"
#include "UFrmMaterialPlanAU.h"
#include "UFrmMaterialPlans.h"
#include "UPrjExport.h"
#include "UPrjExportAU.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Fixture state shared by both tests. Each item gets 500 received. Item 1 gets 95 issued and a
// plan of 100 at 2 percent loss, so its limit with loss is 102. Item 2 has no plan at all.
class PlanWindowsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values"
                            "(1,'水泥','P.O 42.5','吨'),(2,'砂','中砂','方');"
                            "insert into ProjectInfo(PIHTBH,PIXMMC) values('HT-1','一');"));
        // Set before the seeding calls that pass it and before any window is built, so every later
        // step works on the same project.
        CurrentProjectNo = QStringLiteral("HT-1");
        // Each data call returns an empty string on success and its reason otherwise, so comparing
        // with QString() stops SetUp at the first refusal and prints the reason.
        for (const char* item : {"1", "2"})
            ASSERT_EQ(dm->Insert_XMRK(item, "500", QStringLiteral("2024-03-01"), CurrentProjectNo, QString()),
                      QString());
        ASSERT_EQ(dm->Insert_XMCK("1", "95", QStringLiteral("2024-03-02"), CurrentProjectNo, QString()), QString());
        ASSERT_EQ(dm->Save_MaterialPlan(CurrentProjectNo, "1", "100", "2", QString()), QString());
    }
    // Counts the item's export-out rows. value_or(-1) turns a failed query into -1, which never
    // equals an expected count.
    qint64 issued(const char* item) {
        return dm->ASQLite3DB
            .scalarInt(QStringLiteral("select count(*) from StockExport where SEJCKXH=") + QString::fromLatin1(item))
            .value_or(-1);
    }
};

TEST_F(PlanWindowsTest, AnExportOutPastPlanPlusLossAsksAndNoSavesNothing) {
    TFrmPrjExport list;
    const QString question =
        QStringLiteral("该物品计划用量为100（含损耗102），已领用100，本次出库后将超出计划3。是否仍要出库？");
    const QString more = QStringLiteral("出库信息添加成功，是否继续添加？");
    // Cases share the database and run in order, so each starts from the previous one's records.
    // answers are the queued replies to message boxes, messages are the texts shown, and records
    // is the count checked afterwards.
    struct {
        const char *item, *name, *model, *quantity;
        std::deque<MsgResult> answers;
        QStringList messages;
        qint64 records; // the item's export-outs afterwards
    } cases[] = {
        {"1", "水泥", "P.O 42.5", "5", {MsgResult::No}, {more}, 2},             // 95 + 5: within 102
        {"1", "水泥", "P.O 42.5", "5", {MsgResult::No}, {question}, 2},         // 100 + 5: asked, 否
        {"1", "水泥", "P.O 42.5", "5", {MsgResult::Yes, MsgResult::No}, {question, more}, 3},
        {"2", "砂", "中砂", "400", {MsgResult::No}, {more}, 1},                 // no plan: never asked
    };
    for (const auto& c : cases) {
        // Drops the previous case's texts and leftover answers, so texts() holds only this save's
        // messages.
        dialogs.clear();
        dialogs.answers = c.answers;
        // A fresh editor per case, so no field text or picked item carries over from the last
        // save.
        TFrmPrjExportAU e(&list);
        e.show();
        PickEditorItem(e, QString::fromUtf8(c.name), QString::fromUtf8(c.model));
        e.EdtSL->setText(QString::fromUtf8(c.quantity));
        e.btnsave->click();
        EXPECT_EQ(dialogs.texts(), c.messages) << c.name << " " << c.quantity;
        // Item 1 starts with the SetUp export-out. The first case adds one (2). The second is
        // refused at the question and stays at 2. The third answers Yes and reaches 3. Item 2 goes
        // from 0 to 1.
        EXPECT_EQ(issued(c.item), c.records) << c.name;
    }
}

// The window lists plan against use with rows past plan plus loss coloured; 添加 keeps a new
// plan through its editor and the list follows.
TEST_F(PlanWindowsTest, PlanWindowColoursRowsPastPlanAndAddsAPlan) {
    // Issues 8 more of item 1, so used becomes 95 + 8 = 103, past the 102 limit with loss.
    ASSERT_EQ(dm->Insert_XMCK("1", "8", QStringLiteral("2024-03-02"), CurrentProjectNo, QString()), QString());
    TFrmMaterialPlans window;
    window.show();
    // Builds one "name/column 8 text" entry per grid row, adding 超 only when column 1's background
    // equals OverPlanColour. A row with no background role set gives an invalid QVariant and
    // counts as not coloured.
    const auto rows = [&] {
        QStringList out;
        for (int row = 0; row < window.grid->rowCount(); ++row) {
            const QVariant c = window.grid->model()->data(window.grid->model()->index(row, 1), Qt::BackgroundRole);
            out << window.grid->cellText(row, 1) + QLatin1Char('/') + window.grid->cellText(row, 8) +
                       (c.isValid() && c.value<QColor>() == TFrmMaterialPlans::OverPlanColour() ? QStringLiteral("/超")
                                                                                              : QString());
        }
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(rows(), QStringLiteral("水泥/103/超"));

    // Stands in for the modal run of the plan editor. It fills and saves the editor and returns
    // its result as the dialog's return code. Any other dialog fails the test and returns
    // Rejected, so no plan is added.
    dialogs.modalHook = [&](QDialog* d) {
        auto* editor = qobject_cast<TFrmMaterialPlanAU*>(d);
        EXPECT_NE(editor, nullptr) << d->objectName().toStdString();
        if (!editor)
            return int(QDialog::Rejected);
        editor->edtItem->setText(QStringLiteral("2"));
        // Typing item number 2 alone fills the label with that item's name, model and unit.
        EXPECT_EQ(editor->LbItem->text(), QStringLiteral("砂　中砂　方"));
        editor->edtQuantity->setText(QStringLiteral("300"));
        editor->btnSave->click();
        return editor->result();
    };
    window.BtnAdd->click();
    // The list is read again after the editor closes. 砂 shows 0 issued and no 超 mark, since
    // nothing was issued against its new plan of 300.
    EXPECT_EQ(rows(), QStringLiteral("水泥/103/超 砂/0"));
}

} // namespace
