// The login dialog and the settings store behind the remembered login.
#include "FileSizeLimit.h"
#include "GbkCodec.h"
#include "MemoryKeeper.h"
#include "PasswordHash.h"
#include "ShellFixture.h"
#include "UFrmServerSettings.h"
#include "ULogin.h"
#include "uProgLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <fcntl.h>
#include <iostream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString kEmptyUser =
    QStringLiteral("载入登录用户错误，系统无法登录！请重新运行软件或联系开发人员！");
const QString kWrongPassword = QStringLiteral("登录密码不正确，请重新输入！");

class LoginTest : public ShellTest {
protected:
    // A shown dialog: showing it runs FormShow, as the modal run does.
    std::unique_ptr<TFrmLogin> openLogin() {
        auto login = std::make_unique<TFrmLogin>(*settings, [this] { ++mainShown; });
        login->show();
        return login;
    }
    QString stored(const QString& name) { return settings->readString(name); }

    void TearDown() override {
        SetPasswordKeeper(&NoKeyring()); // a test's own keyring goes with it
        ShellTest::TearDown();
    }

    int mainShown = 0;
};

// 连接设置… stores the server of the next start; a password never reaches the store, and
// an empty string goes back to the file.
TEST_F(LoginTest, ConnectionSettingsStoreTheServerButNeverAPassword) {
    const QString server = QStringLiteral("host=db.example port=5432 dbname=stock user=li");
    const struct {
        QString typed;
        bool accepted;
        QString stored;
        const char* message; // the start of the refusal
    } cases[] = {
        {QStringLiteral("  ") + server + QStringLiteral(" "), true, server, ""},
        {server + QStringLiteral(" password=secret"), false, server, "连接串中不能包含密码"},
        {QStringLiteral("postgresql://li:secret@db.example/stock"), false, server, "连接串中不能包含密码"},
        {QStringLiteral("host=db.example dbname"), false, server, "连接串无法识别："},
        {QStringLiteral("postgresql://li@db.example/stock"), true,
         QStringLiteral("postgresql://li@db.example/stock"), ""},
        // TLS with the server's certificate checked: stored without a question.
        {server + QStringLiteral(" sslmode=verify-full sslrootcert=/etc/tallyvane/db-ca.crt"), true,
         server + QStringLiteral(" sslmode=verify-full sslrootcert=/etc/tallyvane/db-ca.crt"), ""},
        {QString(), true, QString(), ""},
    };
    auto login = openLogin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialogs.clear();
        const QString before = stored(kServerSetting);
        QString shownText;
        int result = -1;
        dialogs.modalHook = [&](QDialog* dialog) {
            auto* settingsDialog = qobject_cast<TFrmServerSettings*>(dialog);
            EXPECT_NE(settingsDialog, nullptr);
            if (!settingsDialog)
                return int(QDialog::Rejected);
            settingsDialog->show();
            shownText = settingsDialog->edtConn->text();
            settingsDialog->edtConn->setText(c.typed);
            settingsDialog->btnOK->click();
            if (settingsDialog->result() != QDialog::Accepted)
                settingsDialog->btnCancel->click();
            result = settingsDialog->result();
            return result;
        };
        login->btnServer->click();
        EXPECT_EQ(shownText, before); // the dialog opens with what is stored
        EXPECT_EQ(result == QDialog::Accepted, c.accepted);
        EXPECT_EQ(stored(kServerSetting), c.stored);
        QFile file(settingsPath);
        EXPECT_TRUE(!file.open(QIODevice::ReadOnly) || !file.readAll().contains("secret"));
        if (c.accepted) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_TRUE(dialogs.last().text.startsWith(QString::fromUtf8(c.message)))
                << dialogs.last().text.toStdString();
        }
    }
    // The login itself goes on as before.
    EXPECT_EQ(login->result(), 0);
    EXPECT_EQ(mainShown, 0);
    // A string that switches TLS or the program's time limits off is stored only when the
    // user says so after the warning.
    const QString weak[] = {server + QStringLiteral(" sslmode=disable"),
                            server + QStringLiteral(" sslmode=prefer"),
                            server + QStringLiteral(" options='-c idle_in_transaction_session_timeout=0'")};
    for (const QString& typed : weak) {
        for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
            SCOPED_TRACE(typed.toStdString());
            dialogs.clear();
            dialogs.answers = {answer};
            const QString before = stored(kServerSetting);
            dialogs.modalHook = [&](QDialog* dialog) {
                auto* settingsDialog = qobject_cast<TFrmServerSettings*>(dialog);
                settingsDialog->show();
                settingsDialog->edtConn->setText(typed);
                settingsDialog->btnOK->click();
                if (settingsDialog->result() != QDialog::Accepted)
                    settingsDialog->btnCancel->click();
                return settingsDialog->result();
            };
            login->btnServer->click();
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("这个连接串关闭了程序的保护：")));
            EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNo);
            EXPECT_EQ(stored(kServerSetting), answer == MsgResult::Yes ? typed : before);
        }
    }

}

