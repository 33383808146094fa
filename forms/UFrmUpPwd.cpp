#include "UFrmUpPwd.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "KeyboardFlow.h"
#include "PasswordEdit.h"
#include "PasswordHash.h"
#include "UDM.h"
#include "UPublic.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLabel* requiredMarker(QWidget* parent) {
    auto* marker = new QLabel(QStringLiteral("(*)"), parent);
    QPalette red = marker->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    marker->setPalette(red);
    return marker;
}

} // namespace

TFrmUpPwd::TFrmUpPwd(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmUpPwd"));
    setWindowTitle(QStringLiteral("修改密码"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("宋体"), 9));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    const auto addRow = [&](int row, const QString& caption, const QString& name) {
        auto* label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        SetStarPasswordMask(edit);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(requiredMarker(this), row, 2);
        return edit;
    };
    edtpwd = addRow(0, QStringLiteral("原密码："), QStringLiteral("edtpwd"));
    edtNPwd = addRow(1, QStringLiteral("新密码："), QStringLiteral("edtNPwd"));
    edtENPwd = addRow(2, QStringLiteral("确认新密码："), QStringLiteral("edtENPwd"));
    grid->setColumnStretch(1, 1);

    btnupdate = new QPushButton(QStringLiteral("更新"), this);
    btnupdate->setObjectName(QStringLiteral("btnupdate"));
    btnclose = new QPushButton(QStringLiteral("关闭"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    // No default button: Enter in a field must not store a half-typed password.
    btnupdate->setAutoDefault(false);
    btnclose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnupdate);
    buttons->addSpacing(16);
    buttons->addWidget(btnclose);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    setTabOrder(edtpwd, edtNPwd);
    setTabOrder(edtNPwd, edtENPwd);
    setTabOrder(edtENPwd, btnupdate);
    setTabOrder(btnupdate, btnclose);
    setFixedSize(300, 175);

    // Enter walks the three fields and, in the last, updates (its checks run).
    InstallEnterFlow(this, {edtpwd, edtNPwd, edtENPwd}, [this] { btnupdate->click(); });
    connect(btnupdate, &QPushButton::clicked, this, GUARDED(this, btnupdateClick));
    connect(btnclose, &QPushButton::clicked, this, GUARDED(this, btncloseClick));
}

void TFrmUpPwd::btnupdateClick() {
    const auto refuse = [this](const QString& text, QLineEdit* field) {
        ShowError(this, text);
        field->setFocus();
    };
    if (IsBlankText(edtpwd->text()))
        return refuse(QStringLiteral("原密码不能为空，请输入原密码！"), edtpwd);
    if (IsBlankText(edtNPwd->text()))
        return refuse(QStringLiteral("新密码不能为空，请输入新密码！"), edtNPwd);
    if (IsBlankText(edtENPwd->text()))
        return refuse(QStringLiteral("确认新密码不能为空，请输入确认新密码！"), edtENPwd);
    if (edtNPwd->text() != edtENPwd->text())
        return refuse(QStringLiteral("新密码和确认新密码不一致，请重新输入！"), edtNPwd);

    // Logged in by the server: the password is the server role's, changed there.
    if (!DMProject->ServerRole().isEmpty()) {
        const QString refused = DMProject->ChangeServerPassword(edtpwd->text(), edtNPwd->text());
        if (refused == QStringLiteral("原密码不正确，请重新输入！"))
            return refuse(refused, edtpwd);
        if (!refused.isEmpty())
            return; // shown and logged by the data module
        ShowInfo(this, QStringLiteral("密码更新成功！"));
        accept();
        return;
    }
    // A failed read has been shown; its empty text matches no password.
    const QString stored = DMProject->Read_LoginPassword(LoginUserName, true).value_or(QString());
    // Unlike the login, the current password is compared exactly as typed.
    if (!PasswordHash::Matching(stored, {edtpwd->text()}))
        return refuse(QStringLiteral("原密码不正确，请重新输入！"), edtpwd);

    // Stored as a hash nobody can turn back into the password.
    if (!DMProject->Save_LoginPassword(LoginUserName, PasswordHash::Make(edtNPwd->text())))
        return; // the data module has shown and logged its error; the fields stay as typed
    ShowInfo(this, QStringLiteral("密码更新成功！"));
    accept();
}

void TFrmUpPwd::btncloseClick() {
    reject();
}
