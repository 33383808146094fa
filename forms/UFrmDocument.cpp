/*
 * Implements the receipt/issue entry dialog. The constructor builds the header, the line-entry
 * row, the grid and the buttons, then wires Enter flows and change signals, then loads the
 * catalogue into CbbItem through loadItems. Three sequences must stay index-aligned: the grid
 * rows, m_lineItems and m_doc.lines. addLineClick appends to all three and deleteLineClick erases
 * the same index from each. btnsaveClick saves a copy of m_doc with the header filled in, adopts
 * that copy only on success, writes the stored amounts back into the grid and locks the form. Only
 * after that does btnprintClick have an id to reread and print.
 */
#include "UFrmDocument.h"

#include "DialogService.h"
#include "DocumentPrint.h"
#include "HandlerGuard.h"
#include "KeyboardFlow.h"
#include "Pinyin.h"
#include "QuantityInput.h"
#include "SqlQuery.h"
#include "UDM.h"
#include "UPublic.h"

#include <QComboBox>
#include <QCompleter>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Grid column indexes, in the order of the six header labels set on GridLines.
enum LineColumn { ColNo, ColItem, ColUnit, ColQuantity, ColPrice, ColAmount };

QLineEdit* addEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// A price or amount typed: digits and at most one point, as the quantity box takes them.
QString priceProblem(const QString& text) {
    if (text.isEmpty())
        return QString();
    return OnlyDigitsAndPoints(text) && text.count(QLatin1Char('.')) <= 1 && text != QLatin1String(".")
               ? QString()
               : QStringLiteral("单价只能输入数字和小数点！");
}

TDecimal decimalOf(const QString& text) { return TDecimal::parseStored(text); }

} // namespace

