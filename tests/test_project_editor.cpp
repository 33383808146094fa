// The project editor: tab order, required fields, the duplicate check, trimmed values and
// empty dates, the warranty field, unreadable stored dates, and the nullable date picker.
#include "NullableDateEdit.h"
#include "ProjectsFixture.h"
#include "UProject.h"
#include "UProjectAU.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// The editor is a child of frm, and Qt deletes children with their parent. The editor is therefore
// reset before the base TearDown runs, so the unique_ptr never deletes a widget its parent already
// removed.
class ProjectEditorTest : public ProjectsTest {
protected:
    void SetUp() override {
        ProjectsTest::SetUp();
        editor = std::make_unique<TFrmPrjAU>(frm.get());
    }
    void TearDown() override {
        editor.reset();
        ProjectsTest::TearDown();
    }
    // Add mode is set before show, so the dialog opens with empty fields and focus on the number.
    void openAdd() {
        editor->setAddMode();
        editor->show();
    }
    std::unique_ptr<TFrmPrjAU> editor;
};

// The named control a focusable widget belongs to (a date picker's parts count as the picker).
QString controlOf(QWidget* w, QWidget* dialog) {
    // Walks up the parents until the dialog, returning the first name beginning with Edt, DTE or
    // btn, or the memo MmBZ. A date picker's check box and inner date edit both report the picker.
    // Any widget outside these controls gives an empty string.
    for (; w && w != dialog; w = w->parentWidget())
        if (w->objectName().startsWith(QLatin1String("Edt")) ||
            w->objectName().startsWith(QLatin1String("DTE")) ||
            w->objectName().startsWith(QLatin1String("btn")) || w->objectName() == "MmBZ")
            return w->objectName();
    return QString();
}

TEST_F(ProjectEditorTest, TabOrderFollowsTheFields) {
    openAdd();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("项目-添加"));
    EXPECT_EQ(editor->size(), QSize(695, 372));
    EXPECT_EQ(editor->focusWidget(), editor->EdtHTBH);
    QStringList order;
    QWidget* w = editor->EdtHTBH;
    // At most 100 steps, so a focus chain that never reaches btnclose still ends the loop. Widgets
    // that cannot take Tab focus or are hidden are skipped.
    for (int step = 0; step < 100; ++step, w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible())
            continue;
        const QString name = controlOf(w, editor.get());
        // Consecutive stops inside one control, such as a picker's check box then its date edit,
        // count once.
        if (!name.isEmpty() && (order.isEmpty() || order.last() != name))
            order << name;
        if (name == QLatin1String("btnclose"))
            break;
    }
    EXPECT_EQ(order.join(QLatin1Char(' ')),
              QStringLiteral("EdtHTBH EdtXMMC EdtQYDW EdtYZF DTEQDRQ EdtHTFZR EdtXMCY EdtZBQ "
                             "DTESGRQ DTEWGRQ DTEYSRQ MmBZ btnsave btnclose"));
}

