// The document editor driven as the storekeeper types: an item found by pinyin, the quantity
// and price with Enter, 保存, against a file; an issue costed at the average of the receipts.
#include "ShellFixture.h"
#include "UFrmDocument.h"
#include "UPublic.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Two items and one project go into the shell's database, and HT-1 is made the current project
// before any form is built.
class DocumentEditorTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values (1,'水泥','P.O42.5','吨'),"
                            "(2,'螺纹钢','HRB400 Φ12','吨');"
                            "insert into ProjectInfo(PIHTBH,PIXMMC) values ('HT-1','一号楼');"));
        CurrentProjectNo = QStringLiteral("HT-1");
        CurrentProjectName = QStringLiteral("一号楼");
    }
    // Types one line into the entry row: pinyin letters choose the item, Enter walks on.
    static void typeLine(TFrmDocument& w, const char* pinyin, const char* quantity, const char* price) {
        // Focus goes to the item box first because Enter moves on from field to field; Enter in
        // the price field ends the line, as the row counts below show.
        w.CbbItem->setFocus();
        QTest::keyClicks(w.CbbItem, QLatin1String(pinyin));
        QTest::keyClick(w.CbbItem, Qt::Key_Return);
        QTest::keyClicks(w.EdtSL, QLatin1String(quantity));
        QTest::keyClick(w.EdtSL, Qt::Key_Return);
        // An issue's price field is read-only, so nothing is typed there and Enter alone adds the
        // line.
        if (!w.EdtDJ->isReadOnly())
            QTest::keyClicks(w.EdtDJ, QLatin1String(price));
        QTest::keyClick(w.EdtDJ, Qt::Key_Return);
    }
};

TEST_F(DocumentEditorTest, AReceiptTypedWithEnterIsSavedWithItsAmountsAndNewSupplier) {
    TFrmDocument w(TDocumentKind::Receipt);
    w.show();
    w.DTPRQ->setDate(QDate(2026, 12, 1));
    w.CbbParty->setEditText(QStringLiteral("华新水泥"));
    w.EdtParty1->setText(QStringLiteral("SH-778"));
    w.CbbItem->setFocus();
    // The letters "sn" choose 水泥 by the initials of its pinyin; "lwg" below chooses 螺纹钢 the same
    // way.
    QTest::keyClicks(w.CbbItem, QStringLiteral("sn"));
    QTest::keyClick(w.CbbItem, Qt::Key_Return);
    QTest::keyClicks(w.EdtSL, QStringLiteral("2.5"));
    QTest::keyClick(w.EdtSL, Qt::Key_Return);
    QTest::keyClicks(w.EdtDJ, QStringLiteral("398.05"));
    // The amount is shown while the price is still being typed, before Enter: 2.5 × 398.05.
    EXPECT_EQ(w.LbJE->text(), QStringLiteral("995.13")); // 995.125 half up, as it is typed
    QTest::keyClick(w.EdtDJ, Qt::Key_Return);
    typeLine(w, "lwg", "3", "4000");
    ASSERT_EQ(w.GridLines->rowCount(), 2);
    EXPECT_EQ(w.GridLines->item(0, 1)->text(), QStringLiteral("水泥 P.O42.5"));
    // 995.13 + 3 × 4000 = 12995.13.
    EXPECT_TRUE(w.LbTotal->text().contains(QStringLiteral("12995.13"))) << w.LbTotal->text().toStdString();
    // dialogs collects the messages the form would show; none may appear while lines are being
    // typed.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts().join('|').toStdString();

    w.btnsave->click();
    // The one message is the confirmation, which names the new document number.
    ASSERT_EQ(dialogs.messages.size(), 1u) << dialogs.texts().join('|').toStdString();
    const TDocument& saved = w.document();
    ASSERT_NE(saved.id, 0);
    EXPECT_TRUE(dialogs.last().text.contains(saved.number));
    EXPECT_EQ(w.LbNumber->text(), saved.number);
    EXPECT_FALSE(w.btnsave->isEnabled()); // saved once: a second click cannot store it twice
    EXPECT_TRUE(w.btnprint->isEnabled());

    TDocument stored;
    ASSERT_TRUE(dm->Read_Document(saved.id, stored));
    // The supplier comes from the combo box's edit text, and the delivery note from EdtParty1.
    EXPECT_EQ(stored.supplier, QStringLiteral("华新水泥"));
    EXPECT_EQ(stored.deliveryNote, QStringLiteral("SH-778"));
    EXPECT_EQ(stored.date, QStringLiteral("2026-12-01"));
    ASSERT_EQ(stored.lines.size(), 2u);
    EXPECT_EQ(stored.lines[0].itemNo, QStringLiteral("1"));
    EXPECT_EQ(stored.lines[1].itemNo, QStringLiteral("2"));
    // The values are compared as decimals, so the stored form of the number does not matter.
    EXPECT_EQ(TDecimal::parseStored(stored.lines[0].amount), TDecimal::parse(QStringLiteral("995.13")));
    // The save adds the new supplier's name to the supplier list.
    EXPECT_EQ(dm->Read_PartyNames(TPartyKind::Supplier), QStringList{QStringLiteral("华新水泥")});
}

TEST_F(DocumentEditorTest, AnIssueShowsItsCostAndAShortageRefusesTheWholeDocument) {
    TDocument receipt;
    receipt.kind = TDocumentKind::Receipt;
    receipt.projectNo = QStringLiteral("HT-1");
    receipt.date = QStringLiteral("2026-12-01");
    // Two receipt lines of 10 at 400 and 10 at 500 give 20 on hand worth 9000, an average of 450.
    receipt.lines = {{QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("400"), {}, 0, 0},
                     {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("500"), {}, 0, 0}};
    ASSERT_TRUE(dm->Save_Document(receipt));

    TFrmDocument w(TDocumentKind::Issue);
    w.show();
    w.DTPRQ->setDate(QDate(2026, 12, 2));
    w.CbbParty->setEditText(QStringLiteral("木工班"));
    typeLine(w, "sn", "4", "");
    ASSERT_EQ(w.GridLines->rowCount(), 1);
    // Column 5 holds the line's amount.
    EXPECT_EQ(w.GridLines->item(0, 5)->text(), QStringLiteral("1800.00")); // 4 at the average 450
    // More than is left: the save is refused, nothing is stored, the lines stay to correct.
    typeLine(w, "sn", "17", "");
    // The count is -1 if it cannot be read, which would never match.
    const int documents = dm->ReadTableRecordCount(QStringLiteral("MaterialDocument"), QString()).value_or(-1);
    w.btnsave->click();
    EXPECT_EQ(dm->ReadTableRecordCount(QStringLiteral("MaterialDocument"), QString()).value_or(-1), documents);
    EXPECT_TRUE(w.btnsave->isEnabled());
    EXPECT_EQ(w.GridLines->rowCount(), 2);
    EXPECT_FALSE(dialogs.messages.empty());

    // Without the excess line it is saved, costed as shown.
    w.GridLines->selectRow(1);
    // Row 1, the 17, is removed, leaving the 4 that fits.
    w.BtnDelLine->click();
    // The list is cleared so that any message seen on failure comes from this save only.
    dialogs.clear();
    w.btnsave->click();
    ASSERT_NE(w.document().id, 0) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(TDecimal::parseStored(w.document().lines[0].amount), TDecimal::parse(QStringLiteral("1800")));
    // The team typed into the party box is kept as a team name.
    EXPECT_EQ(dm->Read_PartyNames(TPartyKind::Team), QStringList{QStringLiteral("木工班")});
}

} // namespace
