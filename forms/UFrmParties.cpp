/*
 * Lists suppliers or teams, one kind per window. partiesSetup derives the object name and captions
 * from the kind, and every read, edit and delete passes m_kind to the data module. Add and Edit
 * both go through edit, which opens TFrmPartyAU on an empty party for id 0 or on the stored one.
 * The window rereads itself whenever the notifier reports that parties changed, including changes
 * made in other windows.
 */
#include "UFrmParties.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "UDM.h"
#include "UFrmPartyAU.h"

namespace {

TListWindowSetup partiesSetup(TPartyKind kind) {
    const QString caption = TPartyData::PartyCaption(kind);
    TListWindowSetup setup;
    setup.objectName = kind == TPartyKind::Supplier ? QStringLiteral("FrmSuppliers") : QStringLiteral("FrmTeams");
    setup.caption = caption + QStringLiteral("管理");
    setup.clientSize = QSize(960, 480);
    setup.tabCaption = caption + QStringLiteral("列表");
    setup.gridName = QStringLiteral("DBGridEh_Parties");
    setup.columns = {
        GridColumn(QStringLiteral("ID"), QStringLiteral("序号"), 70, GridFooter::Text,
                   QStringLiteral("共计："), Qt::AlignRight | Qt::AlignVCenter),
        GridColumn(QStringLiteral("NAME"), QStringLiteral("名称"), 280, GridFooter::Count),
        GridColumn(QStringLiteral("CONTACT"), QStringLiteral("联系人"), 120, GridFooter::Text,
                   QStringLiteral("条记录")),
        GridColumn(QStringLiteral("PHONE"), QStringLiteral("电话"), 160),
        GridColumn(QStringLiteral("REMARK"), QStringLiteral("备注"), 280),
    };
    setup.frozenColumns = 2;
    setup.searchKinds = {QStringLiteral("名称"), QStringLiteral("联系人"), QStringLiteral("电话")};
    setup.searchColumns = {QStringLiteral("NAME"), QStringLiteral("CONTACT"), QStringLiteral("PHONE")};
    setup.exportPrefix = caption + QStringLiteral("列表已经保存到 ");
    setup.editCaption = QStringLiteral("修改");
    setup.selection = {{QStringLiteral("LbID"), QStringLiteral("ID")},
                       {QStringLiteral("LbMC"), QStringLiteral("NAME")}};
    return setup;
}

} // namespace

TFrmParties::TFrmParties(TPartyKind kind, QWidget* owner)
    : TFrmListBase(owner, partiesSetup(kind)), m_kind(kind) {
    // Another window (a document editor's new name) may add to the list while it is open.
    connect(&DMProject->Notifier, &TDataNotifier::partiesChanged, this,
            [this] { GuardedFollowUp(this, [this] { reread(); }); });
}

void TFrmParties::readList(const TListSearch& search) { DMProject->Read_Parties(m_kind, List(), search); }

// An id of 0 means a new party, so nothing is read and the editor gets a default TParty.
void TFrmParties::edit(qint64 id) {
    TPartyData::TParty party;
    if (id != 0) {
        const auto stored = DMProject->Read_Party(m_kind, id);
        if (!stored)
            return; // the failed read was shown
        // A read that succeeds but returns id 0 means the row no longer exists. The list is reread
        // so the vanished row disappears.
        if (stored->id == 0) {
            ShowInfo(this, QStringLiteral("该记录已被其他用户删除！"));
            clearSelection();
            reread();
            return;
        }
        party = *stored;
    }
    TFrmPartyAU editor(this, m_kind, party);
    Dialogs().runModal(&editor);
}

void TFrmParties::BtnAddClick() { edit(0); }

void TFrmParties::BtnEditClick() {
    if (!hasSelection()) {
        ShowInfo(this, QStringLiteral("请先选择需要编辑的内容！"));
        return;
    }
    // toLongLong returns 0 for a text that is not a number, and edit then treats the call as Add.
    edit(selected(0).toLongLong());
}

void TFrmParties::BtnDelClick() {
    if (!hasSelection()) {
        ShowInfo(this, QStringLiteral("请先选择需要删除的内容！"));
        return;
    }
    const QString which = QStringLiteral("“%1”").arg(selected(1));
    // Saved documents keep the name as it was printed: only the list loses it.
    if (!AskYesNo(this, QStringLiteral("是否要删除%1的%2信息？已保存的单据仍保留该名称。")
                            .arg(which, TPartyData::PartyCaption(m_kind))))
        return;
    // Delete_Party returns an empty text on success. Only then are the confirmation shown and the
    // selection cleared.
    if (DMProject->Delete_Party(m_kind, selected(0).toLongLong()).isEmpty()) {
        ShowInfo(this, QStringLiteral("%1的%2信息已经删除！").arg(which, TPartyData::PartyCaption(m_kind)));
        clearSelection();
    }
}
