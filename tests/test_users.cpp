// The windows under a role: what it may not write is greyed with the reason, and the 管理员's
// user management window.
#include "GridClicks.h"
#include "PasswordHash.h"
#include "ShellFixture.h"
#include "UFrmOperationLog.h"
#include "UFrmUserAU.h"
#include "UFrmUsers.h"
#include "UMain.h"
#include "UProject.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTableView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

class UsersWindowTest : public ShellTest {
protected:
    void SetUp() override {
        // Called ahead of ShellTest::SetUp so the faster hashing limits already hold when the
        // fixture runs.
        PasswordHash::UseFastLimitsForTests();
        ShellTest::SetUp();
    }
};

// Viewer may write neither, Storekeeper only projects, and Admin both; reading stays open to all
// three.
TEST_F(UsersWindowTest, WritesTheRoleMayNotMakeAreGreyedWithTheReason) {
    const struct {
        TRole role;
        bool users;    // 用户管理, 数据维护
        bool projects; // the project list's 添加
    } cases[] = {{TRole::Viewer, false, false}, {TRole::Storekeeper, false, true}, {TRole::Admin, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(RoleCode(c.role).toStdString());
        dm->Set_CurrentUser(QStringLiteral("admin"), c.role);
        // A new main window is built after each role change, so each case sees only its own role.
        TFrmMain frm(*settings, dir.filePath(QStringLiteral("Log")));
        frm.show();
        for (QToolButton* b : {frm.BtnUsers, frm.BtnMaintain}) {
            EXPECT_EQ(b->isEnabled(), c.users);
            // The role's name appears in the tooltip exactly when the button is greyed.
            EXPECT_EQ(b->toolTip().contains(RoleName(c.role)), !c.users);
        }
        EXPECT_TRUE(frm.BtnReports->isEnabled()); // reading is every role's
        // The flag starts opposite to the expected value, so the check fails if the hook never
        // runs.
        bool addEnabled = !c.projects;
        QString addTip;
        // The hook stands in for the modal project list opened by BtnPrj. It shows the list, reads
        // the state of its Btnadd button and returns Rejected, so nothing is written.
        dialogs.modalHook = [&](QDialog* dialog) {
            dialog->show();
            auto* add = dialog->findChild<QToolButton*>(QStringLiteral("Btnadd"));
            addEnabled = add->isEnabled();
            addTip = add->toolTip();
            return int(QDialog::Rejected);
        };
        frm.BtnPrj->click();
        EXPECT_EQ(addEnabled, c.projects);
        if (!c.projects)
            EXPECT_EQ(addTip, RefusalText(c.role, TRight::Projects));
    }
}

TEST_F(UsersWindowTest, AnAdminAddsAndDisablesAUserThroughTheWindow) {
    dm->Set_CurrentUser(QStringLiteral("admin"), TRole::Admin);
    TFrmUsers window;
    window.show();
    // The hook fills the user editor and returns its own result, so the window only sees
    // acceptance if 保存 succeeded.
    dialogs.modalHook = [](QDialog* dialog) {
        auto* editor = qobject_cast<TFrmUserAU*>(dialog);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        editor->EdtYH->setText(QStringLiteral("张三"));
        editor->EdtMM->setText(QStringLiteral("zs1"));
        editor->EdtQRMM->setText(QStringLiteral("zs1"));
        editor->CbbJS->setCurrentText(QStringLiteral("查看"));
        editor->btnsave->click();
        return editor->result();
    };
    window.BtnAdd->click();
    // No message appeared, so the save passed its checks.
    EXPECT_TRUE(dialogs.messages.empty());
    // Two rows: the fixture's admin and the new user.
    ASSERT_EQ(window.List().RecordCount(), 2);
    const auto added = dm->Read_User(QStringLiteral("张三"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->role, TRole::Viewer);

    // Answers Yes to the confirmation that BtnDel raises.
    dialogs.answers = {MsgResult::Yes};
    ClickGridRow(window.grid, 1);
    window.BtnDel->click();
    // Deleting disables the user: the row can still be read, with enabled false.
    EXPECT_FALSE(dm->Read_User(QStringLiteral("张三"))->enabled);
    // The list shows it at once.
    ClickGridRow(window.grid, 1);
    // After the row is reselected, column 2 of the grid shows 停用.
    EXPECT_EQ(window.selected(2), QStringLiteral("停用"));
}

// The log window lists the writes newest first, finds them by action, and a double click shows
// the record before and after.
TEST_F(UsersWindowTest, TheLogWindowListsSearchesAndShowsBeforeAndAfter) {
    dm->Set_CurrentUser(QStringLiteral("admin"), TRole::Admin);
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values (1,'水泥','P.O','吨');"
                        "insert into ProjectInfo(PIHTBH,PIXMMC) values ('HT-1','一');"));
    // An empty returned string means success.
    ASSERT_EQ(dm->Insert_XMRK("1", "300", "2024-03-15", "HT-1", QString()), QString());
    // With an empty condition this reads SSXH from StockStorage, which at this point holds only
    // the row just inserted.
    const QString record = dm->ReadFieldValue(QStringLiteral("StockStorage"), QStringLiteral("SSXH"), QString());
    // The quantity goes from 300 to 30 and the item's base row is edited next, giving three logged
    // writes.
    ASSERT_EQ(dm->Update_XMRK(record, "1", "30", "2024-03-15", QString()), QString());
    ASSERT_EQ(dm->Update_JCK("1", "水泥", "P.O42.5", "吨", QString()), QString());

    TFrmOperationLog window;
    window.show();
    // Row 0 is the base edit, the last write made, which shows the list is newest first.
    ASSERT_EQ(window.List().RecordCount(), 3);
    EXPECT_EQ(window.List().ValueText(0, window.List().FieldIndex(QStringLiteral("OLDZ"))),
              QStringLiteral("基础库修改"));

    // Index 1 searches the action column, and 入库 matches the insert and its edit but not the base
    // edit.
    window.cbblist->setCurrentIndex(1); // 操作
    window.edtSearch->setText(QStringLiteral("入库"));
    window.btnSearch->click();
    ASSERT_EQ(window.List().RecordCount(), 2);

    QTableView* view = window.grid->view();
    const QPoint cell = GridCellPoint(view, 0, 2);
    // A single click selects the cell before the double click opens its detail.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString shown = dialogs.last().text;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("入库修改"))) << shown.toStdString();
    EXPECT_LT(shown.indexOf(QStringLiteral("SSRKSL=300")), shown.indexOf(QStringLiteral("【修改后】")));
    // The trailing newline keeps "SSRKSL=300" from matching, so this finds the new quantity after
    // the 【修改后】 marker.
    EXPECT_GT(shown.indexOf(QStringLiteral("SSRKSL=30\n")), shown.indexOf(QStringLiteral("【修改后】")));
}