TEST_F(LoginTest, WithoutRememberedLoginTheFirstUserIsOfferedAndThePasswordFieldFocused) {
    addUser(QStringLiteral("zhang"), QStringLiteral("x"));
    // No value yet, "0" after a login without saving, and anything that is not exactly "1".
    for (const QString& save : {QString(), QStringLiteral("0"), QStringLiteral(" 1")}) {
        SCOPED_TRACE(save.toStdString());
        if (!save.isNull())
            remember(QStringLiteral("zhang"), QStringLiteral("x"), save);
        auto login = openLogin();
        EXPECT_EQ(login->cbbuser->count(), 2);
        EXPECT_EQ(login->cbbuser->currentText(), QStringLiteral("admin"));
        EXPECT_TRUE(login->edtpwd->text().isEmpty());
        EXPECT_EQ(login->focusWidget(), login->edtpwd);
        EXPECT_FALSE(login->chbSave->isChecked());
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(LoginTest, RememberedLoginIsFilledInAndEnterLogsIn) {
    addUser(QStringLiteral("Zhang"), QStringLiteral("zpw"));
    remember(QStringLiteral("zhANG"), QStringLiteral("zpw"), QStringLiteral("1"));
    auto login = openLogin();
    EXPECT_EQ(login->cbbuser->currentText(), QStringLiteral("Zhang")); // letter case ignored
    EXPECT_EQ(login->edtpwd->text(), QStringLiteral("zpw"));
    EXPECT_TRUE(login->chbSave->isChecked());

    QWidget* focused = login->focusWidget();
    QTest::keyClick(focused ? focused : login.get(), Qt::Key_Return);
    EXPECT_EQ(login->result(), QDialog::Accepted);
    EXPECT_EQ(mainShown, 1);
    EXPECT_EQ(LoginUserName, QStringLiteral("Zhang"));
    EXPECT_EQ(stored(QStringLiteral("LogName")), QStringLiteral("Zhang"));
    EXPECT_EQ(stored(QStringLiteral("SaveLogInfo")), QStringLiteral("1"));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LoginTest, RememberedUserNoLongerInTheTableLeavesNoSelectionAndNoWayIn) {
    remember(QStringLiteral("gone"), QStringLiteral("tovel"), QStringLiteral("1"));
    auto login = openLogin();
    EXPECT_EQ(login->cbbuser->currentIndex(), -1);

    login->btnLogin->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().text, kEmptyUser);
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("错误"));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Error);
    EXPECT_NE(login->result(), QDialog::Accepted);
    EXPECT_TRUE(LoginUserName.isEmpty());
    EXPECT_EQ(mainShown, 0);
}

