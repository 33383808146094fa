/*
 * Sets up the shared list window for the catalogue: five columns with the first four frozen,
 * search by name or model, and selection labels for the number and the name. Add and edit open the
 * same item dialog, set up differently: add shows save and a new number from the data module; edit
 * shows update, hides the second tab, and fills both the edit fields and their label copies from
 * one read of the item. Delete refuses an item that movements or balances still use, and refreshes
 * the list after a declined question or a delete attempt.
 */
#include "UFrmStockBase.h"

#include "DialogService.h"
#include "SearchPanel.h"
#include "UDM.h"
#include "UFrmStockBaseAU.h"
#include "UPublic.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

TListWindowSetup catalogueSetup() {
    TListWindowSetup setup;
    setup.objectName = QStringLiteral("FrmStockBase");
    setup.caption = QStringLiteral("基础库管理");
    setup.clientSize = QSize(1088, 529);
    setup.tabCaption = QStringLiteral("基础库管理");
    setup.gridName = QStringLiteral("DBGridEh_SBase");
    setup.columns = {
        GridColumn(QStringLiteral("SBXH"), QStringLiteral("序号"), 80, GridFooter::Text,
                   QStringLiteral("共计："), Qt::AlignRight | Qt::AlignVCenter),
        GridColumn(QStringLiteral("SBMC"), QStringLiteral("物品名称"), 300, GridFooter::Count,
                   QString(), Qt::AlignCenter),
        GridColumn(QStringLiteral("SBGG"), QStringLiteral("规格型号"), 340, GridFooter::Text,
                   QStringLiteral("条记录")),
        GridColumn(QStringLiteral("SBDW"), QStringLiteral("单位"), 60),
        GridColumn(QStringLiteral("SBBZ"), QStringLiteral("备注"), 250),
    };
    setup.frozenColumns = 4;
    setup.searchKinds = {QStringLiteral("物品名称"), QStringLiteral("规格型号")};
    setup.searchColumns = {QStringLiteral("SBMC"), QStringLiteral("SBGG")};
    setup.exportPrefix = QStringLiteral("基础库列表已经保存到 ");
    setup.selection = {{QStringLiteral("LbSBXH"), QStringLiteral("SBXH")},
                      {QStringLiteral("LbSBMC"), QStringLiteral("SBMC")}};
    setup.follows.catalogue = true;
    return setup;
}

} // namespace

// The base is built first, so grid and selectionLabels exist here; the labels follow
// setup.selection in order, [0] for SBXH and [1] for SBMC.
TFrmStockBase::TFrmStockBase(QWidget* owner)
    : TFrmListBase(owner, catalogueSetup()),
      DBGridEh_SBase(grid), LbSBXH(selectionLabels[0]), LbSBMC(selectionLabels[1]) {}

void TFrmStockBase::readList(const TListSearch& search) { DMProject->Read_JCK_Info(List(), search); }

void TFrmStockBase::BtnAddClick() {
    TFrmStockBaseAU dialog(this);
    dialog.setWindowTitle(QStringLiteral("基础库-添加"));
    dialog.PageControl->setTabText(0, QStringLiteral("单个添加"));
    dialog.btnsave->setVisible(true);
    dialog.btnupdate->setVisible(false);
    // The number for the new item is proposed by the data module before the dialog opens.
    dialog.EdtXH->setText(DMProject->Next_CatalogueNumber());
    Dialogs().runModal(&dialog);
}

void TFrmStockBase::BtnEditClick() {
    if (LbSBXH->text().isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择需要编辑的内容！"));
        return;
    }
    TFrmStockBaseAU dialog(this);
    dialog.setWindowTitle(QStringLiteral("基础库-编辑"));
    dialog.PageControl->setTabText(0, QStringLiteral("编辑"));
    dialog.btnsave->setVisible(false);
    dialog.btnupdate->setVisible(true);
    dialog.btnupdate->move(560, dialog.btnupdate->y());
    dialog.EdtXH->setText(LbSBXH->text());
    // Only the single item is edited, so the second tab is hidden.
    dialog.PageControl->setTabVisible(1, false);

    // One read of the whole item; a failed read (shown) leaves the fields empty.
    const auto item = DMProject->Read_CatalogueItem(LbSBXH->text()).value_or(TDMProject::TCatalogueItem{});
    dialog.EdtWPMC->setText(item.name);
    dialog.EdtGGXH->setText(item.model);
    dialog.EdtDW->setText(item.unit);
    dialog.EdtBZ->setText(item.remark);
    // The labels get the values as read, apart from the edit fields the user changes.
    dialog.Lbmc->setText(dialog.EdtWPMC->text());
    dialog.Lbgg->setText(dialog.EdtGGXH->text());
    dialog.Lbdw->setText(dialog.EdtDW->text());
    dialog.Lbbz->setText(dialog.EdtBZ->text());

    // The selection is cleared before the dialog runs, so the edited item does not stay selected
    // afterwards.
    clearSelection();
    Dialogs().runModal(&dialog);
}

void TFrmStockBase::BtnDelClick() {
    // Both are read before the question, since the refresh at the end can change the selection.
    const QString number = LbSBXH->text();
    const QString name = LbSBMC->text();
    if (number.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择需要删除的内容！"));
        return;
    }
    const QString which = QStringLiteral("序号为：%1；名称为：%2").arg(number, name);
    if (AskYesNo(this, QStringLiteral("是否要删“除%1”的基础库信息？").arg(which))) {
        // Movements and balances refer to the item by number only: it may go only when none
        // of them does. A check that fails (its message is shown) proves nothing, and the
        // number would pass to the next new item with the old records: no delete then either.
        const auto uses = DMProject->Count_ItemUses(number);
        if (!uses)
            return;
        if (*uses > 0) {
            ShowError(this, QStringLiteral("该基础库信息正在使用中，不能删除！"));
            return;
        }
        // An empty result means the item was deleted.
        if (DMProject->Delete_JCK(number).isEmpty())
            ShowInfo(this, QStringLiteral("“%1”的基础库信息已经删除！").arg(which));
        else
            ShowFollowUpError(this, QStringLiteral("“%1”的基础库信息已经删除失败！").arg(which));
    }
    // Runs after a declined question and after any delete attempt, but not when the use count
    // fails or the item is in use, which return early.
    BtnRefClick();
    edtSearch->setFocus();
}