TEST_F(ProjectEditorTest, RequiredFieldsAreCheckedInOrder) {
    openAdd();
    // The cases share one open editor. Each save must show exactly one prompt and leave focus on
    // the field at fault. The number is checked first: a blank number with a blank name still
    // names the number. " HT-1 " is trimmed and then matches the seeded HT-1.
    const struct {
        const char* number;
        const char* name;
        const char* message;
        const char* focus;
    } cases[] = {
        {"", "新工程", "请填写合同编号！", "EdtHTBH"},
        {" \t", "", "请填写合同编号！", "EdtHTBH"},
        {"HT-9", "  ", "请填写项目名称！", "EdtXMMC"},
        {" HT-1 ", "重复", "添加的合同编号已经存在，请重新输入！", "EdtHTBH"},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        editor->EdtHTBH->setText(QString::fromUtf8(c.number));
        editor->EdtXMMC->setText(QString::fromUtf8(c.name));
        editor->btnsave->click();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.message;
        EXPECT_EQ(dialogs.last().text, QString::fromUtf8(c.message));
        EXPECT_EQ(dialogs.last().caption, QStringLiteral("提示"));
        EXPECT_EQ(editor->focusWidget()->objectName(), QLatin1String(c.focus));
    }
    // Still the fixture's three projects: no case stored anything, and the editor stays open for
    // correction.
    EXPECT_EQ(count(QStringLiteral("ProjectInfo")), 3);
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(ProjectEditorTest, SaveStoresTrimmedValuesAndEmptyDatesThenOffersAnother) {
    // An open project list follows every add by itself.
    TFrmProject projects(frm.get());
    projects.show();
    openAdd();
    // The quote and percent sign must reach the database as text. A pattern match would also find
    // the stored "HT%" row.
    editor->EdtHTBH->setText(QStringLiteral("  O'Hara 50%  ")); // not a pattern: "HT%" exists
    editor->EdtXMMC->setText(QStringLiteral(" 新“工程” "));
    editor->EdtYZF->setText(QStringLiteral("\t业主丙 "));
    editor->EdtZBQ->setText(QStringLiteral("24"));
    // The trailing newline and the blanks in the fields are expected to be trimmed away. Dates
    // left unset are stored as empty strings.
    editor->MmBZ->setPlainText(QStringLiteral("第一行\n第二行\n"));
    editor->DTEQDRQ->setDate(QDate(2024, 2, 29));
    // The Yes answers the "continue adding?" question, which clears every field and keeps the
    // dialog open.
    dialogs.answers = {MsgResult::Yes};
    editor->btnsave->click();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("项目信息添加成功，是否继续添加？"));
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNo);
    const QString n = QStringLiteral("O'Hara 50%");
    EXPECT_EQ(projectField(n, QStringLiteral("PIXMMC")), QStringLiteral("新“工程”"));
    EXPECT_EQ(projectField(n, QStringLiteral("PIYZF")), QStringLiteral("业主丙"));
    EXPECT_EQ(projectField(n, QStringLiteral("PIZBQ")), QStringLiteral("24"));
    EXPECT_EQ(projectField(n, QStringLiteral("PIBZ")), QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(projectField(n, QStringLiteral("PIQDRQ")), QStringLiteral("2024-02-29"));
    EXPECT_EQ(count(QStringLiteral("ProjectInfo"), QStringLiteral(" where PIXMMC='新“工程”' and "
                                                                   "PISGRQ='' and PIWGRQ='' and PIYSRQ=''")),
              1);
    // Yes: every field is empty again and the dialog stays; the list was read again.
    EXPECT_TRUE(editor->isVisible());
    for (QLineEdit* e : {editor->EdtHTBH, editor->EdtXMMC, editor->EdtYZF, editor->EdtZBQ})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(editor->MmBZ->toPlainText().isEmpty());
    EXPECT_TRUE(editor->DTEQDRQ->text().isEmpty());
    EXPECT_EQ(editor->focusWidget(), editor->EdtHTBH);
    // Three seeded projects plus the one just added. The open list picked it up without any call
    // from the test.
    EXPECT_EQ(projects.List().RecordCount(), 4);

    // No: the dialog closes.
    editor->EdtHTBH->setText(QStringLiteral("ht-1")); // exact comparison: not "HT-1"
    editor->EdtXMMC->setText(QStringLiteral("小写"));
    dialogs.answers = {MsgResult::No};
    editor->btnsave->click();
    EXPECT_FALSE(editor->isVisible());
    // No closes the dialog as accepted, and the list grows to five.
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(projects.List().RecordCount(), 5);
}

TEST_F(ProjectEditorTest, AFailedInsertKeepsTheDialogAndItsValues) {
    // The trigger makes every insert fail with its text, so the editor's error path can be checked
    // with the engine's reason appended.
    exec(QStringLiteral("create trigger full before insert on ProjectInfo "
                        "begin select raise(abort, '磁盘已满'); end;"));
    openAdd();
    editor->EdtHTBH->setText(QStringLiteral("HT-9"));
    editor->EdtXMMC->setText(QStringLiteral("九号"));
    editor->btnsave->click();
    ASSERT_EQ(dialogs.messages.size(), 1u); // one failure, one message
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("项目管理数据添加失败！磁盘已满")));
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("错误"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->EdtXMMC->text(), QStringLiteral("九号"));
}

TEST_F(ProjectEditorTest, WarrantyTakesAtMostTwoDigits) {
    openAdd();
    // Letters and the minus sign are dropped, so "a1-b2" becomes "12". A third digit is then
    // refused, and Backspace leaves "1".
    QTest::keyClicks(editor->EdtZBQ, QStringLiteral("a1-b2"));
    EXPECT_EQ(editor->EdtZBQ->text(), QStringLiteral("12"));
    QTest::keyClicks(editor->EdtZBQ, QStringLiteral("3"));
    EXPECT_EQ(editor->EdtZBQ->text(), QStringLiteral("12"));
    QTest::keyClick(editor->EdtZBQ, Qt::Key_Backspace);
    EXPECT_EQ(editor->EdtZBQ->text(), QStringLiteral("1"));
}