TEST_F(LoginTest, WrongPasswordKeepsTheDialogOpenForAnotherTry) {
    auto login = openLogin();
    login->edtpwd->setText(QStringLiteral("Tovel"));
    login->btnLogin->click();
    ASSERT_EQ(dialogs.texts(), QStringList{kWrongPassword});
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("错误"));
    EXPECT_EQ(login->focusWidget(), login->edtpwd);
    EXPECT_NE(login->result(), QDialog::Accepted);
    EXPECT_EQ(LoginUserName, QStringLiteral("admin")); // set at every attempt
    EXPECT_FALSE(QFile::exists(settingsPath));         // nothing remembered yet
    EXPECT_EQ(mainShown, 0);

    login->edtpwd->setText(QStringLiteral("tovel"));
    login->btnLogin->click();
    EXPECT_EQ(login->result(), QDialog::Accepted);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(mainShown, 1);
    EXPECT_EQ(stored(QStringLiteral("SaveLogInfo")), QStringLiteral("0"));
}

// The remembered password lives in the desktop's keyring, exactly as typed; the settings
// file holds the name only. Without a keyring only the name is remembered, and the dialog
// says so. A password an older version left in the file is erased by the next login.
// The role read at the login governs the run's writes; a disabled user stays outside.
TEST_F(LoginTest, TheUsersRoleIsKeptAndADisabledUserCannotLogIn) {
    addUser(QStringLiteral("li"), QStringLiteral("lp"));
    addUser(QStringLiteral("wu"), QStringLiteral("wp"));
    exec(QStringLiteral("insert into UserRole(URYH, URJS, URTY) values ('li', 'viewer', 0), "
                        "('wu', 'storekeeper', 1);"));
    const struct {
        const char* user;
        const char* password;
        std::optional<TRole> role; // none: refused
    } cases[] = {{"li", "lp", TRole::Viewer}, {"wu", "wp", std::nullopt}, {"admin", "tovel", TRole::Admin}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        dm->SetCurrentRole(std::nullopt);
        dialogs.messages.clear();
        auto login = openLogin();
        login->cbbuser->setCurrentText(QString::fromUtf8(c.user));
        login->edtpwd->setText(QString::fromUtf8(c.password));
        login->btnLogin->click();
        EXPECT_EQ(dm->CurrentRole(), c.role);
        if (c.role) {
            EXPECT_EQ(login->result(), QDialog::Accepted);
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            EXPECT_NE(login->result(), QDialog::Accepted);
            EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("该用户已停用，请联系管理员！")});
        }
    }
}

TEST_F(LoginTest, RememberedPasswordGoesToTheKeyringNeverIntoTheFile) {
    TMemoryKeeper keyring;
    keyring.running = true;
    SetPasswordKeeper(&keyring);
    remember(QStringLiteral("admin"), QStringLiteral(" tovel\t "), QStringLiteral("1")); // older
    auto login = openLogin();
    EXPECT_FALSE(login->findChild<QLabel*>(QStringLiteral("LbKeyring"))->isVisibleTo(login.get()));
    EXPECT_EQ(login->edtpwd->text(), QStringLiteral(" tovel\t ")); // read once more from the file
    login->btnLogin->click();
    ASSERT_EQ(login->result(), QDialog::Accepted);
    EXPECT_EQ(stored(QStringLiteral("LogName")), QStringLiteral("admin"));
    EXPECT_EQ(stored(QStringLiteral("LogPwd")), QString());
    EXPECT_EQ(stored(QStringLiteral("SaveLogInfo")), QStringLiteral("1"));
    EXPECT_EQ(keyring.entries,
              (QMap<QString, QString>{{QStringLiteral("file/admin"), QStringLiteral(" tovel\t ")}}));
    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("tovel"));

    // The next start fills in the blanks too, from the keyring, and the login succeeds.
    auto again = openLogin();
    EXPECT_EQ(again->edtpwd->text(), QStringLiteral(" tovel\t "));
    EXPECT_TRUE(again->chbSave->isChecked());
    again->chbSave->setChecked(false);
    again->btnLogin->click();
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_TRUE(keyring.entries.isEmpty()); // forgotten with the box clear
    EXPECT_TRUE(dialogs.messages.empty());

    // No keyring: the name is remembered, the password nowhere, and the dialog says so.
    keyring.running = false;
    auto noKeyring = openLogin();
    EXPECT_TRUE(noKeyring->findChild<QLabel*>(QStringLiteral("LbKeyring"))->isVisibleTo(noKeyring.get()));
    noKeyring->chbSave->setChecked(true);
    noKeyring->edtpwd->setText(QStringLiteral("tovel"));
    noKeyring->btnLogin->click();
    ASSERT_EQ(noKeyring->result(), QDialog::Accepted);
    EXPECT_EQ(stored(QStringLiteral("LogName")), QStringLiteral("admin"));
    EXPECT_EQ(stored(QStringLiteral("LogPwd")), QString());
    auto third = openLogin();
    EXPECT_EQ(third->cbbuser->currentText(), QStringLiteral("admin"));
    EXPECT_TRUE(third->edtpwd->text().isEmpty());
    EXPECT_EQ(third->focusWidget(), third->edtpwd);
}

