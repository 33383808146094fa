/*
 * A dialog that adds a user or edits an existing one, with adding() choosing the mode. The
 * constructor builds the name, password, confirmation and role fields. btnsaveClick checks them
 * and then writes through DMProject, stopping at the first write that returns an error text. The
 * dialog is accepted only when every write succeeds, and 关闭 rejects it.
 */
#include "UFrmUserAU.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "PasswordEdit.h"
#include "UDM.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// m_user is the name being edited and is the key for its writes, and m_role is the role last
// stored, which the save compares against.
TFrmUserAU::TFrmUserAU(QWidget* owner, const QString& userName, TRole role)
    : QDialog(owner), m_user(userName), m_role(role) {
    setObjectName(QStringLiteral("FrmUserAU"));
    setWindowTitle(adding() ? QStringLiteral("添加用户") : QStringLiteral("编辑用户"));
    setFont(QFont(QStringLiteral("宋体"), 9));

    EdtYH = new QLineEdit(userName, this);
    EdtYH->setObjectName(QStringLiteral("EdtYH"));
    EdtYH->setReadOnly(!adding()); // the name is the user's key in Login
    EdtMM = new QLineEdit(this);
    EdtMM->setObjectName(QStringLiteral("EdtMM"));
    SetStarPasswordMask(EdtMM);
    EdtQRMM = new QLineEdit(this);
    EdtQRMM->setObjectName(QStringLiteral("EdtQRMM"));
    SetStarPasswordMask(EdtQRMM);
    if (!adding())
        EdtMM->setPlaceholderText(QStringLiteral("不重置密码请留空"));
    CbbJS = new QComboBox(this);
    CbbJS->setObjectName(QStringLiteral("CbbJS"));
    CbbJS->addItems(RoleNames());
    // The combo lists RoleNames(), and the given role is selected by its name.
    CbbJS->setCurrentText(RoleName(role));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), EdtYH);
    form->addRow(adding() ? QStringLiteral("密码：") : QStringLiteral("新密码："), EdtMM);
    form->addRow(QStringLiteral("确认密码："), EdtQRMM);
    form->addRow(QStringLiteral("角色："), CbbJS);

    btnsave = new QPushButton(QStringLiteral("保存"), this);
    btnsave->setObjectName(QStringLiteral("btnsave"));
    btnclose = new QPushButton(QStringLiteral("关闭"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnsave);
    buttons->addWidget(btnclose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setFixedSize(320, 190);

    connect(btnsave, &QPushButton::clicked, this, GUARDED(this, btnsaveClick));
    connect(btnclose, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmUserAU::btnsaveClick() {
    // Surrounding spaces are trimmed, so a name of only spaces is refused. When editing, the
    // writes use m_user rather than this text.
    const QString name = EdtYH->text().trimmed();
    if (name.isEmpty()) {
        ShowError(this, QStringLiteral("用户名不能为空，请重新输入！"));
        EdtYH->setFocus();
        return;
    }
    // When editing, an empty password is allowed and means the password is not reset.
    if ((adding() && EdtMM->text().isEmpty())) {
        ShowError(this, QStringLiteral("密码不能为空，请重新输入！"));
        EdtMM->setFocus();
        return;
    }
    // Two blank fields are equal, so an edit with no new password passes this check. Adding with
    // "a" and an empty confirmation is refused here.
    if (EdtMM->text() != EdtQRMM->text()) {
        ShowError(this, QStringLiteral("两次输入的密码不一致，请重新输入！"));
        EdtQRMM->setFocus();
        return;
    }
    // A role name that RoleFromName does not recognise falls back to Viewer.
    const TRole role = RoleFromName(CbbJS->currentText()).value_or(TRole::Viewer);
    // Each write says what failed itself (the data module shows it).
    if (adding()) {
        if (!DMProject->Insert_User(name, EdtMM->text(), role).isEmpty())
            return;
    } else {
        // The role is written only when it changed. m_role is then updated, so if the password
        // reset fails and the user presses save again, the role is not sent a second time.
        if (role != m_role && !DMProject->Set_UserRole(m_user, role).isEmpty())
            return;
        m_role = role;
        // A reset happens only when a new password was typed.
        if (!EdtMM->text().isEmpty() &&
            !DMProject->Reset_UserPassword(m_user, EdtMM->text()).isEmpty())
            return;
    }
    accept();
}