TFrmDocument::TFrmDocument(TDocumentKind kind, QWidget* owner) : QDialog(owner), m_kind(kind) {
    setObjectName(QStringLiteral("FrmDocument"));
    setWindowTitle(DocumentKindName(kind) + QStringLiteral(" - ") + CurrentProjectNo +
                   QLatin1Char(' ') + CurrentProjectName);
    m_doc.kind = kind;

    // ---- header
    DTPRQ = new QDateEdit(QDate::currentDate(), this);
    DTPRQ->setObjectName(QStringLiteral("DTPRQ"));
    DTPRQ->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPRQ->setCalendarPopup(true);
    CbbParty = new QComboBox(this);
    CbbParty->setObjectName(QStringLiteral("CbbParty"));
    CbbParty->setEditable(true);
    CbbParty->setInsertPolicy(QComboBox::NoInsert);
    // A receipt names a supplier and an issue names a team. Both the party list and its caption
    // follow this choice.
    const TPartyKind partyKind = receipt() ? TPartyKind::Supplier : TPartyKind::Team;
    CbbParty->addItems(DMProject->Read_PartyNames(partyKind));
    // Nothing is preselected, so a party must be picked or typed. NoInsert keeps typed names out
    // of the list; the list only grows through RememberParty after a save.
    CbbParty->setCurrentIndex(-1);
    // Contains-matching lets any part of a name find it, not only its start.
    CbbParty->completer()->setFilterMode(Qt::MatchContains);
    CbbParty->completer()->setCompletionMode(QCompleter::PopupCompletion);
    EdtParty1 = addEdit(this, "EdtParty1");
    EdtParty2 = addEdit(this, "EdtParty2");
    EdtBZ = addEdit(this, "EdtBZ");
    LbNumber = new QLabel(QStringLiteral("（保存后生成）"), this);
    LbNumber->setObjectName(QStringLiteral("LbNumber"));

    auto* header = new QGridLayout;
    const auto caption = [this](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    header->addWidget(caption(QStringLiteral("单号："), LbNumber), 0, 0);
    header->addWidget(LbNumber, 0, 1);
    header->addWidget(caption(QStringLiteral("日期："), DTPRQ), 0, 2);
    header->addWidget(DTPRQ, 0, 3);
    header->addWidget(caption(TPartyData::PartyCaption(partyKind) + QStringLiteral("："), CbbParty), 1, 0);
    header->addWidget(CbbParty, 1, 1);
    header->addWidget(caption(receipt() ? QStringLiteral("送货单号：") : QStringLiteral("领料人："), EdtParty1), 1, 2);
    header->addWidget(EdtParty1, 1, 3);
    header->addWidget(caption(receipt() ? QStringLiteral("送货人：") : QStringLiteral("使用部位："), EdtParty2), 2, 0);
    header->addWidget(EdtParty2, 2, 1);
    header->addWidget(caption(QStringLiteral("备注："), EdtBZ), 2, 2);
    header->addWidget(EdtBZ, 2, 3);
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 1);

    // ---- the row a line is typed in
    CbbItem = new QComboBox(this);
    CbbItem->setObjectName(QStringLiteral("CbbItem"));
    CbbItem->setMinimumWidth(300);
    InstallPinyinJump(CbbItem);
    InstallArrowOpensList(CbbItem);
    EdtSL = addEdit(this, "EdtSL");
    LbSLHint = new QLabel(this);
    LbSLHint->setObjectName(QStringLiteral("LbSLHint"));
    LbSLHint->setStyleSheet(QStringLiteral("color: red;"));
    LbSLHint->hide();
    InstallQuantityInput(EdtSL, LbSLHint);
    EdtDJ = addEdit(this, "EdtDJ");
    // For an issue this box is filled by linePrice from the average cost, not typed.
    EdtDJ->setReadOnly(!receipt()); // an issue goes out at the average the program works out
    LbJE = new QLabel(this);
    LbJE->setObjectName(QStringLiteral("LbJE"));
    LbJE->setMinimumWidth(90);
    BtnAddLine = new QPushButton(QStringLiteral("添加行"), this);
    BtnAddLine->setObjectName(QStringLiteral("BtnAddLine"));
    BtnDelLine = new QPushButton(QStringLiteral("删除行"), this);
    BtnDelLine->setObjectName(QStringLiteral("BtnDelLine"));
    auto* entry = new QHBoxLayout;
    entry->addWidget(caption(QStringLiteral("物品："), CbbItem));
    entry->addWidget(CbbItem, 3);
    entry->addWidget(caption(QStringLiteral("数量："), EdtSL));
    entry->addWidget(EdtSL, 1);
    entry->addWidget(caption(receipt() ? QStringLiteral("单价：") : QStringLiteral("成本单价："), EdtDJ));
    entry->addWidget(EdtDJ, 1);
    entry->addWidget(new QLabel(QStringLiteral("金额："), this));
    entry->addWidget(LbJE);
    entry->addWidget(BtnAddLine);
    entry->addWidget(BtnDelLine);

    // ---- lines and totals
    GridLines = new QTableWidget(0, 6, this);
    GridLines->setObjectName(QStringLiteral("GridLines"));
    GridLines->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("物品名称及规格型号"),
                                          QStringLiteral("单位"), QStringLiteral("数量"),
                                          receipt() ? QStringLiteral("单价") : QStringLiteral("成本单价"),
                                          QStringLiteral("金额")});
    GridLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridLines->setSelectionMode(QAbstractItemView::SingleSelection);
    GridLines->verticalHeader()->hide();
    GridLines->horizontalHeader()->setSectionResizeMode(ColItem, QHeaderView::Stretch);
    for (int c : {ColNo, ColUnit})
        GridLines->setColumnWidth(c, 60);
    LbTotal = new QLabel(this);
    LbTotal->setObjectName(QStringLiteral("LbTotal"));
    LbTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    btnsave = new QPushButton(QStringLiteral("保存"), this);
    btnsave->setObjectName(QStringLiteral("btnsave"));
    btnprint = new QPushButton(QStringLiteral("打印"), this);
    btnprint->setObjectName(QStringLiteral("btnprint"));
    // Printing rereads the document by m_doc.id, which only exists after a successful save, and
    // lockSaved is what enables this button.
    btnprint->setEnabled(false); // what is printed is the saved document, with its number
    btnclose = new QPushButton(QStringLiteral("关闭"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LbTotal, 1);
    buttons->addWidget(btnsave);
    buttons->addWidget(btnprint);
    buttons->addWidget(btnclose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(entry);
    layout->addWidget(LbSLHint);
    layout->addWidget(GridLines, 1);
    layout->addLayout(buttons);
    resize(900, 560);

    // Enter walks the fields; only 保存 stores, never a stray Enter.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    // Enter on the last header field moves on to the item. Enter on the last field of the line row
    // adds the line, which is the same action as 添加行.
    InstallEnterFlow(this, {DTPRQ, CbbParty, EdtParty1, EdtParty2, EdtBZ}, [this] { CbbItem->setFocus(); });
    InstallEnterFlow(this, {CbbItem, EdtSL, EdtDJ}, [this] { Guarded(this, [this] { addLineClick(); }); });

    connect(EdtSL, &QLineEdit::textChanged, this, [this] { Guarded(this, [this] { showLineAmount(); }); });
    // Only a receipt's typed price drives the amount. For an issue, linePrice fills EdtDJ itself
    // while the amount is being shown.
    if (receipt())
        connect(EdtDJ, &QLineEdit::textChanged, this, [this] { Guarded(this, [this] { showLineAmount(); }); });
    connect(CbbItem, &QComboBox::currentIndexChanged, this, [this] { Guarded(this, [this] { showLineAmount(); }); });
    // The date matters for an issue: the average cost is read as of the document date, so the
    // shown price and amount are redone when it changes.
    connect(DTPRQ, &QDateEdit::dateChanged, this, [this] { Guarded(this, [this] { showLineAmount(); }); });
    connect(BtnAddLine, &QPushButton::clicked, this, GUARDED(this, addLineClick));
    connect(BtnDelLine, &QPushButton::clicked, this, GUARDED(this, deleteLineClick));
    connect(btnsave, &QPushButton::clicked, this, GUARDED(this, btnsaveClick));
    connect(btnprint, &QPushButton::clicked, this, GUARDED(this, btnprintClick));
    connect(btnclose, &QPushButton::clicked, this, &QDialog::reject);

    // Loading runs after the wiring, so CbbItem's index changes during loading also run
    // showLineAmount. They leave LbJE empty while no quantity is typed.
    loadItems();
    showTotal();
}

// After this runs, m_items[i] is the item shown at CbbItem index i. linePrice and addLineClick
// rely on that to turn the combo's index into an item.
void TFrmDocument::loadItems() {
    TQuery list(DMProject->ASQLite3DB);
    DMProject->Read_JCK_Info(list); // a failed read was shown; the list stays empty
    const int no = list.FieldIndex(QStringLiteral("SBXH")), name = list.FieldIndex(QStringLiteral("SBMC")),
              model = list.FieldIndex(QStringLiteral("SBGG")), unit = list.FieldIndex(QStringLiteral("SBDW"));
    for (int r = 0; r < list.RecordCount(); ++r)
        m_items.push_back({list.ValueText(r, no), list.ValueText(r, name), list.ValueText(r, model),
                           list.ValueText(r, unit)});
    // In pinyin order of the names, so typed initials find the first of a name and its models
    // follow it.
    QStringList names;
    for (const Item& it : m_items)
        names << it.name;
    // Each name gets one rank, its position in pinyin order. The stable sort then groups the items
    // by name and keeps catalogue order within a name. Example: items A (name X), B (name Y) and C
    // (name X), with X before Y in pinyin, are listed as A, C, B.
    names.removeDuplicates();
    Pinyin::SortByPinyin(names);
    QHash<QString, int> rank;
    for (int i = 0; i < names.size(); ++i)
        rank.insert(names[i], i);
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&](const Item& a, const Item& b) { return rank.value(a.name) < rank.value(b.name); });
    for (const Item& it : m_items)
        CbbItem->addItem(QStringLiteral("%1  %2  %3").arg(it.name, it.model, it.unit));
    // No item is chosen at first; addLineClick refuses an index below zero.
    CbbItem->setCurrentIndex(-1);
}

