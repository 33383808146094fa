/*
 * Sets up the shared list window to show deleted records, reads them through the data module and
 * turns the edit action into a restore. The setup gives the grid columns, five search kinds paired
 * with their columns, and three selection entries for OLXH, OLDZ and OLJL. The restore handler
 * reads selected(1) and selected(2) for its question and passes selected(0), as a number, to
 * Restore_Deleted. Add and delete are hidden from the tool bar.
 */
#include "UFrmRecycleBin.h"

#include "DialogService.h"
#include "UDM.h"

#include <QToolBar>
#include <QToolButton>

namespace {

TListWindowSetup recycleBinSetup() {
    TListWindowSetup setup;
    setup.objectName = QStringLiteral("FrmRecycleBin");
    setup.caption = QStringLiteral("回收站");
    setup.clientSize = QSize(900, 500);
    setup.tabCaption = QStringLiteral("已删除的记录");
    setup.gridName = QStringLiteral("DBGridEh_RecycleBin");
    setup.columns = {
        {QStringLiteral("OLSJ"), QStringLiteral("删除时间"), 150, GridFooter::Text, QStringLiteral("共计：")},
        {QStringLiteral("OLYH"), QStringLiteral("操作员"), 100, GridFooter::Count},
        {QStringLiteral("OLDZ"), QStringLiteral("操作"), 130},
        {QStringLiteral("OLHTBH"), QStringLiteral("项目"), 140},
        {QStringLiteral("OLJL"), QStringLiteral("记录"), 100},
    };
    setup.frozenColumns = 0;
    // Search kinds and search columns pair by position: the third kind, 操作员, searches OLYH, and
    // the fourth, 删除时间, searches OLSJ.
    setup.searchKinds = {QStringLiteral("操作"), QStringLiteral("项目"), QStringLiteral("操作员"),
                         QStringLiteral("删除时间"), QStringLiteral("记录")};
    setup.searchColumns = {QStringLiteral("OLDZ"), QStringLiteral("OLHTBH"), QStringLiteral("OLYH"),
                           QStringLiteral("OLSJ"), QStringLiteral("OLJL")};
    setup.exportPrefix = QStringLiteral("回收站列表已经保存到 ");
    setup.editCaption = QStringLiteral("恢复");
    setup.selection = {{QStringLiteral("LbXH"), QStringLiteral("OLXH")},
                       {QStringLiteral("LbDZ"), QStringLiteral("OLDZ")},
                       {QStringLiteral("LbJL"), QStringLiteral("OLJL")}};
    // A delete anywhere adds a line; a restore takes one away.
    setup.follows.stock = setup.follows.catalogue = setup.follows.projects = true;
    return setup;
}

} // namespace

TFrmRecycleBin::TFrmRecycleBin(QWidget* owner) : TFrmListBase(owner, recycleBinSetup()) {
    // Nothing is added or deleted here: only 恢复 and 关闭 stay on the tool bar.
    for (QAction* action : ToolBar->actions())
        if (ToolBar->widgetForAction(action) == BtnAdd || ToolBar->widgetForAction(action) == BtnDel)
            action->setVisible(false);
}

void TFrmRecycleBin::readList(const TListSearch& search) {
    DMProject->Read_RecycleBin(List(), search);
}

void TFrmRecycleBin::BtnEditClick() {
    if (!hasSelection()) {
        ShowError(this, QStringLiteral("请先选择需要恢复的内容！"));
        return;
    }
    const QString what = QStringLiteral("“%1（记录：%2）”").arg(selected(1), selected(2));
    if (!AskYesNo(this, QStringLiteral("是否要恢复") + what + QStringLiteral("删除的内容？")))
        return;
    // A failure has been shown by the data module, with its reason.
    if (DMProject->Restore_Deleted(selected(0).toLongLong()).isEmpty())
        ShowInfo(this, what + QStringLiteral("删除的内容已经恢复！"));
}
