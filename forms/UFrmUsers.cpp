/*
 * A user-management list window built on TFrmListBase from a fixed setup. Its rows come from
 * DMProject->Read_Users and can be searched by user name. Add and edit open TFrmUserAU modally and
 * read the list again only when the editor is accepted. The delete button switches the selected
 * user between enabled and disabled after a yes/no question. The handlers read selected(0) as the
 * user name, selected(1) as the role name and selected(2) as the state text, in the same order as
 * setup.selection.
 */
#include "UFrmUsers.h"

#include "DialogService.h"
#include "UDM.h"
#include "UFrmUserAU.h"

namespace {

TListWindowSetup usersSetup() {
    TListWindowSetup setup;
    setup.objectName = QStringLiteral("FrmUsers");
    setup.caption = QStringLiteral("用户管理");
    setup.clientSize = QSize(900, 460);
    setup.tabCaption = QStringLiteral("用户列表");
    setup.gridName = QStringLiteral("DBGridEh_Users");
    // The name column's footer carries the label 共计： and the role column's footer a count, so the
    // total of users sits beside its label.
    setup.columns = {
        {QStringLiteral("LGDLYH"), QStringLiteral("用户名"), 240, GridFooter::Text,
         QStringLiteral("共计：")},
        {QStringLiteral("JSMC"), QStringLiteral("角色"), 160, GridFooter::Count},
        {QStringLiteral("ZTMC"), QStringLiteral("状态"), 120},
    };
    setup.frozenColumns = 0;
    setup.searchKinds = {QStringLiteral("用户名")};
    setup.searchColumns = {QStringLiteral("LGDLYH")};
    setup.exportPrefix = QStringLiteral("用户列表已经保存到 ");
    setup.editCaption = QStringLiteral("编辑");
    setup.deleteCaption = QStringLiteral("停用/启用");
    // Each pair ties a label to a column, and the handlers read the values by position, so
    // reordering these pairs changes what selected(0), selected(1) and selected(2) return.
    setup.selection = {{QStringLiteral("LbYH"), QStringLiteral("LGDLYH")},
                       {QStringLiteral("LbJS"), QStringLiteral("JSMC")},
                       {QStringLiteral("LbZT"), QStringLiteral("ZTMC")}};
    return setup;
}

} // namespace

TFrmUsers::TFrmUsers(QWidget* owner) : TFrmListBase(owner, usersSetup()) {}

void TFrmUsers::readList(const TListSearch& search) {
    DMProject->Read_Users(List(), search);
}

// Users are shown nowhere else: the window reads its list again after its own writes.
void TFrmUsers::BtnAddClick() {
    // The empty name puts the editor in add mode, with Storekeeper as the preselected role.
    TFrmUserAU editor(this, QString(), TRole::Storekeeper);
    if (Dialogs().runModal(&editor) == QDialog::Accepted)
        reread();
}

void TFrmUsers::BtnEditClick() {
    if (!hasSelection()) {
        ShowError(this, QStringLiteral("请先选择需要编辑的内容！"));
        return;
    }
    // A role name that RoleFromName does not recognise falls back to TRole::Viewer, so the edit
    // can still open.
    TFrmUserAU editor(this, selected(0), RoleFromName(selected(1)).value_or(TRole::Viewer));
    if (Dialogs().runModal(&editor) == QDialog::Accepted)
        reread();
}

void TFrmUsers::BtnDelClick() {
    if (!hasSelection()) {
        ShowError(this, QStringLiteral("请先选择需要停用或启用的用户！"));
        return;
    }
    const QString user = selected(0);
    // The state column reads 停用 for a disabled user, so that text means this click enables; any
    // other state text means it disables.
    const bool enable = selected(2) == QStringLiteral("停用");
    const QString question = enable ? QStringLiteral("确定启用用户“%1”吗？")
                                    : QStringLiteral("确定停用用户“%1”吗？停用后该用户不能登录。");
    if (!AskYesNo(this, question.arg(user)))
        return;
    // An empty text means the change was stored; otherwise the list is not reread and keeps its
    // old state.
    if (DMProject->Set_UserEnabled(user, enable).isEmpty())
        reread();
}