// Returns no value when there is no usable price: for a receipt, an empty or malformed typed
// price; for an issue, no item chosen or no average returned. For an issue it also writes the
// average, rounded to 4 places, into EdtDJ, or clears EdtDJ when there is none.
std::optional<TDecimal> TFrmDocument::linePrice() {
    if (receipt()) {
        const QString typed = EdtDJ->text().trimmed();
        if (typed.isEmpty() || !priceProblem(typed).isEmpty())
            return std::nullopt;
        return decimalOf(typed);
    }
    const int index = CbbItem->currentIndex();
    if (index < 0)
        return std::nullopt;
    const auto average = DMProject->Read_AverageCost(CurrentProjectNo, m_items[size_t(index)].number,
                                                     DTPRQ->date().toString(QStringLiteral("yyyy-MM-dd")));
    EdtDJ->setText(average ? average->roundedTo(4).toString() : QString());
    return average;
}

void TFrmDocument::showLineAmount() {
    const QString quantity = EdtSL->text().trimmed();
    const auto price = linePrice();
    // Any missing piece (no quantity, a quantity with a problem, or no price) leaves the amount
    // blank rather than showing a partial figure.
    if (quantity.isEmpty() || !QuantityProblem(quantity).isEmpty() || !price) {
        LbJE->clear();
        return;
    }
    // The amount is worked from the quantity and price and shown with 2 decimals. It is this text
    // that addLineClick later copies into the grid's amount column.
    LbJE->setText(decimalOf(quantity).timesRatio(*price, TDecimal::parse(QStringLiteral("1")), 2).toFixed(2));
}