// The filter row narrows the log by days, user, action, project and item (by pinyin), all
// together; 刷新 empties it, 关闭 closes the window.
TEST_F(UsersWindowTest, TheLogWindowsFiltersCombine) {
    // The two seeded log rows lie one second either side of the change of day from 28 February to
    // 1 March.
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values (1,'水泥','P.O','吨'),"
                        "(2,'钢筋','12','吨');"
                        "insert into ProjectInfo(PIHTBH,PIXMMC) values ('HT-1','一'),('HT-2','二');"
                        "insert into OperationLog(OLSJ,OLYH,OLDZ,OLHTBH,OLJL,OLQ,OLH) values "
                        "('2024-02-28 23:59:59','wang','基础库修改','','1','',''),"
                        "('2024-03-01 00:00:00','wang','基础库修改','','2','','');"));
    dm->Set_CurrentUser(QStringLiteral("wang"), TRole::Admin);
    ASSERT_EQ(dm->Insert_XMRK("1", "3", "2024-03-15", "HT-1", QString()), QString());
    ASSERT_EQ(dm->Insert_XMRK("2", "4", "2024-03-15", "HT-2", QString()), QString());
    dm->Set_CurrentUser(QStringLiteral("li"), TRole::Admin);
    ASSERT_EQ(dm->Insert_XMRK("1", "5", "2024-03-15", "HT-1", QString()), QString());

    TFrmOperationLog window;
    window.show();
    ASSERT_EQ(window.List().RecordCount(), 5);
    const auto keys = [&] {
        QStringList out;
        for (int r = 0; r < window.List().RecordCount(); ++r)
            out << window.List().ValueText(r, window.List().FieldIndex(QStringLiteral("OLYH"))) +
                       QLatin1Char('/') +
                       window.List().ValueText(r, window.List().FieldIndex(QStringLiteral("OLJL")));
        return out.join(QLatin1Char(','));
    };
    // The field is cleared and then typed key by key, so the edit reacts as it would to a user.
    const auto type = [&](QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    // A day includes its last second and excludes the next day's first.
    window.DtpTo->setDate(QDate(2024, 2, 28));
    window.BtnFilter->click();
    EXPECT_EQ(keys(), QStringLiteral("wang/1"));
    // This date means no upper bound. From 1 March leaves 4 rows: the second seeded row plus the
    // three inserts.
    window.DtpTo->setDate(QDate(2000, 1, 1)); // 不限
    window.DtpFrom->setDate(QDate(2024, 3, 1));
    window.BtnFilter->click();
    EXPECT_EQ(window.List().RecordCount(), 4);
    // User and action and item (pinyin initials of 水泥), together.
    type(window.EdtUser, QStringLiteral("wang"));
    window.CbbAction->setCurrentText(QStringLiteral("入库"));
    type(window.EdtItem, QStringLiteral("sn"));
    // Return in the item field applies the filters just as BtnFilter does.
    QTest::keyClick(window.EdtItem, Qt::Key_Return);
    // "wang" plus 入库 plus "sn" leaves only wang's insert of item 1 on HT-1. It drops wang's 钢筋
    // insert, li's insert and the seeded base edit.
    ASSERT_EQ(window.List().RecordCount(), 1);
    EXPECT_EQ(window.List().ValueText(0, window.List().FieldIndex(QStringLiteral("OLHTBH"))),
              QStringLiteral("HT-1"));
    type(window.EdtItem, QString());
    // User and action still apply; adding project HT-2 leaves wang's insert of item 2.
    type(window.EdtProject, QStringLiteral("HT-2"));
    window.BtnFilter->click();
    ASSERT_EQ(window.List().RecordCount(), 1);
    EXPECT_EQ(window.List().ValueText(0, window.List().FieldIndex(QStringLiteral("OLYH"))),
              QStringLiteral("wang"));
    // 刷新 clears every filter field and reloads all 5 rows.
    window.BtnRef->click();
    EXPECT_EQ(window.List().RecordCount(), 5);
    EXPECT_TRUE(window.EdtProject->text().isEmpty());
    window.BtnCloseLog->click();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