TEST_F(LoginTest, TypedPasswordIsTrimmed) {
    auto login = openLogin();
    login->edtpwd->setText(QStringLiteral(" tovel\t "));
    login->btnLogin->click();
    EXPECT_EQ(login->result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.messages.empty());
}

// The delivered scrambled password can be read back by anyone who reads the row: the first
// login replaces it by a hash, and the password still works, trimmed or not.
TEST_F(LoginTest, AScrambledPasswordBecomesAHashAtItsUsersLogin) {
    addUser(QStringLiteral("li"), QStringLiteral(" pw "));
    for (const auto& [user, typed] : {std::pair{QStringLiteral("li"), QStringLiteral(" pw ")},
                                      std::pair{QStringLiteral("admin"), QStringLiteral("tovel ")}}) {
        SCOPED_TRACE(user.toStdString());
        auto login = openLogin();
        login->cbbuser->setCurrentText(user);
        login->edtpwd->setText(typed);
        login->btnLogin->click();
        ASSERT_EQ(login->result(), QDialog::Accepted);
        const QString row = storedPassword(user);
        EXPECT_TRUE(PasswordHash::IsHash(row)) << row.toStdString();
        EXPECT_FALSE(PasswordHash::NeedsUpgrade(row));
        EXPECT_THROW(UnscrambleText(row, kPasswordKey), TAppError);
        // The hashed row lets its user in again, and nobody with a wrong password.
        auto again = openLogin();
        again->cbbuser->setCurrentText(user);
        again->edtpwd->setText(QStringLiteral("wrong"));
        again->btnLogin->click();
        EXPECT_EQ(dialogs.texts(), QStringList{kWrongPassword});
        dialogs.clear();
        again->edtpwd->setText(typed);
        again->btnLogin->click();
        EXPECT_EQ(again->result(), QDialog::Accepted);
        EXPECT_EQ(storedPassword(user), row); // a hash is not written again
    }
}

// "(初始密码：tovel)" is shown only while the chosen user's password is still the delivered one.
TEST_F(LoginTest, TheInitialPasswordHintOnlyWhileItIsTheStoredOne) {
    addUser(QStringLiteral("zhang"), QStringLiteral("x"));
    addUser(QStringLiteral("wang"), QStringLiteral("tovel"));
    const auto hintShown = [](TFrmLogin& login) {
        return login.findChild<QLabel*>(QStringLiteral("LbHint"))->isVisibleTo(&login);
    };
    auto login = openLogin();
    EXPECT_TRUE(hintShown(*login)); // admin, scrambled tovel
    login->cbbuser->setCurrentText(QStringLiteral("zhang"));
    EXPECT_FALSE(hintShown(*login));
    login->cbbuser->setCurrentText(QStringLiteral("wang"));
    EXPECT_TRUE(hintShown(*login));

    // The admin's password changed (a hash now): no hint for admin, on any later start.
    exec(QStringLiteral("update Login set LGDLMM=%1 where LGDLYH='admin';")
             .arg(QuotedStr(PasswordHash::Make(QStringLiteral("new")))));
    auto later = openLogin();
    EXPECT_EQ(later->cbbuser->currentText(), QStringLiteral("admin"));
    EXPECT_FALSE(hintShown(*later));
    // A hashed delivered password still shows it.
    exec(QStringLiteral("update Login set LGDLMM=%1 where LGDLYH='admin';")
             .arg(QuotedStr(PasswordHash::Make(QStringLiteral("tovel")))));
    later->cbbuser->setCurrentText(QStringLiteral("wang"));
    later->cbbuser->setCurrentText(QStringLiteral("admin"));
    EXPECT_TRUE(hintShown(*later));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LoginTest, LoginWithTheBoxClearErasesTheRememberedLogin) {
    remember(QStringLiteral("admin"), QStringLiteral("tovel"), QStringLiteral("1"));
    auto login = openLogin();
    ASSERT_TRUE(login->chbSave->isChecked());
    login->chbSave->setChecked(false);
    login->btnLogin->click();
    ASSERT_EQ(login->result(), QDialog::Accepted);
    EXPECT_EQ(stored(QStringLiteral("LogName")), QString());
    EXPECT_EQ(stored(QStringLiteral("LogPwd")), QString());
    EXPECT_EQ(stored(QStringLiteral("SaveLogInfo")), QStringLiteral("0"));

    auto again = openLogin();
    EXPECT_TRUE(again->edtpwd->text().isEmpty());
    EXPECT_FALSE(again->chbSave->isChecked());
}

