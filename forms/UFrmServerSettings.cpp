/*
 * Shows one line for a PostgreSQL connection string, read from the settings store under
 * kServerSetting, and writes it back on 确定. An empty string is stored without any checks. A
 * non-empty one must be understood by CheckConnInfo, carry no password, and have any protection it
 * switches off confirmed by the user. A failed write is shown and the dialog stays open; only a
 * stored value accepts it. 取消 rejects without writing.
 */
#include "UFrmServerSettings.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "SettingsStore.h"
#include "SqlQuery.h"
#include "UPublic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmServerSettings::TFrmServerSettings(TSettingsStore& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setObjectName(QStringLiteral("FrmServerSettings"));
    setWindowTitle(QStringLiteral("连接设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("宋体"), 9));

    auto* lbConn = new QLabel(QStringLiteral("数据库服务器（PostgreSQL 连接串）："), this);
    edtConn = new QLineEdit(this);
    edtConn->setObjectName(QStringLiteral("edtConn"));
    edtConn->setPlaceholderText(QStringLiteral("host=服务器 port=5432 dbname=tallyvane user=用户名"));
    edtConn->setText(m_settings.readString(kServerSetting));
    lbConn->setBuddy(edtConn);

    auto* lbNote = new QLabel(
        QStringLiteral("留空表示使用本机的数据库文件（单机版）。密码在登录时输入，不保存在连接串中。\n"
                       "加密连接：sslmode=verify-full sslrootcert=服务器的CA证书文件\n"
                       "备用服务器：host=主,备 target_session_attrs=read-write\n"
                       "设置在下次启动程序时生效。"),
        this);
    lbNote->setObjectName(QStringLiteral("LbNote"));

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // 确定 is the default button, so Enter in the line edit saves; 取消 is not auto-default, so having
    // focus does not make it take Enter.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addSpacing(16);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(lbConn);
    layout->addWidget(edtConn);
    layout->addWidget(lbNote);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Wide enough for a whole host, port, database and user without scrolling.
    setFixedSize(520, 190);

    connect(btnOK, &QPushButton::clicked, this, GUARDED(this, btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmServerSettings::btnOKClick() {
    // Trimmed before the checks and stored trimmed: spaces alone count as empty, and surrounding
    // spaces never reach the store.
    const QString connInfo = edtConn->text().trimmed();
    if (!connInfo.isEmpty()) {
        const TConnInfoCheck check = CheckConnInfo(connInfo);
        if (!check.error.isEmpty()) {
            // A non-empty check.error means the string could not be parsed; its text is appended
            // to the message.
            ShowError(this, QStringLiteral("连接串无法识别：") + check.error);
            edtConn->setFocus();
            return;
        }
        // The settings store is a plain file: a password there could be read by anyone who
        // copies it.
        if (check.hasPassword) {
            ShowError(this, QStringLiteral("连接串中不能包含密码，请去掉其中的密码后再保存；"
                                           "密码请写在 ~/.pgpass 中。"));
            edtConn->setFocus();
            return;
        }
        // Stored only when the user knowingly switches a protection off.
        if (!check.weakened.isEmpty() &&
            Dialogs().messageBox(this,
                                 QStringLiteral("这个连接串关闭了程序的保护：\n") +
                                     check.weakened.join(QLatin1Char('\n')) +
                                     QStringLiteral("\n仍然保存吗？"),
                                 QStringLiteral("提示"), MsgIcon::Warning,
                                 MsgButtons::YesNo) != MsgResult::Yes) {
            // Any answer but Yes, including closing the box, keeps the dialog open with focus on
            // the string.
            edtConn->setFocus();
            return;
        }
    }
    try {
        // The value goes in as a one-entry list of name and text; a failed write arrives as
        // TAppError and leaves the dialog open.
        m_settings.writeStrings({{kServerSetting, connInfo}});
    } catch (const TAppError& e) {
        ShowError(this, QStringLiteral("保存连接设置失败：") + e.text());
        return;
    }
    accept();
}
