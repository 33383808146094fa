#pragma once
// The login dialog: a user from table Login and that user's password let the run go on; the
// last login can be remembered in the per-user settings store.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSettingsStore;

class TFrmLogin : public QDialog {
    Q_OBJECT
public:
    // showMainWindow runs at the moment a login is accepted.
    TFrmLogin(TSettingsStore& settings, std::function<void()> showMainWindow,
              QWidget* parent = nullptr);

    QComboBox* cbbuser;
    QLineEdit* edtpwd;
    QCheckBox* chbSave;
    QPushButton* btnLogin;
    QPushButton* btnclose;
    QPushButton* btnServer; // 连接设置…: the server of the next start

    void FormShow();
    void btnLoginClick();
    void btncloseClick();
    void btnServerClick();

    // The user list could not be read: the run must end, the dialog ends as cancelled.
    bool terminateRequested() const { return m_terminateRequested; }
    // The server authenticates: the user is a server role typed here, the password goes to
    // the server, table Login is not used.
    bool serverLogin() const { return m_serverLogin; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rememberLogin(const QString& userName);
    void showServerLogin(const QString& logName, bool remembered);
    // "(初始密码：tovel)" only while the chosen user's stored password is still the delivered one.
    void refreshHint();
    // The remembered password's name in the keyring.
    QString keyringKey(const QString& userName) const;

    QLabel* m_hint = nullptr;
    QLabel* m_keyringNote = nullptr;
    bool m_serverLogin = false;

    TSettingsStore& m_settings;
    std::function<void()> m_showMainWindow;
    bool m_shown = false;
    bool m_terminateRequested = false;
};
