/*
 * Builds the add-or-change dialog for one party of either kind: four line edits prefilled from the
 * given party, and save and close buttons. Saving trims every field, refuses an empty name, and
 * passes a copy of the given party with the new values to the data module. Only when that returns
 * no message is the copy kept in m_party and the dialog accepted. Close rejects and leaves m_party
 * as it came in. Enter walks through the four fields and, after the last one, clicks save.
 */
#include "UFrmPartyAU.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "KeyboardFlow.h"
#include "UDM.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The edit is parented to the dialog, which owns and deletes it; the object name lets the field be
// found by name.
QLineEdit* addEdit(QWidget* parent, const char* name, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

TFrmPartyAU::TFrmPartyAU(QWidget* owner, TPartyKind kind, const TPartyData::TParty& party)
    : QDialog(owner), m_kind(kind), m_party(party) {
    setObjectName(QStringLiteral("FrmPartyAU"));
    // Only the id decides the title: 0 gives "-添加", any other id "-修改".
    setWindowTitle(TPartyData::PartyCaption(kind) +
                   (party.id == 0 ? QStringLiteral("-添加") : QStringLiteral("-修改")));
    EdtMC = addEdit(this, "EdtMC", party.name);
    EdtLXR = addEdit(this, "EdtLXR", party.contact);
    EdtDH = addEdit(this, "EdtDH", party.phone);
    EdtBZ = addEdit(this, "EdtBZ", party.remark);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("名称(*)："), EdtMC);
    form->addRow(QStringLiteral("联系人："), EdtLXR);
    form->addRow(QStringLiteral("电话："), EdtDH);
    form->addRow(QStringLiteral("备注："), EdtBZ);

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
    setFixedSize(460, 200);
    // Enter moves to the next field rather than storing half-typed values.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    connect(btnsave, &QPushButton::clicked, this, GUARDED(this, btnsaveClick));
    connect(btnclose, &QPushButton::clicked, this, &QDialog::reject);
    // The list fixes the order Enter follows; after EdtBZ the closure calls btnsave->click(),
    // which emits clicked and so runs the same handler as a mouse click.
    InstallEnterFlow(this, {EdtMC, EdtLXR, EdtDH, EdtBZ}, [this] { btnsave->click(); });
}

void TFrmPartyAU::btnsaveClick() {
    // The check trims first, so a name of only spaces counts as empty.
    if (EdtMC->text().trimmed().isEmpty()) {
        ShowInfo(this, QStringLiteral("请填写名称！"));
        EdtMC->setFocus();
        return;
    }
    // Starting from a copy of m_party keeps the id and every field not edited here, so a change is
    // saved against the same id; only the four edited fields are replaced.
    TPartyData::TParty party = m_party;
    party.name = EdtMC->text().trimmed();
    party.contact = EdtLXR->text().trimmed();
    party.phone = EdtDH->text().trimmed();
    party.remark = EdtBZ->text().trimmed();
    // A refused or failed save has been shown by the data module; the values stay to correct.
    if (!DMProject->Save_Party(m_kind, party).isEmpty()) {
        EdtMC->setFocus();
        return;
    }
    // m_party takes the new values only after a successful save; a refused save leaves it as it
    // was.
    m_party = party;
    accept();
}
