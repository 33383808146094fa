#pragma once
// The login dialog: a user from table Login and that user's password let the run go on; the
// last login can be remembered in the per-user settings store.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rememberLogin(const QString& userName);

    TSettingsStore& m_settings;
    std::function<void()> m_showMainWindow;
    bool m_shown = false;
    bool m_terminateRequested = false;
};
