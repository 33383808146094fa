#include "ULogin.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "PasswordEdit.h"
#include "PasswordHash.h"
#include "PasswordKeeper.h"
#include "SettingsStore.h"
#include "UDM.h"
#include "UFrmServerSettings.h"
#include "UPublic.h"
#include "uProgLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TFrmLogin::TFrmLogin(TSettingsStore& settings, std::function<void()> showMainWindow,
                     QWidget* parent)
    : QDialog(parent), m_settings(settings), m_showMainWindow(std::move(showMainWindow)) {
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral("系统登录"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("宋体"), 9));

    auto* lbUser = new QLabel(QStringLiteral("登录用户："), this);
    cbbuser = new QComboBox(this);
    cbbuser->setObjectName(QStringLiteral("cbbuser"));
    cbbuser->setEditable(false);
    lbUser->setBuddy(cbbuser);

    auto* lbPwd = new QLabel(QStringLiteral("登录密码："), this);
    edtpwd = new QLineEdit(this);
    edtpwd->setObjectName(QStringLiteral("edtpwd"));
    SetStarPasswordMask(edtpwd);
    lbPwd->setBuddy(edtpwd);

    auto* lbHint = new QLabel(QStringLiteral("(初始密码：tovel)"), this);
    lbHint->setObjectName(QStringLiteral("LbHint"));
    QPalette red = lbHint->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbHint->setPalette(red);
    m_hint = lbHint;
    // Kept in its row when hidden, so the dialog does not jump while users are chosen.
    QSizePolicy keepRow = lbHint->sizePolicy();
    keepRow.setRetainSizeWhenHidden(true);
    lbHint->setSizePolicy(keepRow);
    m_keyringNote = new QLabel(QStringLiteral("无系统密钥环：只保存用户名，不保存密码"), this);
    m_keyringNote->setObjectName(QStringLiteral("LbKeyring"));
    m_keyringNote->setVisible(false);

    chbSave = new QCheckBox(QStringLiteral("保存登录信息"), this);
    chbSave->setObjectName(QStringLiteral("chbSave"));
    chbSave->setChecked(false);

    btnLogin = new QPushButton(QStringLiteral("登录"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setDefault(true);
    btnclose = new QPushButton(QStringLiteral("退出"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    btnclose->setAutoDefault(false);
    btnServer = new QPushButton(QStringLiteral("连接设置…"), this);
    btnServer->setObjectName(QStringLiteral("btnServer"));
    btnServer->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->addWidget(lbUser, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(cbbuser, 0, 1);
    grid->addWidget(lbPwd, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(edtpwd, 1, 1);
    grid->addWidget(lbHint, 2, 1);
    grid->addWidget(chbSave, 3, 1);
    grid->addWidget(btnServer, 3, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_keyringNote, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnLogin);
    buttons->addSpacing(16);
    buttons->addWidget(btnclose);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 32, 12);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    setTabOrder(cbbuser, edtpwd);
    setTabOrder(edtpwd, chbSave);
    setTabOrder(chbSave, btnLogin);
    setTabOrder(btnLogin, btnclose);
    setTabOrder(btnclose, btnServer);
    setFixedSize(300, 170);

    connect(btnLogin, &QPushButton::clicked, this, GUARDED(this, btnLoginClick));
    connect(btnclose, &QPushButton::clicked, this, GUARDED(this, btncloseClick));
    connect(btnServer, &QPushButton::clicked, this, GUARDED(this, btnServerClick));
    connect(cbbuser, &QComboBox::currentIndexChanged, this, [this] { refreshHint(); });
}

void TFrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        Guarded(this, [this] { FormShow(); });
    }
}

void TFrmLogin::FormShow() {
    const QString logName = m_settings.readString(QStringLiteral("LogName"));
    const bool remembered = m_settings.readString(QStringLiteral("SaveLogInfo")) == QLatin1String("1");
    m_keyringNote->setVisible(!PasswordKeeper().available());
    if (DMProject && DMProject->AwaitsServerLogin())
        return showServerLogin(logName, remembered);
    if (!DbConnected || !DMProject) {
        m_hint->setVisible(false);
        ShowError(this, QStringLiteral("数据库连接失败！请重新运行程序或联系开发人员！"));
        return;
    }
    QStringList users;
    if (!DMProject->Read_LoginUsers(users)) {
        ShowError(this,
                  QStringLiteral("载入登录信息错误，系统无法登录！请重新运行软件或联系开发人员！"));
        m_terminateRequested = true;
        // Queued: the dialog may still be on its way into its modal run.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    cbbuser->clear();
    cbbuser->addItems(users);
    cbbuser->setCurrentIndex(users.isEmpty() ? -1 : 0);

    if (remembered) {
        // Letter case is ignored when the remembered user is looked up; no match, no selection.
        cbbuser->setCurrentIndex(cbbuser->findText(logName, Qt::MatchFixedString));
        // The keyring's, else one an older version left in the store (gone at this login).
        const QString userName = cbbuser->currentIndex() >= 0 ? cbbuser->currentText() : logName;
        edtpwd->setText(PasswordKeeper().read(keyringKey(userName))
                            .value_or(m_settings.readString(QStringLiteral("LogPwd"))));
        chbSave->setChecked(true);
        if (edtpwd->text().isEmpty())
            edtpwd->setFocus();
    } else {
        edtpwd->setFocus();
        chbSave->setChecked(false);
    }
    refreshHint();
}

void TFrmLogin::showServerLogin(const QString& logName, bool remembered) {
    m_serverLogin = true;
    m_hint->setVisible(false); // a server role has no delivered password
    // The role is typed: the remembered one, else the connection string's, else libpq's
    // default (the system user), which the server checks.
    QString role = remembered ? logName : QString();
    if (role.isEmpty())
        role = CheckConnInfo(DMProject->PendingServer()).user;
    if (role.isEmpty())
        role = qEnvironmentVariable("PGUSER", qEnvironmentVariable("USER"));
    cbbuser->clear();
    cbbuser->setEditable(true);
    cbbuser->addItem(role);
    cbbuser->setCurrentIndex(0);
    chbSave->setChecked(remembered);
    if (remembered)
        edtpwd->setText(PasswordKeeper().read(keyringKey(role)).value_or(QString()));
    edtpwd->setFocus();
}

void TFrmLogin::refreshHint() {
    if (m_serverLogin || !DMProject || !DbConnected || cbbuser->currentIndex() < 0) {
        m_hint->setVisible(false);
        return;
    }
    bool delivered = false;
    if (const auto stored = DMProject->Read_LoginPassword(cbbuser->currentText())) {
        try {
            delivered = PasswordHash::Matching(*stored, {QStringLiteral("tovel")}).has_value();
        } catch (const TAppError&) {
            // An unreadable stored password is the login's to report, not the hint's.
        }
    }
    m_hint->setVisible(delivered);
}

QString TFrmLogin::keyringKey(const QString& userName) const {
    return (m_serverLogin ? QStringLiteral("server/") : QStringLiteral("file/")) + userName;
}

void TFrmLogin::btnLoginClick() {
    const QString userName = m_serverLogin ? cbbuser->currentText().trimmed()
                             : cbbuser->currentIndex() >= 0 ? cbbuser->currentText()
                                                            : QString();
    if (userName.isEmpty()) {
        ShowError(this,
                  QStringLiteral("载入登录用户错误，系统无法登录！请重新运行软件或联系开发人员！"));
        return;
    }
    if (m_serverLogin) {
        LoginUserName = userName;
        // The server checks the password; the program never sees whether it was right.
        const QString refused = DMProject->LoginToServer(userName, edtpwd->text());
        if (!refused.isEmpty()) {
            ShowError(this, refused);
            edtpwd->setFocus();
            return;
        }
    } else {
        // A failed read has been shown; its empty text matches no password.
        const QString stored = DMProject->Read_LoginPassword(userName, true).value_or(QString());
        LoginUserName = userName;
        // The typed text counts without its surrounding blanks. A password stored with such
        // blanks (the change-password dialog keeps them) is still reached by typing it exactly,
        // or its user could never log in again. A stored text that is neither a hash nor a
        // scrambled text raises here and reaches the general report.
        const QString typed = edtpwd->text();
        const auto password = PasswordHash::Matching(stored, {TrimText(typed), typed});
        if (!password) {
            ShowError(this, QStringLiteral("登录密码不正确，请重新输入！"));
            edtpwd->setFocus();
            return;
        }
        // The role governs every write of the run; without it nobody gets in, rather than
        // in with rights they may not have.
        const auto user = DMProject->Read_User(userName);
        if (!user) {
            ShowError(this, QStringLiteral("载入登录用户错误，系统无法登录！请重新运行软件或联系开发人员！"));
            return;
        }
        if (!user->enabled) {
            ShowError(this, QStringLiteral("该用户已停用，请联系管理员！"));
            return;
        }
        DMProject->Set_CurrentUser(userName, user->role);
        // A scrambled password can be read back by anyone who reads the row: it becomes a
        // hash now that the program knows it.
        if (PasswordHash::NeedsUpgrade(stored))
            DMProject->Upgrade_LoginPassword(userName, stored, PasswordHash::Make(*password));
    }
    rememberLogin(userName);
    // The main window appears as the dialog goes, so the run never has no window at all.
    if (m_showMainWindow)
        m_showMainWindow();
    accept();
}

void TFrmLogin::rememberLogin(const QString& userName) {
    // The password goes to the desktop's keyring, never into the store (a file others may
    // copy); without a keyring only the name is remembered.
    TPasswordKeeper& keeper = PasswordKeeper();
    const QString previous = m_settings.readString(QStringLiteral("LogName"));
    if (!previous.isEmpty() && previous != userName)
        keeper.remove(keyringKey(previous));
    if (chbSave->isChecked()) {
        QString reason;
        if (keeper.available() && !keeper.write(keyringKey(userName), edtpwd->text(), reason) &&
            LogFile)
            LogFile->AddLog(3, QStringLiteral("TFrmLogin.btnLoginClick"),
                            QStringLiteral("密码没有保存到系统密钥环：") + reason);
    } else {
        keeper.remove(keyringKey(userName));
    }
    // Remembering is a convenience: a store that cannot be written must not keep anyone out.
    try {
        // LogPwd stays empty: one an older version wrote is erased here.
        if (chbSave->isChecked())
            m_settings.writeStrings({{QStringLiteral("LogName"), userName},
                                     {QStringLiteral("LogPwd"), QString()},
                                     {QStringLiteral("SaveLogInfo"), QStringLiteral("1")}});
        else
            m_settings.writeStrings({{QStringLiteral("LogName"), QString()},
                                     {QStringLiteral("LogPwd"), QString()},
                                     {QStringLiteral("SaveLogInfo"), QStringLiteral("0")}});
    } catch (const TAppError& e) {
        const QString text = QStringLiteral("保存登录信息失败：") + e.text();
        if (LogFile)
            LogFile->AddLog(3, QStringLiteral("TFrmLogin.btnLoginClick"), text);
        Dialogs().messageBox(this, text, QStringLiteral("提示"), MsgIcon::Warning, MsgButtons::Ok);
    }
}

void TFrmLogin::btnServerClick() {
    TFrmServerSettings dialog(m_settings, this);
    Dialogs().runModal(&dialog);
}

void TFrmLogin::btncloseClick() {
    reject();
}