// Rows with an empty amount add nothing but still count as rows. Example: amounts 7.50, empty and
// 2.00 show as "共 3 行    金额合计：9.50".
void TFrmDocument::showTotal() {
    TDecimal total;
    for (int r = 0; r < GridLines->rowCount(); ++r)
        if (!GridLines->item(r, ColAmount)->text().isEmpty())
            total += decimalOf(GridLines->item(r, ColAmount)->text());
    LbTotal->setText(QStringLiteral("共 %1 行    金额合计：%2").arg(GridLines->rowCount()).arg(total.toFixed(2)));
}

// Checks run in order (item, then quantity, then a receipt's price). The first failure shows its
// message, focuses its field and adds nothing. A receipt with an empty price passes, because
// priceProblem accepts empty text.
void TFrmDocument::addLineClick() {
    const int index = CbbItem->currentIndex();
    if (index < 0) {
        ShowInfo(this, QStringLiteral("请选择物品！"));
        CbbItem->setFocus();
        return;
    }
    const QString quantity = EdtSL->text().trimmed();
    if (const QString problem = quantity.isEmpty() ? QStringLiteral("请填写数量！") : QuantityProblem(quantity);
        !problem.isEmpty()) {
        ShowInfo(this, problem);
        EdtSL->setFocus();
        return;
    }
    if (receipt()) {
        if (const QString problem = priceProblem(EdtDJ->text().trimmed()); !problem.isEmpty()) {
            ShowInfo(this, problem);
            EdtDJ->setFocus();
            return;
        }
    }
    const Item& item = m_items[size_t(index)];
    const int row = GridLines->rowCount();
    GridLines->insertRow(row);
    // Name and model are trimmed together, so an item without a model leaves no trailing blank in
    // the grid.
    const QString texts[] = {QString::number(row + 1), (item.name + QLatin1Char(' ') + item.model).trimmed(),
                             item.unit, quantity, EdtDJ->text().trimmed(), LbJE->text()};
    for (int c = 0; c < 6; ++c) {
        auto* cell = new QTableWidgetItem(texts[c]);
        // The row number and the numeric columns from quantity onward are right-aligned.
        if (c == ColNo || c >= ColQuantity)
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        GridLines->setItem(row, c, cell);
    }
    m_lineItems.push_back(item);
    // An issue line carries no price here; its price and amount come back from the save and are
    // written into the grid in btnsaveClick.
    m_doc.lines.push_back({item.number, quantity, receipt() ? EdtDJ->text().trimmed() : QString(), {}, 0, 0});
    showTotal();
    // Ready for the next line: the item stays chosen if the next is of the same name.
    EdtSL->clear();
    if (receipt())
        EdtDJ->clear();
    CbbItem->setFocus();
}

void TFrmDocument::deleteLineClick() {
    const int row = GridLines->currentRow();
    // A saved document (non-zero id) takes no deletions; it gets the same message as having no row
    // selected.
    if (row < 0 || m_doc.id != 0) {
        ShowInfo(this, QStringLiteral("请先选择需要删除的内容！"));
        return;
    }
    GridLines->removeRow(row);
    // The same index is erased from the grid, m_lineItems and m_doc.lines, so the three stay
    // aligned. The remaining rows are then renumbered from 1.
    m_lineItems.erase(m_lineItems.begin() + row);
    m_doc.lines.erase(m_doc.lines.begin() + row);
    for (int r = 0; r < GridLines->rowCount(); ++r)
        GridLines->item(r, ColNo)->setText(QString::number(r + 1));
    showTotal();
}

