// The change-password dialog: the order of its checks and what it stores.
#include "ShellFixture.h"
#include "PasswordHash.h"
#include "UFrmUpPwd.h"
#include "ULogin.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

class UpPwdTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Every test starts as "admin"; the dialog checks and updates the row of whoever this
        // global names, as the "o'neil" test shows by switching it.
        LoginUserName = QStringLiteral("admin");
    }
    // Fills the three fields and presses "更新".
    std::unique_ptr<TFrmUpPwd> submit(const QString& old, const QString& fresh,
                                      const QString& confirm) {
        // Each call builds a fresh dialog, so no text, focus or result carries over from an
        // earlier case. The dialog is returned so the caller can inspect its focus, result and
        // fields after the click.
        auto dialog = std::make_unique<TFrmUpPwd>();
        dialog->edtpwd->setText(old);
        dialog->edtNPwd->setText(fresh);
        dialog->edtENPwd->setText(confirm);
        dialog->btnupdate->click();
        return dialog;
    }
    // Whether the login dialog accepts that password for that user.
    bool loginAccepts(const QString& user, const QString& password) {
        // The login window gets the fixture's settings and a no-op callback, and FormShow runs
        // before the user and password are filled in.
        TFrmLogin login(*settings, [] {});
        login.FormShow();
        login.cbbuser->setCurrentText(user);
        login.edtpwd->setText(password);
        // Anything the login click adds to the message list is cut off again. This keeps the
        // caller's later checks on the message list about the change-password dialog alone.
        const auto before = dialogs.messages.size();
        login.btnLogin->click();
        dialogs.messages.resize(before);
        return login.result() == QDialog::Accepted;
    }
};

// Each case passes every check before the one it targets, so the table order is the order of the
// checks: old empty, new empty, confirm empty, mismatch, old wrong. The third case has a wrong old
// password yet reports the empty new one, which shows the emptiness checks run before the old
// password is compared. Blanks and tabs alone count as empty.
TEST_F(UpPwdTest, ChecksRunInOrderAndStopAtTheFirstFailure) {
    struct Case {
        const char* old;
        const char* fresh;
        const char* confirm;
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {"", "", "", "原密码不能为空，请输入原密码！", "edtpwd"},
        {" \t ", "new", "new", "原密码不能为空，请输入原密码！", "edtpwd"},
        {"wrong", " ", "", "新密码不能为空，请输入新密码！", "edtNPwd"},
        {"wrong", "new", "  ", "确认新密码不能为空，请输入确认新密码！", "edtENPwd"},
        // Compared untrimmed: a trailing blank makes them differ. Checked before the old one.
        {"wrong", "new ", "new", "新密码和确认新密码不一致，请重新输入！", "edtNPwd"},
        {"wrong", "new", "new", "原密码不正确，请重新输入！", "edtpwd"},
        // The current password is not trimmed here, unlike at the login.
        {"tovel ", "new", "new", "原密码不正确，请重新输入！", "edtpwd"},
    };
    // A snapshot of admin's row; no failing case may change it.
    const QString before = storedPassword(QStringLiteral("admin"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old) + "|" + c.fresh + "|" + c.confirm);
        dialogs.clear();
        auto dialog = submit(QString::fromUtf8(c.old), QString::fromUtf8(c.fresh),
                             QString::fromUtf8(c.confirm));
        // Exactly one message per case: the dialog stops at the first failed check.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.last().text, QString::fromUtf8(c.message));
        EXPECT_EQ(dialogs.last().caption, QStringLiteral("错误"));
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Error);
        // The focus must land on the field named in the case; the assertion guards the dereference
        // that follows.
        ASSERT_NE(dialog->focusWidget(), nullptr);
        EXPECT_EQ(dialog->focusWidget()->objectName(), QString::fromUtf8(c.focus));
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(storedPassword(QStringLiteral("admin")), before);
    }
}

// The new password is stored as a salted hash of the text exactly as typed: nothing in the
// row gives the password back, and the same password twice never gives the same row.
TEST_F(UpPwdTest, NewPasswordIsStoredAsAHashOfTheTypedText) {
    const QString before = storedPassword(QStringLiteral("admin"));
    // The new password has leading and trailing blanks and a non-ASCII character, so trimming or a
    // wrong encoding would make the later checks fail.
    auto dialog =
        submit(QStringLiteral("tovel"), QStringLiteral(" 新 pw "), QStringLiteral(" 新 pw "));
    ASSERT_EQ(dialogs.texts(), QStringList{QStringLiteral("密码更新成功！")});
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    const QString stored = storedPassword(QStringLiteral("admin"));
    EXPECT_NE(stored, before);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("新")));
    // The hash verifies against the exact typed text, including its blanks, and rejects the
    // trimmed form.
    EXPECT_TRUE(PasswordHash::Verify(stored, QStringLiteral(" 新 pw ")));
    EXPECT_FALSE(PasswordHash::Verify(stored, QStringLiteral("新 pw")));
    // Before this test the login accepts "tovel"; after the change it must refuse it.
    EXPECT_FALSE(loginAccepts(QStringLiteral("admin"), QStringLiteral("tovel")));
    EXPECT_TRUE(loginAccepts(QStringLiteral("admin"), QStringLiteral(" 新 pw ")));

    // Changed again from the hashed form: the old one is checked against the hash.
    dialogs.clear();
    // Changing back: the old password is now checked against the stored hash, not against a plain
    // value.
    submit(QStringLiteral(" 新 pw "), QStringLiteral("tovel"), QStringLiteral("tovel"));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("密码更新成功！")});
    const QString again = storedPassword(QStringLiteral("admin"));
    EXPECT_TRUE(PasswordHash::Verify(again, QStringLiteral("tovel")));
    // The same text as old and new is accepted, and hashing it again gives a different stored row.
    submit(QStringLiteral("tovel"), QStringLiteral("tovel"), QStringLiteral("tovel"));
    EXPECT_NE(storedPassword(QStringLiteral("admin")), again); // a fresh salt
}

