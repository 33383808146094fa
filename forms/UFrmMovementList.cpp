/*
 * Builds the shared list window for one movement kind from its setup. listSetup turns the kind's
 * word and field names into the grid's columns, search and follow flags, and the constructor adds
 * a print button to the search panel. readList, Add, Edit, Delete and the day-document print all
 * branch on storageIn to pick the data-module calls and captions. Edit and Delete first read
 * whether the record is half of a transfer: a failed read stops the handler, and a found partner
 * is confirmed before going on. The editor comes from createEditor, so each subclass supplies its
 * own checks and writes.
 */
#include "UFrmMovementList.h"

#include "DialogService.h"
#include "GridPrinter.h"
#include "HandlerGuard.h"
#include "SearchPanel.h"
#include "UDM.h"
#include "UFrmMovementEditor.h"
#include "UPublic.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The footers are spread over the first three columns so they read left to right as one phrase:
// "共计：" under the number, the row count under the name and "条记录" under the model.
TListWindowSetup listSetup(const TMovementListSetup& k) {
    TListWindowSetup s;
    s.objectName = k.objectName;
    s.caption = QStringLiteral("项目") + k.word;
    s.clientSize = QSize(1072, 524);
    s.tabCaption = QStringLiteral("项目") + k.word + QStringLiteral("管理");
    s.gridName = k.gridName;
    s.columns = {
        {k.key, QStringLiteral("序号"), 70, GridFooter::Text, QStringLiteral("共计："),
         Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("SBMC"), QStringLiteral("物品名称"), 250, GridFooter::Count, QString(),
         Qt::AlignCenter},
        {QStringLiteral("SBGG"), QStringLiteral("规格型号"), 300, GridFooter::Text,
         QStringLiteral("条记录")},
        {QStringLiteral("SBDW"), QStringLiteral("单位"), 60},
        GridColumn(k.quantity, k.word + QStringLiteral("数量"), 80).holdingNumbers(),
        {k.date, k.word + QStringLiteral("日期"), 100},
        {k.remark, QStringLiteral("备注"), 150},
        {QStringLiteral("CZY"), QStringLiteral("操作员"), 80},
        {QStringLiteral("CZSJ"), QStringLiteral("录入时间"), 140},
    };
    // The first four columns (number, name, model, unit) stay in view while the grid scrolls
    // sideways.
    s.frozenColumns = 4;
    s.songGrid = true;
    s.searchKinds = {QStringLiteral("物品名称"), QStringLiteral("规格型号")};
    s.searchColumns = {QStringLiteral("SBMC"), QStringLiteral("SBGG")};
    s.exportPrefix = QStringLiteral("项目") + k.word + QStringLiteral("列表已经保存到 ");
    // The handlers below use selected(0) as the record number and selected(1) as the name, so this
    // order of the key column before SBMC must be kept.
    s.selection = {{QStringLiteral("LbXH"), k.key}, {QStringLiteral("LbMC"), QStringLiteral("SBMC")}};
    // The records show the items' names and models, and belong to the current project.
    s.follows.stock = s.follows.catalogue = s.follows.currentProject = true;
    return s;
}

} // namespace

TFrmMovementList::TFrmMovementList(QWidget* owner, const TMovementListSetup& setup)
    : TFrmListBase(owner, listSetup(setup)), m_kind(setup) {
    BtnPrintDoc = Panel_Search->addButton(
        QStringLiteral("BtnPrintDoc"),
        storageIn() ? QStringLiteral("打印入库单") : QStringLiteral("打印领料单"));
    connect(BtnPrintDoc, &QPushButton::clicked, this, GUARDED(this, BtnPrintDocClick));
}

QStringList TFrmMovementList::printTitleLines() const { return {ProjectTitleLine()}; }

// Prints all lines Read_DayDocument returns for the highlighted record's day. The day comes back
// through the out parameter, and the document number is built from that day and the first line's
// record number.
void TFrmMovementList::BtnPrintDocClick() {
    if (!hasSelection()) {
        ShowInfo(this, QStringLiteral("请先选择要打印的") + m_kind.word + QStringLiteral("记录！"));
        return;
    }
    QString day;
    const auto lines = DMProject->Read_DayDocument(storageIn(), selected(0), &day);
    if (!lines || lines->empty())
        return; // the read has said why
    TPrintTable doc;
    doc.subject = storageIn() ? QStringLiteral("入库单") : QStringLiteral("领料单");
    doc.titleLines = {QStringLiteral("单号：") +
                          TDMProject::DocumentNumber(storageIn(), day, lines->front().recordNo),
                      ProjectTitleLine(), m_kind.word + QStringLiteral("日期：") + day};
    doc.columns = {{QStringLiteral("序号"), 50, true},        {QStringLiteral("物品名称"), 200},
                   {QStringLiteral("规格型号"), 200},          {QStringLiteral("单位"), 60},
                   {m_kind.word + QStringLiteral("数量"), 90, true}, {QStringLiteral("备注"), 160}};
    doc.rowCount = int(lines->size());
    // The init-capture copies the lines into the callback, so the cells stay readable after this
    // handler's optional is gone. The column index picks from texts in the order of doc.columns,
    // and the first text is the 1-based row number, so row 0 prints "1".
    doc.cell = [lines = *lines](int row, int column) {
        const TDMProject::TDocumentLine& l = lines[size_t(row)];
        const QString texts[] = {QString::number(row + 1), l.name, l.model, l.unit, l.quantity,
                                 l.remark};
        return texts[column];
    };
    doc.footer = {QStringLiteral("合计"), QStringLiteral("共 %1 条").arg(lines->size())};
    doc.signatures = {QStringLiteral("仓管员"),
                      storageIn() ? QStringLiteral("送货人") : QStringLiteral("领料人"),
                      QStringLiteral("经手人")};
    PrintTable(this, doc);
}

