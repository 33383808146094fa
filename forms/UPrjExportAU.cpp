/*
 * An editor of export-out records built on TFrmMovementEditor. Before a save it checks the typed
 * quantity against the stock label filled when an item is chosen. For a plain export-out it also
 * asks when the export would take the project's use past plan. After each successful insert or
 * update it reads the item's limit and stock, and says so when the stock is now below the minimum.
 * The protected constructor lets an editor with other captions reuse these checks, with the plan
 * question left off.
 */
#include "UPrjExportAU.h"

#include "DialogService.h"
#include "UDM.h"
#include "UPublic.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

TFrmPrjExportAU::TFrmPrjExportAU(QWidget* owner)
    : TFrmMovementEditor(owner, {QStringLiteral("FrmPrjExportAU"), QStringLiteral("项目出库添加编辑"),
                                 QStringLiteral("出库"), QStringLiteral("EdtCKSL"),
                                 QStringLiteral("DTPCKRQ"), ShortDateFormat,
                                 QStringLiteral("LbCkslOld"), QStringLiteral("TFrmPrjExportAU"),
                                 true}) {
    // Only this constructor turns the plan question on; the setup-taking constructor leaves
    // m_asksOverPlan false.
    m_asksOverPlan = true;
}

TFrmPrjExportAU::TFrmPrjExportAU(QWidget* owner, const TMovementEditorSetup& setup)
    : TFrmMovementEditor(owner, setup) {}

QString TFrmPrjExportAU::insertRecord(const QString& itemNo, const QString& quantity,
                                      const QString& date, const QString& remark) {
    const QString error = DMProject->Insert_XMCK(itemNo, quantity, date, CurrentProjectNo, remark);
    if (error.isEmpty())
        tellBelowMinimum(itemNo);
    return error;
}

QString TFrmPrjExportAU::updateRecord(const QString& recordNo, const QString& itemNo,
                                      const QString& newQuantity, const QString& date,
                                      const QString& remark) {
    const QString error = DMProject->Update_XMCK(recordNo, itemNo, newQuantity, date, remark);
    if (error.isEmpty())
        tellBelowMinimum(itemNo);
    return error;
}

void TFrmPrjExportAU::tellBelowMinimum(const QString& itemNo) {
    const auto limit = DMProject->Read_StockLimit(CurrentProjectNo, itemNo);
    // A failed limit read and an item with no limit both skip the notice without a word.
    if (!limit || !*limit)
        return;
    const auto stock = DMProject->Read_ItemStock(itemNo, CurrentProjectNo);
    if (!stock)
        return;
    // An empty stock text means no balance row, which counts as zero.
    const TDecimal now = stock->isEmpty() ? TDecimal() : amount(*stock);
    if ((*limit)->compare(now) < 0)
        ShowInfo(this, QStringLiteral("出库已保存。“%1”的库存量为 %2，已低于最低库存 %3，请及时补充！")
                           .arg(CbbWPMC->currentText(), now.toString(), (*limit)->minimum.toString()));
}

// An item the project never received has no balance row: its stock is 0.
void TFrmPrjExportAU::itemChosen() {
    const auto stock = readStock();
    // A failed read leaves the label empty, and stockKnown refuses the save later. An existing row
    // with an empty text shows 0.
    LbKCSYL->setText(!stock ? QString() : stock->isEmpty() ? QStringLiteral("0") : *stock);
}

// Opened for a change the stock is shown as read; empty means no balance row.
void TFrmPrjExportAU::loadStockForEdit() { LbKCSYL->setText(readStock().value_or(QString())); }

bool TFrmPrjExportAU::stockKnown() {
    // The label was filled by itemChosen or loadStockForEdit. It is empty when the read failed or,
    // for an edit, when the item has no balance row.
    if (!LbKCSYL->text().isEmpty())
        return true;
    refuseError(QStringLiteral("库存数量获取失败，该物品库存中无数据或操作异常，请关闭后重新操作！"),
                nullptr);
    return false;
}

// Exact decimals: 12.54 out of 12.5 is refused, however small the excess.
bool TFrmPrjExportAU::checkSaveStock() {
    if (!stockKnown())
        return false;
    // Compared as decimals: with stock 12.5, a quantity of 12.5 passes on to the plan check with
    // the full quantity, while 12.54 is refused.
    if (amount(EdtSL->text()) > amount(LbKCSYL->text())) {
        refuseError(QStringLiteral("出库数量大于库存数量，请重新填写！"), EdtSL);
        return false;
    }
    return issueBeyondPlan(amount(EdtSL->text()));
}

bool TFrmPrjExportAU::checkUpdateStock() {
    if (!stockKnown())
        return false;
    const TDecimal newQ = amount(EdtSL->text()), oldQ = amount(LbSlOld->text());
    // Only an increase draws on the stock. For example, old 5, new 8 and stock 2 is refused,
    // because 3 exceeds 2; new 7 passes and asks the plan question for 2.
    if (newQ > oldQ && newQ - oldQ > amount(LbKCSYL->text())) {
        refuseError(QStringLiteral("更改出库数量后，剩余库存量不足，请重新填写！"), EdtSL);
        return false;
    }
    // Only what the change adds is new use.
    return newQ <= oldQ || issueBeyondPlan(newQ - oldQ);
}

bool TFrmPrjExportAU::issueBeyondPlan(const TDecimal& quantity) {
    if (!m_asksOverPlan)
        return true;
    // An empty result lets the export go ahead without asking.
    const auto over = DMProject->OverPlan(CurrentProjectNo, itemNo(), quantity);
    if (!over)
        return true;
    return AskYesNo(this, QStringLiteral("该物品计划用量为%1（含损耗%2），已领用%3，本次出库后将超出计划%4。是否仍要出库？")
                              .arg(over->plan.toString(), over->planWithLoss.toString(),
                                   over->used.toString(), over->excess.toString()));
}

// The next record starts from the stock as it is after the one just stored.
void TFrmPrjExportAU::continueAdding() {
    // itemChosen runs after the base step, so the stock is read again once the last record has
    // been stored.
    TFrmMovementEditor::continueAdding();
    itemChosen();
}