TEST_F(ProjectEditorTest, EditLoadsDatesAndNamesTheOnesItCannotRead) {
    // The four stored dates cover one readable, one unreadable, one empty and one unpadded date.
    // The unpadded '2024-3-5' is read as 2024-03-05. Only the unreadable 施工日期 is named in the
    // note. The empty 完工日期 is simply left blank, and no message box is shown.
    exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC,PIQDRQ,PISGRQ,PIWGRQ,PIYSRQ) "
                        "values('HT-7','七号','2024-03-15','2024/13/45','','2024-3-5');"));
    editor->setEditMode(QStringLiteral("HT-7"));
    editor->show();
    EXPECT_EQ(editor->DTEQDRQ->text(), QStringLiteral("2024-03-15"));
    EXPECT_TRUE(editor->DTESGRQ->text().isEmpty());
    EXPECT_TRUE(editor->DTEWGRQ->text().isEmpty());
    EXPECT_EQ(editor->DTEYSRQ->text(), QStringLiteral("2024-03-05"));
    EXPECT_TRUE(editor->LbDateNote->isVisible());
    EXPECT_TRUE(editor->LbDateNote->text().contains(QStringLiteral("施工日期“2024/13/45”")));
    EXPECT_FALSE(editor->LbDateNote->text().contains(QStringLiteral("验收日期")));
    EXPECT_TRUE(dialogs.messages.empty());

    // Unchanged values are still written; the unreadable date becomes empty as the note said.
    editor->btnupdate->click();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("项目信息已更新！"));
    EXPECT_EQ(projectField(QStringLiteral("HT-7"), QStringLiteral("PISGRQ")), QString());
    EXPECT_EQ(projectField(QStringLiteral("HT-7"), QStringLiteral("PIYSRQ")), QStringLiteral("2024-03-05"));

    // A project whose dates all read cleanly keeps the note hidden. HT-1's 施工日期 from the fixture
    // is shown.
    TFrmPrjAU clean(frm.get());
    clean.setEditMode(QStringLiteral("HT-1"));
    EXPECT_TRUE(clean.LbDateNote->isHidden());
    EXPECT_EQ(clean.DTESGRQ->text(), QStringLiteral("2024-04-01"));
}

TEST_F(ProjectEditorTest, UpdateNeedsANameAndFindsTheProjectByItsStoredNumber) {
    // Written by an older program with blanks around the number: still found and changed.
    exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values(' HT-8 ','八号');"));
    // The key is passed untrimmed, the same as stored, and the update must match that stored
    // value.
    editor->setEditMode(QStringLiteral(" HT-8 "));
    editor->show();
    QSignalSpy renamed(&dm->Notifier, &TDataNotifier::projectsChanged);
    editor->EdtXMMC->setText(QStringLiteral(" "));
    // A blank name is refused with focus on the name, and projectsChanged is not emitted.
    editor->btnupdate->click();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("请填写项目名称！"));
    EXPECT_EQ(editor->focusWidget(), editor->EdtXMMC);
    EXPECT_EQ(renamed.count(), 0);

    editor->EdtXMMC->setText(QStringLiteral("八号（改）"));
    editor->btnupdate->click();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("项目信息已更新！"));
    EXPECT_EQ(projectField(QStringLiteral(" HT-8 "), QStringLiteral("PIXMMC")), QStringLiteral("八号（改）"));
    // One emission after the successful update. The current project's name is unchanged because
    // HT-8 is not current. The editor closes after an update.
    EXPECT_EQ(renamed.count(), 1);
    EXPECT_EQ(CurrentProjectName, QStringLiteral("一号工地")); // another project was edited
    EXPECT_FALSE(editor->isVisible());
}

TEST(NullableDateEdit, CanBeEmptiedAndSetAgain) {
    NullableDateEdit picker;
    picker.show();
    // A new picker starts unchecked, with an empty text and its date edit disabled.
    EXPECT_TRUE(picker.isEmpty());
    EXPECT_EQ(picker.text(), QString());
    EXPECT_FALSE(picker.dateEdit()->isEnabled());

    // The first check fills today's date.
    QTest::mouseClick(picker.checkBox(), Qt::LeftButton);
    EXPECT_EQ(picker.date(), QDate::currentDate());
    picker.dateEdit()->setDate(QDate(2023, 1, 31));
    EXPECT_EQ(picker.text(), QStringLiteral("2023-01-31"));

    // Unchecking empties the text and gives an invalid date, but keeps the last date for the next
    // check.
    QTest::mouseClick(picker.checkBox(), Qt::LeftButton);
    EXPECT_EQ(picker.text(), QString());
    EXPECT_FALSE(picker.date().isValid());
    EXPECT_EQ(picker.dateEdit()->text().trimmed(), QString()); // shown blank

    QTest::mouseClick(picker.checkBox(), Qt::LeftButton);
    EXPECT_EQ(picker.text(), QStringLiteral("2023-01-31")); // the last date comes back

    const struct {
        const char* text;
        bool ok;
        const char* shown;
    } cases[] = {{"2024-02-29", true, "2024-02-29"}, {"2024-2-9", true, "2024-02-09"},
                 {"", true, ""},                     {"2023-02-29", false, ""},
                 {"15/03/2024", false, ""},          {"2024-03-15 10:00", false, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(picker.setText(QString::fromLatin1(c.text)), c.ok) << c.text;
        EXPECT_EQ(picker.text(), QString::fromLatin1(c.shown)) << c.text;
    }
}

} // namespace
