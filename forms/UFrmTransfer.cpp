/*
 * Turns the export-out editor into a transfer editor. The constructor reuses TFrmPrjExportAU's
 * layout and checks, hides the update button and puts a target-project combo where the remark
 * field was, filled from Read_TransferTargets. checkSaveStock adds the target check after the base
 * checks. insertRecord writes both sides through Insert_Transfer and warns about low stock only
 * when the write succeeds.
 */
#include "UFrmTransfer.h"

#include "KeyboardFlow.h"
#include "UDM.h"
#include "UPublic.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFrmTransfer::TFrmTransfer(QWidget* owner)
    : TFrmPrjExportAU(owner, {QStringLiteral("FrmTransfer"), QStringLiteral("调拨"),
                              QStringLiteral("调拨"), QStringLiteral("EdtDBSL"),
                              QStringLiteral("DTPDBRQ"), ShortDateFormat,
                              QStringLiteral("LbDbslOld"), QStringLiteral("TFrmTransfer"), true}) {
    btnupdate->hide();
    CbbDRXM = new QComboBox(this);
    CbbDRXM->setObjectName(QStringLiteral("CbbDRXM"));
    // The combo takes the remark's position and height, with a fixed width of 300.
    CbbDRXM->setGeometry(EdtBZ->x(), EdtBZ->y(), 300, EdtBZ->height());
    // Every label whose buddy was the remark is renamed and pointed at the combo, so its shortcut
    // focuses the target instead of the hidden field.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() == EdtBZ) {
            label->setText(QStringLiteral("调入项目："));
            label->setBuddy(CbbDRXM);
        }
    }
    EdtBZ->hide();
    setTabOrder(DTPRQ, CbbDRXM);
    setTabOrder(CbbDRXM, btnsave);
    QStringList numbers, names;
    // Numbers and names are parallel lists, and each item shows "number  name" with the number as
    // its data. A failed read leaves the combo empty, so hasTargets returns false.
    if (DMProject->Read_TransferTargets(CurrentProjectNo, numbers, names))
        for (int i = 0; i < numbers.size(); ++i)
            CbbDRXM->addItem(numbers[i] + QStringLiteral("  ") + names[i], numbers[i]);
    // No target is preselected, so checkSaveStock refuses until one is chosen.
    CbbDRXM->setCurrentIndex(-1);
    // The target takes the remark's place in the Enter walk: the date goes on to it, and
    // Enter in it saves (these filters, installed last, see the key first).
    InstallEnterFlow(this, {DTPRQ, CbbDRXM}, [this] { btnsave->click(); });
}

bool TFrmTransfer::hasTargets() const { return CbbDRXM->count() > 0; }

bool TFrmTransfer::checkSaveStock() {
    if (!TFrmPrjExportAU::checkSaveStock())
        return false;
    if (CbbDRXM->currentIndex() < 0) {
        refuse(QStringLiteral("请选择调入项目！"), CbbDRXM);
        return false;
    }
    return true;
}

QString TFrmTransfer::insertRecord(const QString& itemNo, const QString& quantity,
                                   const QString& date, const QString& remark) {
    Q_UNUSED(remark); // both halves carry their fixed remarks
    // An empty error text means the transfer was stored.
    const QString error = DMProject->Insert_Transfer(itemNo, quantity, date, CurrentProjectNo,
                                                     CbbDRXM->currentData().toString());
    if (error.isEmpty())
        tellBelowMinimum(itemNo);
    return error;
}