void TFrmMovementList::readList(const TListSearch& search) {
    if (storageIn())
        DMProject->Read_XMRK_Info(List(), CurrentProjectNo, search);
    else
        DMProject->Read_XMCK_Info(List(), CurrentProjectNo, search);
}

// A new record is saved with btnsave; btnupdate is hidden because there is no stored record to
// update.
void TFrmMovementList::BtnAddClick() {
    const auto editor = createEditor();
    editor->setWindowTitle(QStringLiteral("项目") + m_kind.word + QStringLiteral("-添加"));
    editor->btnsave->setVisible(true);
    editor->btnupdate->setVisible(false);
    Dialogs().runModal(editor.get());
}

std::optional<TDMProject::TMovementRecord> TFrmMovementList::record(const QString& recordNo) const {
    return DMProject->Read_MovementRecord(storageIn(), recordNo);
}

// The other half when the record is one half of a transfer; no value when the link could not
// be read (its message shown).
std::optional<TDMProject::TTransferPartner> TFrmMovementList::transferPartner(const QString& recordNo) {
    TDMProject::TTransferPartner partner;
    if (!DMProject->Read_TransferPartner(storageIn(), recordNo, partner))
        return std::nullopt;
    return partner;
}

// A change or delete of one half of a transfer acts on the other half too: asked first.
bool TFrmMovementList::askTransferPair(const QString& recordNo,
                                       const TDMProject::TTransferPartner& partner,
                                       const QString& action) {
    return AskYesNo(this, QStringLiteral("序号为 %1 的%2记录是调拨记录，与项目“%3”序号为 %4 的%5记录相关联，"
                                         "%6时两条记录一并%6。是否继续？")
                              .arg(recordNo, m_kind.word, partner.projectNo, partner.recordNo,
                                   storageIn() ? QStringLiteral("出库") : QStringLiteral("入库"),
                                   action));
}

// With a selection, the transfer link is read first: a failed read returns, and a found partner
// returns only when the user answers No. With no selection n is empty, the link is not read, and
// the editor opens on whatever record("") yields.
void TFrmMovementList::BtnEditClick() {
    const QString n = selected(0);
    if (!n.isEmpty()) {
        const auto partner = transferPartner(n);
        if (!partner ||
            (!partner->recordNo.isEmpty() && !askTransferPair(n, *partner, QStringLiteral("更改"))))
            return;
    }
    // A failed read (shown) leaves the editor's fields empty, as a vanished record does.
    const auto r = record(n).value_or(TDMProject::TMovementRecord{});
    const auto editor = createEditor();
    TFrmMovementEditor& e = *editor;
    e.setWindowTitle(QStringLiteral("项目") + m_kind.word + QStringLiteral("-编辑"));
    e.btnsave->setVisible(false);
    e.btnupdate->setVisible(true);
    // Save is hidden in edit mode, so Update is moved into Save's horizontal place, x = 469, and
    // keeps its own y.
    e.btnupdate->move(TFrmMovementEditor::kSaveLeft, e.btnupdate->y());
    e.EdtXH->setText(n);
    e.showRecordItem(r.itemNo, r.name, r.model, r.unit);
    e.EdtSL->setText(r.quantity);
    e.setDateText(r.date);
    e.EdtBZ->setText(r.remark);
    // The stored quantity is also kept in LbSlOld, apart from the editable EdtSL.
    e.LbSlOld->setText(r.quantity);
    // Runs after showRecordItem has set the record's item number, so a kind's stock display can
    // read the stock of that item.
    e.loadStockForEdit();
    // Only quantity, date and remark of a stored record may change.
    for (QWidget* w : {static_cast<QWidget*>(e.CbbWPMC), static_cast<QWidget*>(e.CbbGGXH),
                       static_cast<QWidget*>(e.EdtDW), static_cast<QWidget*>(e.CbbDW),
                       static_cast<QWidget*>(e.EdtWPMCJS)})
        w->setEnabled(false);
    clearSelection();
    Dialogs().runModal(editor.get());
}

// The order of checks is: a selection, then the kind's deleteRefusal, then the transfer link, then
// the confirmation. A refusal is shown before anything else is read.
void TFrmMovementList::BtnDelClick() {
    const QString n = selected(0), name = selected(1);
    if (n.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择需要删除的内容！"));
        return;
    }
    const QString record = QStringLiteral("“序号为：") + n + QStringLiteral("；名称为：") + name +
                           QStringLiteral("”的") + m_kind.word + QStringLiteral("信息");
    const QString refusal = deleteRefusal(n);
    if (!refusal.isEmpty()) {
        ShowError(this, refusal);
        return;
    }
    const auto partner = transferPartner(n);
    if (!partner)
        return;
    const bool ask = partner->recordNo.isEmpty()
                         ? AskYesNo(this, QStringLiteral("是否要删“除序号为：") + n +
                                              QStringLiteral("；名称为：") + name + QStringLiteral("”的") +
                                              m_kind.word + QStringLiteral("信息？"))
                         : askTransferPair(n, *partner, QStringLiteral("删除"));
    if (ask) {
        // deleteRecord returns an empty text on success; any other text counts as failure.
        if (deleteRecord(n).isEmpty())
            ShowInfo(this, record + QStringLiteral("已经删除！"));
        else
            ShowFollowUpError(this, record + QStringLiteral("已经删除失败！"));
    }
    // Runs whether the user confirmed or not, so the list is reread after any answer.
    BtnRefClick();
    edtSearch->setFocus();
}