// Enter walks the three fields and, in the last, updates with the button's checks.
TEST_F(UpPwdTest, EnterWalksTheFieldsAndUpdatesAtTheLast) {
    // The dialog is shown so that focus and key events go through real widgets.
    TFrmUpPwd dialog;
    dialog.show();
    dialog.edtpwd->setFocus();
    QTest::keyClicks(dialog.edtpwd, QStringLiteral("tovel"));
    QTest::keyClick(dialog.edtpwd, Qt::Key_Return);
    ASSERT_EQ(dialog.focusWidget(), dialog.edtNPwd);
    QTest::keyClicks(dialog.edtNPwd, QStringLiteral("abc"));
    // Keypad Enter with its modifier moves on just as Return does.
    QTest::keyClick(dialog.edtNPwd, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(dialog.focusWidget(), dialog.edtENPwd);
    // Moving between fields runs no check and raises no message.
    EXPECT_TRUE(dialogs.texts().isEmpty());
    QTest::keyClicks(dialog.edtENPwd, QStringLiteral("abd"));
    QTest::keyClick(dialog.edtENPwd, Qt::Key_Return);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("新密码和确认新密码不一致，请重新输入！")});
    // The focus stays in the confirm field, so a second Return runs the update again with matching
    // text.
    dialog.edtENPwd->setText(QStringLiteral("abc"));
    QTest::keyClick(dialog.edtENPwd, Qt::Key_Return);
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("密码更新成功！"));
    EXPECT_TRUE(PasswordHash::Verify(storedPassword(QStringLiteral("admin")), QStringLiteral("abc")));
}

TEST_F(UpPwdTest, OnlyTheLoggedInUsersRowChanges) {
    // The apostrophe checks that a user whose name contains a quote character is still found and
    // updated.
    addUser(QStringLiteral("o'neil"), QStringLiteral("pw1"));
    const QString adminBefore = storedPassword(QStringLiteral("admin"));
    LoginUserName = QStringLiteral("o'neil");
    submit(QStringLiteral("pw1"), QStringLiteral("pw2"), QStringLiteral("pw2"));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("密码更新成功！")});
    EXPECT_TRUE(PasswordHash::Verify(storedPassword(QStringLiteral("o'neil")), QStringLiteral("pw2")));
    EXPECT_EQ(storedPassword(QStringLiteral("admin")), adminBefore);
}

TEST_F(UpPwdTest, FailedStoreIsNotReportedAsSuccess) {
    // The trigger aborts every update on Login, so the store fails even though all checks pass
    // with the correct old password "tovel".
    exec(QStringLiteral("create trigger no_update before update on Login "
                        "begin select raise(abort, 'locked'); end;"));
    auto dialog = submit(QStringLiteral("tovel"), QStringLiteral("new"), QStringLiteral("new"));
    // No success message follows the data module's error, and the dialog stays open.
    ASSERT_EQ(dialogs.messages.size(), 1u); // the data module's own message only
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("更新数据错误！")));
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // The typed fields keep their text after the failure.
    EXPECT_EQ(dialog->edtNPwd->text(), QStringLiteral("new"));
    // The old password still logs in, so nothing was written.
    EXPECT_TRUE(loginAccepts(QStringLiteral("admin"), QStringLiteral("tovel")));
}

TEST_F(UpPwdTest, LayoutAndCaptions) {
    TFrmUpPwd dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("修改密码"));
    EXPECT_EQ(dialog.size(), QSize(300, 175));
    EXPECT_EQ(dialog.btnupdate->text(), QStringLiteral("更新"));
    EXPECT_EQ(dialog.btnclose->text(), QStringLiteral("关闭"));
    int markers = 0;
    // Labels reading "(*)" are red required-field markers. Every other label must be right-aligned
    // and have as buddy an empty line edit in password mode.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("(*)")) {
            ++markers;
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
        } else {
            EXPECT_TRUE(label->alignment() & Qt::AlignRight) << label->text().toStdString();
            ASSERT_NE(label->buddy(), nullptr);
            EXPECT_EQ(qobject_cast<QLineEdit*>(label->buddy())->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(qobject_cast<QLineEdit*>(label->buddy())->text().isEmpty());
        }
    }
    // One marker for each of the three fields.
    EXPECT_EQ(markers, 3);
    // 关闭 rejects the dialog rather than accepting it.
    dialog.btnclose->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
