#include "UPrjStorageAU.h"

#include "DialogService.h"
#include "UDM.h"
#include "UPublic.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

TFrmPrjStorageAU::TFrmPrjStorageAU(QWidget* owner)
    : TFrmMovementEditor(owner, {QStringLiteral("FrmPrjStorageAU"), QStringLiteral("项目入库添加编辑"),
                                 QStringLiteral("入库"), QStringLiteral("EdtRKSL"),
                                 QStringLiteral("DTPRKRQ"), QStringLiteral("yyyy-MM-dd"),
                                 QStringLiteral("LbRkslOld"), QStringLiteral("TFrmPrjStorageAU"),
                                 false}) {}

QString TFrmPrjStorageAU::insertRecord(const QString& itemNo, const QString& quantity,
                                       const QString& date, const QString& remark) {
    return DMProject->Insert_XMRK(itemNo, quantity, date, CurrentProjectNo, remark);
}

QString TFrmPrjStorageAU::updateRecord(const QString& recordNo, const QString& itemNo,
                                       const QString& newQuantity, const QString& date,
                                       const QString& remark) {
    return DMProject->Update_XMRK(recordNo, itemNo, newQuantity, date, remark);
}

// Taking back more than is still in stock would leave the item below zero: the stock is read
// fresh at this moment, since export-outs may have happened since the editor opened.
bool TFrmPrjStorageAU::checkUpdateStock() {
    const auto stock = readStock();
    if (!stock)
        return false; // the failed read has said so
    const TDecimal newQ = amount(EdtSL->text()), oldQ = amount(LbSlOld->text());
    const TDecimal left = stock->isEmpty() ? TDecimal() : amount(*stock);
    if (newQ < oldQ && oldQ - newQ > left) {
        refuseError(QStringLiteral("更改入库数量后，剩余库存量不足，请重新填写！"), EdtSL);
        return false;
    }
    return true;
}

// The same delivery entered twice would add stock that never arrived: an identical receipt
// (item, quantity, day, project) is stored only when the user says so.
bool TFrmPrjStorageAU::checkSaveStock() {
    const QString quantity = TrimText(EdtSL->text());
    const QString day = TrimText(DateToText(DTPRQ->date()));
    const auto same = DMProject->Has_SameStorage(itemNo(), quantity, day, CurrentProjectNo);
    if (!same)
        return false; // the failed read has said so
    return !*same ||
           AskYesNo(this, QStringLiteral("%1 %2 %3%4（%5）已有一条相同的入库记录，是否仍要保存？")
                              .arg(CbbWPMC->currentText(), CbbGGXH->currentText(), quantity,
                                   EdtDW->text(), day));
}