TEST_F(LoginTest, UserNamesAreQuotedIntoTheCondition) {
    // A quote in a name must neither break the statement nor reach another user's row.
    addUser(QStringLiteral("o'neil"), QStringLiteral("pw1"));
    addUser(QStringLiteral("张三"), QStringLiteral("密码"));
    for (const auto& [user, password] :
         {std::pair{QStringLiteral("o'neil"), QStringLiteral("pw1")},
          std::pair{QStringLiteral("张三"), QStringLiteral("密码")}}) {
        SCOPED_TRACE(user.toStdString());
        auto login = openLogin();
        login->cbbuser->setCurrentText(user);
        ASSERT_EQ(login->cbbuser->currentText(), user);
        login->edtpwd->setText(QStringLiteral("tovel"));
        login->btnLogin->click();
        EXPECT_EQ(dialogs.texts(), QStringList{kWrongPassword});
        dialogs.clear();
        login->edtpwd->setText(password);
        login->btnLogin->click();
        EXPECT_EQ(login->result(), QDialog::Accepted);
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(LoginTest, PasswordStoredWithSurroundingBlanksIsReachedByTypingItExactly) {
    addUser(QStringLiteral("li"), QStringLiteral(" pw "));
    auto login = openLogin();
    login->cbbuser->setCurrentText(QStringLiteral("li"));
    login->edtpwd->setText(QStringLiteral("pw"));
    login->btnLogin->click();
    EXPECT_EQ(dialogs.texts(), QStringList{kWrongPassword});
    login->edtpwd->setText(QStringLiteral(" pw "));
    login->btnLogin->click();
    EXPECT_EQ(login->result(), QDialog::Accepted);
}

TEST_F(LoginTest, UnreadableStoredPasswordIsReportedAndTheDialogStaysOpen) {
    exec(QStringLiteral("update Login set LGDLMM='' where LGDLYH='admin';"));
    auto login = openLogin();
    login->edtpwd->setText(QStringLiteral("tovel"));
    login->btnLogin->click(); // the conversion error reaches the general error report
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("错误"));
    EXPECT_NE(dialogs.last().text, kWrongPassword);
    EXPECT_NE(login->result(), QDialog::Accepted);
    EXPECT_EQ(mainShown, 0);
}

TEST_F(LoginTest, UnreadableUserListEndsTheRun) {
    exec(QStringLiteral("drop table Login;"));
    auto login = openLogin();
    EXPECT_EQ(dialogs.texts(),
              QStringList{QStringLiteral(
                  "载入登录信息错误，系统无法登录！请重新运行软件或联系开发人员！")});
    EXPECT_TRUE(login->terminateRequested());
    QCoreApplication::processEvents();
    EXPECT_EQ(login->result(), QDialog::Rejected);
    EXPECT_FALSE(login->isVisible());
}

TEST_F(LoginTest, ExitButtonCancels) {
    auto login = openLogin();
    login->btnclose->click();
    EXPECT_EQ(login->result(), QDialog::Rejected);
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(mainShown, 0);
}

TEST_F(LoginTest, LayoutAndCaptions) {
    auto login = openLogin();
    EXPECT_EQ(login->windowTitle(), QStringLiteral("系统登录"));
    EXPECT_EQ(login->size(), QSize(300, 170));
    EXPECT_FALSE(login->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(login->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(login->edtpwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login->edtpwd->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), '*');
    EXPECT_TRUE(login->btnLogin->isDefault());
    EXPECT_EQ(login->btnLogin->text(), QStringLiteral("登录"));
    EXPECT_EQ(login->btnclose->text(), QStringLiteral("退出"));
    EXPECT_EQ(login->chbSave->text(), QStringLiteral("保存登录信息"));
    EXPECT_FALSE(login->cbbuser->isEditable());
    for (const auto& [caption, input] :
         {std::pair<QString, QWidget*>{QStringLiteral("登录用户："), login->cbbuser},
          std::pair<QString, QWidget*>{QStringLiteral("登录密码："), login->edtpwd}}) {
        QLabel* label = nullptr;
        for (QLabel* l : login->findChildren<QLabel*>())
            if (l->text() == caption)
                label = l;
        ASSERT_NE(label, nullptr) << caption.toStdString();
        EXPECT_EQ(label->buddy(), input);
    }
}

// A folder nobody may write into, root included: root passes over permission bits, not over
// the immutable attribute. Undone when it goes, or the temporary folder could not be removed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : m_path(path) {
        if (geteuid() != 0) {
            m_done = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
            return;
        }
        m_fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (m_fd >= 0 && ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_done = ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ReadOnlyFolder() {
        if (m_fd >= 0) {
            int flags = 0;
            if (ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
            }
            close(m_fd);
        } else if (m_done) {
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    bool done() const { return m_done; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_done = false;
};

TEST_F(LoginTest, UnwritableSettingsStoreWarnsOnceAndTheLoginGoesOn) {
    const QString logFolder = dir.filePath(QStringLiteral("Log"));
    TLogFile log(logFolder, QStringLiteral("Tallyvane"));
    LogFile = &log;
    const QString folder = QFileInfo(settingsPath).absolutePath();
    enum Fault { FileInFolderPlace, FolderInFilePlace, ReadOnly };
    int attempts = 0;
    for (const Fault fault : {FileInFolderPlace, FolderInFilePlace, ReadOnly}) {
        for (const bool save : {true, false}) {
            SCOPED_TRACE(testing::Message() << "fault " << fault << " save " << save);
            QDir(QFileInfo(folder).absolutePath()).removeRecursively();
            std::unique_ptr<ReadOnlyFolder> readOnly;
            switch (fault) {
            case FileInFolderPlace: {
                QDir().mkpath(QFileInfo(folder).absolutePath());
                QFile blocker(folder);
                ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                break;
            }
            case FolderInFilePlace:
                ASSERT_TRUE(QDir().mkpath(settingsPath));
                break;
            case ReadOnly:
                ASSERT_TRUE(QDir().mkpath(folder));
                readOnly = std::make_unique<ReadOnlyFolder>(folder);
                if (!readOnly->done()) {
                    std::cout << "[   NOTE   ] no way to make a folder read-only here\n";
                    continue;
                }
                break;
            }
            ++attempts;
            dialogs.clear();
            mainShown = 0;
            auto login = openLogin();
            login->chbSave->setChecked(save);
            login->edtpwd->setText(QStringLiteral("tovel"));
            login->btnLogin->click();

            EXPECT_EQ(login->result(), QDialog::Accepted);
            EXPECT_EQ(mainShown, 1);
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("保存登录信息失败：")))
                << dialogs.last().text.toStdString();
            EXPECT_GT(dialogs.last().text.size(), QStringLiteral("保存登录信息失败：").size());
            EXPECT_EQ(dialogs.last().caption, QStringLiteral("提示"));
            EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);
            EXPECT_EQ(dialogs.last().buttons, MsgButtons::Ok);
        }
    }
    LogFile = nullptr;
    // Each failure is in the run log at level 3 (no marker) with the message shown.
    QFile file(log.fileNameFor(QDate::currentDate()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        gbk::decode(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), attempts);
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(
            QStringLiteral("   @@ Tallyvane @ TFrmLogin.btnLoginClick $ 保存登录信息失败：")))
            << line.toStdString();
}

// ---- the settings store -----------------------------------------------------------------

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("a/b/Quillmere.ini")); }
};

