#include "ULogin.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "PasswordEdit.h"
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
}

void TFrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        Guarded(this, [this] { FormShow(); });
    }
}

void TFrmLogin::FormShow() {
    if (!DbConnected || !DMProject) {
        ShowError(this, QStringLiteral("数据库连接失败！请重新运行程序或联系开发人员！"));
        return;
    }
    QStringList users;
    if (!DMProject->UseListToComBobox(users, QStringLiteral("Login"), QStringLiteral("LGDLYH"),
                                      QString(), QStringLiteral("LGXH"), QStringLiteral("*"))) {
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

    const QString logName = m_settings.readString(QStringLiteral("LogName"));
    const QString logPwd = m_settings.readString(QStringLiteral("LogPwd"));
    const QString saveLogInfo = m_settings.readString(QStringLiteral("SaveLogInfo"));
    if (saveLogInfo == QLatin1String("1")) {
        // Letter case is ignored when the remembered user is looked up; no match, no selection.
        cbbuser->setCurrentIndex(cbbuser->findText(logName, Qt::MatchFixedString));
        edtpwd->setText(logPwd);
        chbSave->setChecked(true);
    } else {
        edtpwd->setFocus();
        chbSave->setChecked(false);
    }
}

void TFrmLogin::btnLoginClick() {
    const QString userName = cbbuser->currentIndex() >= 0 ? cbbuser->currentText() : QString();
    if (userName.isEmpty()) {
        ShowError(this,
                  QStringLiteral("载入登录用户错误，系统无法登录！请重新运行软件或联系开发人员！"));
        return;
    }
    const QString stored = DMProject->ReadFieldValue(
        QStringLiteral("Login"), QStringLiteral("LGDLMM"),
        QStringLiteral(" where LGDLYH=") + QuotedStr(userName) + QStringLiteral(" "));
    LoginUserName = userName;
    // A stored text that is no scrambled text raises here and reaches the general report.
    const QString password = UnscrambleText(stored, kPasswordKey);
    // The typed text counts without its surrounding blanks. A password stored with such
    // blanks (the change-password dialog keeps them) is still reached by typing it exactly,
    // or its user could never log in again.
    const QString typed = edtpwd->text();
    if (password != TrimText(typed) && password != typed) {
        ShowError(this, QStringLiteral("登录密码不正确，请重新输入！"));
        edtpwd->setFocus();
        return;
    }
    rememberLogin(userName);
    // The main window appears as the dialog goes, so the run never has no window at all.
    if (m_showMainWindow)
        m_showMainWindow();
    accept();
}

void TFrmLogin::rememberLogin(const QString& userName) {
    // Remembering is a convenience: a store that cannot be written must not keep anyone out.
    try {
        if (chbSave->isChecked())
            m_settings.writeStrings({{QStringLiteral("LogName"), userName},
                                     {QStringLiteral("LogPwd"), edtpwd->text()},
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
