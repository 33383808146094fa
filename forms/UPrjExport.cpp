/*
 * The project export-out list, built on TFrmMovementList from a setup of captions and column
 * names. It adds a 调拨 button to the search panel and supplies the export-out editor and the
 * Delete_XMCK call to the base.
 */
#include "UPrjExport.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "SearchPanel.h"
#include "UDM.h"
#include "UFrmTransfer.h"
#include "UPrjExportAU.h"
#include "UPublic.h"

#include <QPushButton>

TFrmPrjExport::TFrmPrjExport(QWidget* owner)
    : TFrmMovementList(owner, {QStringLiteral("FrmPrjExport"), QStringLiteral("出库"),
                                QStringLiteral("DBGridEh_PrjExport"), false, QStringLiteral("SEXH"),
                                QStringLiteral("SECKSL"), QStringLiteral("SECKRQ"), QStringLiteral("SEBZ")}) {
    // The click goes through GUARDED, as the other handlers do.
    BtnTransfer = Panel_Search->addButton(QStringLiteral("BtnTransfer"), QStringLiteral("调拨"));
    connect(BtnTransfer, &QPushButton::clicked, this, GUARDED(this, BtnTransferClick));
}

void TFrmPrjExport::BtnTransferClick() {
    const auto dialog = std::make_unique<TFrmTransfer>(this);
    // Without another project to receive the material, the dialog is never run; the unique_ptr
    // frees it on both paths.
    if (!dialog->hasTargets()) {
        ShowInfo(this, QStringLiteral("没有可调入的其他项目，请先在项目管理中添加项目！"));
        return;
    }
    dialog->setWindowTitle(QStringLiteral("调拨"));
    Dialogs().runModal(dialog.get());
}

std::unique_ptr<TFrmMovementEditor> TFrmPrjExport::createEditor() {
    return std::make_unique<TFrmPrjExportAU>(this);
}

QString TFrmPrjExport::deleteRecord(const QString& recordNo) {
    return DMProject->Delete_XMCK(recordNo);
}
