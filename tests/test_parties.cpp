// The suppliers' and teams' window and editor, driven as the user does: add through the
// editor with Enter, find by pinyin, delete the clicked row.
#include "GridClicks.h"
#include "ShellFixture.h"
#include "UFrmParties.h"
#include "UFrmPartyAU.h"
#include "UMain.h"

#include <QMenu>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

class PartiesWindowTest : public ShellTest {};

TEST_F(PartiesWindowTest, AddFindAndDeleteASupplier) {
    TFrmParties window(TPartyKind::Supplier);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("供应商管理"));
    dialogs.modalHook = [](QDialog* dialog) {
        auto* editor = qobject_cast<TFrmPartyAU*>(dialog);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        editor->show();
        // Enter walks the fields and stores at the last one.
        editor->EdtMC->setFocus();
        editor->EdtMC->insert(QStringLiteral("华新水泥")); // as an input method commits it
        QTest::keyClick(editor->EdtMC, Qt::Key_Return);
        editor->EdtLXR->insert(QStringLiteral("李经理"));
        for (QLineEdit* e : {editor->EdtLXR, editor->EdtDH, editor->EdtBZ})
            QTest::keyClick(e, Qt::Key_Return);
        return editor->result();
    };
    window.BtnAdd->click();
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(window.List().RecordCount(), 1); // read again after the save
    EXPECT_EQ(window.List().ValueText(0, window.List().FieldIndex(QStringLiteral("CONTACT"))),
              QStringLiteral("李经理"));
    // The same name again is refused by the editor, which stays open to correct it.
    dialogs.modalHook = [](QDialog* dialog) {
        auto* editor = qobject_cast<TFrmPartyAU*>(dialog);
        editor->EdtMC->setText(QStringLiteral("华新水泥"));
        editor->btnsave->click();
        EXPECT_FALSE(editor->result() == QDialog::Accepted);
        return editor->result();
    };
    window.BtnAdd->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("已经存在")));
    dialogs.clear();

    window.edtSearch->setText(QStringLiteral("hxsn"));
    window.btnSearch->click();
    EXPECT_EQ(window.List().RecordCount(), 1);

    ClickGridRow(window.grid, 0);
    dialogs.answers.push_back(MsgResult::Yes);
    window.BtnDel->click();
    EXPECT_EQ(window.List().RecordCount(), 0);
    EXPECT_TRUE(dm->Read_PartyNames(TPartyKind::Supplier).isEmpty());
}

TEST_F(PartiesWindowTest, TheToolBarsMenuOpensEitherList) {
    TFrmMain frm(*settings, dir.filePath(QStringLiteral("Log")));
    QMenu* menu = frm.BtnParties->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    for (QAction* action : menu->actions())
        action->trigger();
    EXPECT_EQ(dialogs.modalDialogs, (QStringList{QStringLiteral("FrmSuppliers"), QStringLiteral("FrmTeams")}));
}

} // namespace