void TFrmDocument::btnsaveClick() {
    // An empty document is refused before anything is read from the header.
    if (m_doc.lines.empty()) {
        ShowInfo(this, QStringLiteral("请至少添加一行物品！"));
        CbbItem->setFocus();
        return;
    }
    const QString party = CbbParty->currentText().trimmed();
    // The header is filled into a copy. If the save is refused, m_doc keeps only the lines typed
    // so far and the form stays editable.
    TDocument doc = m_doc;
    doc.projectNo = CurrentProjectNo;
    doc.date = DTPRQ->date().toString(QStringLiteral("yyyy-MM-dd"));
    (receipt() ? doc.supplier : doc.team) = party;
    (receipt() ? doc.deliveryNote : doc.takenBy) = EdtParty1->text().trimmed();
    (receipt() ? doc.deliveredBy : doc.placeOfUse) = EdtParty2->text().trimmed();
    doc.remark = EdtBZ->text().trimmed();
    // A refused document (a line below zero names itself) has been shown; the lines stay.
    if (!DMProject->Save_Document(doc))
        return;
    m_doc = doc;
    // A new name joins the list for the next document; should that fail (shown), the document
    // is saved all the same.
    DMProject->RememberParty(receipt() ? TPartyKind::Supplier : TPartyKind::Team, party);
    // The loop is bounded by both the grid and the saved lines, so it never indexes past either
    // one.
    for (int r = 0; r < GridLines->rowCount() && size_t(r) < m_doc.lines.size(); ++r) {
        GridLines->item(r, ColAmount)->setText(m_doc.lines[size_t(r)].amount);
        // For an issue, the unit cost is worked back from the stored amount and the quantity, to 4
        // places. Lines saved without an amount keep their grid price cell as it was.
        if (!receipt() && !m_doc.lines[size_t(r)].amount.isEmpty())
            GridLines->item(r, ColPrice)->setText(decimalOf(m_doc.lines[size_t(r)].amount)
                                                      .timesRatio(TDecimal::parse(QStringLiteral("1")),
                                                                  decimalOf(m_doc.lines[size_t(r)].quantity), 4)
                                                      .toString());
    }
    showTotal();
    lockSaved();
    ShowInfo(this, QStringLiteral("%1已保存，单号：%2").arg(DocumentKindName(m_kind), m_doc.number));
}

// Everything that could change the saved document is disabled, and focus moves to 打印 as the next
// step.
void TFrmDocument::lockSaved() {
    LbNumber->setText(m_doc.number);
    for (QWidget* w : std::initializer_list<QWidget*>{DTPRQ, CbbParty, EdtParty1, EdtParty2, EdtBZ, CbbItem,
                                                      EdtSL, EdtDJ, BtnAddLine, BtnDelLine, btnsave})
        w->setEnabled(false);
    btnprint->setEnabled(true);
    btnprint->setFocus();
}

void TFrmDocument::btnprintClick() {
    // Nothing is printed before the first save.
    if (m_doc.id == 0)
        return;
    // What is stored is printed, as any later reprint of it will be.
    TDocument stored;
    if (!DMProject->Read_Document(m_doc.id, stored))
        return;
    std::vector<TPrintedItem> items;
    for (const TDocumentLine& line : stored.lines) {
        // A line whose item is no longer in the catalogue prints with empty name, model and unit
        // rather than stopping the print.
        const auto item = DMProject->Read_CatalogueItem(line.itemNo).value_or(TCatalogueData::TCatalogueItem{});
        items.push_back({item.name, item.model, item.unit});
    }
    // The document is marked as printed only when PrintDocument reports success.
    if (PrintDocument(this, stored, items, QStringLiteral("项目：") + CurrentProjectNo + QLatin1Char(' ') +
                                               CurrentProjectName))
        DMProject->Mark_DocumentPrinted(stored.id);
}