TEST_F(SettingsStoreTest, MissingValuesReadAsEmptyText) {
    TSettingsStore store(path());
    EXPECT_EQ(store.readString(QStringLiteral("LogName")), QString());
    store.writeStrings({{QStringLiteral("LogName"), QStringLiteral("admin")}});
    EXPECT_EQ(store.readString(QStringLiteral("LogPwd")), QString());
    EXPECT_EQ(store.readString(QStringLiteral("LogName")), QStringLiteral("admin"));
}

TEST_F(SettingsStoreTest, ValuesComeBackExactly) {
    // Texts the INI syntax would otherwise read as lists, variants, comments or trimmed.
    const QStringList values = {QStringLiteral(" lead and trail "), QStringLiteral("a,b"),
                                QStringLiteral("@Variant(x)"),      QStringLiteral("x;y#z"),
                                QStringLiteral("q\"u'o"),           QStringLiteral("back\\slash"),
                                QStringLiteral("中文密码"),         QStringLiteral("=eq=\t"),
                                QStringLiteral("line\nbreak")};
    TSettingsStore store(path());
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        store.writeStrings({{QStringLiteral("LogPwd"), value}});
        EXPECT_EQ(TSettingsStore(path()).readString(QStringLiteral("LogPwd")), value);
    }
}

TEST_F(SettingsStoreTest, FileIsReadableByItsOwnerOnly) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        QFile old(path());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[General]\nLogName=x\n");
    }
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
    TSettingsStore store(path());
    store.writeStrings({{QStringLiteral("LogPwd"), QStringLiteral("secret")}});
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(QFile::permissions(path()) & others);
    EXPECT_EQ(store.readString(QStringLiteral("LogName")), QStringLiteral("x"));

    const QString fresh = dir.filePath(QStringLiteral("new/Quillmere.ini"));
    TSettingsStore(fresh).writeStrings({{QStringLiteral("LogPwd"), QStringLiteral("secret")}});
    EXPECT_FALSE(QFile::permissions(fresh) & others);
}

TEST_F(SettingsStoreTest, AFullDiskIsAnErrorAndKeepsTheEarlierFile) {
    TSettingsStore store(path());
    store.writeStrings({{QStringLiteral("LogName"), QStringLiteral("admin")},
                        {QStringLiteral("LogPwd"), QStringLiteral("tovel")}});
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();
    // Room for the store's lock file and the earlier store, not for the new one.
    const QString longer = QStringLiteral("长").repeated(500);
    const QByteArray report = RunWithFileSizeLimit(rlim_t(512), [&] {
        try {
            store.writeStrings({{QStringLiteral("LogPwd"), longer}});
            return QByteArray("written");
        } catch (const TAppError& e) {
            return e.text().toUtf8();
        }
    });
    EXPECT_TRUE(report.startsWith(("无法写入 " + path()).toUtf8())) << report.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier);
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Quillmere.ini"}));
    EXPECT_EQ(TSettingsStore(path()).readString(QStringLiteral("LogPwd")), QStringLiteral("tovel"));
}

TEST_F(SettingsStoreTest, UnwritableStoreIsAnErrorNotASilentLoss) {
    // A file where the folder should be.
    QFile blocker(dir.filePath(QStringLiteral("a")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TSettingsStore store(path());
    EXPECT_THROW(store.writeStrings({{QStringLiteral("LogPwd"), QStringLiteral("x")}}), TAppError);
}

} // namespace
