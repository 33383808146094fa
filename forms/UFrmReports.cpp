/*
 * Builds a two-page report window over the current project. The ledger page narrows the item step
 * by step: the name search fills the names, choosing a name fills the models, choosing a model
 * fills the units with item numbers as their data, and only a chosen unit yields the item number
 * the ledger read needs. A ledger read also sets the footer totals and compares the closing
 * balance plus later movements with the item's stored balance row. The summary page reads every
 * item's period totals and keeps the last search so 统计 repeats it with new dates; a double click
 * carries a row's item and dates to the ledger and runs it.
 */
#include "UFrmReports.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "GridExport.h"
#include "GridPrinter.h"
#include "HandlerGuard.h"
#include "KeyboardFlow.h"
#include "Pinyin.h"
#include "SearchPanel.h"
#include "UDM.h"
#include "UPublic.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The label is the edit's buddy, so its mnemonic moves focus to the date; both go into the given
// row, label first.
QDateEdit* addDate(QWidget* parent, QHBoxLayout* row, const QString& name, const QString& caption,
                   const QDate& date) {
    auto* edit = new QDateEdit(date, parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    auto* label = new QLabel(caption, parent);
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit);
    return edit;
}

// T must be a widget that can be built from a parent alone; the fixed width keeps the row's
// controls from stretching.
template <typename T>
T* addLabelled(QWidget* parent, QHBoxLayout* row, const QString& name, const QString& caption,
               int width) {
    auto* control = new T(parent);
    control->setObjectName(name);
    control->setFixedWidth(width);
    auto* label = new QLabel(caption, parent);
    label->setBuddy(control);
    row->addWidget(label);
    row->addWidget(control);
    return control;
}

// The same format as the display, used both for the query bounds and for the title lines.
QString dayText(const QDateEdit* edit) { return edit->date().toString(QStringLiteral("yyyy-MM-dd")); }

// A footer text per column, set after every read (the totals change with the range).
std::vector<GridColumn> withFooters(std::vector<GridColumn> columns, const QStringList& texts) {
    // The loop stops at the shorter list, so extra texts are ignored and later columns keep their
    // own footer; an empty text also leaves its column as given. With LedgerColumns' ten columns
    // and the ten texts from btnTZSearchClick, columns 2, 3 and 7 get no footer.
    for (size_t i = 0; i < columns.size() && int(i) < texts.size(); ++i)
        if (!texts[int(i)].isEmpty()) {
            columns[i].footer = GridFooter::Text;
            columns[i].footerText = texts[int(i)];
        }
    return columns;
}

DataGrid* makeGrid(QWidget* parent, const QString& name, const std::vector<GridColumn>& columns,
                   TQuery* query) {
    auto* grid = new DataGrid(parent);
    grid->setObjectName(name);
    grid->setColumns(columns);
    grid->setQuery(query);
    return grid;
}

} // namespace

// These columns line up by position with the ten footer texts in btnTZSearchClick; a column added
// or moved here has to move there too.
std::vector<GridColumn> TFrmReports::LedgerColumns() {
    return {
        {QStringLiteral("RQ"), QStringLiteral("日期"), 150},
        {QStringLiteral("LB"), QStringLiteral("类别"), 90},
        {QStringLiteral("DJH"), QStringLiteral("单据号"), 150},
        {QStringLiteral("RKSL"), QStringLiteral("入库数量"), 110},
        {QStringLiteral("CKSL"), QStringLiteral("出库数量"), 110},
        {QStringLiteral("JCSL"), QStringLiteral("结存"), 110},
        {QStringLiteral("BZ"), QStringLiteral("备注"), 440},
        {QStringLiteral("RKJE"), QStringLiteral("入库金额"), 110},
        {QStringLiteral("CKJE"), QStringLiteral("出库金额"), 110},
        {QStringLiteral("JCJE"), QStringLiteral("结存金额"), 110},
    };
}

// These twelve columns line up by position with the footer texts in readSummary.
std::vector<GridColumn> TFrmReports::SummaryColumns() {
    return {
        {QStringLiteral("SBXH"), QStringLiteral("物品编号"), 80},
        {QStringLiteral("SBMC"), QStringLiteral("物品名称"), 260},
        {QStringLiteral("SBGG"), QStringLiteral("规格型号"), 330},
        {QStringLiteral("SBDW"), QStringLiteral("单位"), 70},
        {QStringLiteral("QCJC"), QStringLiteral("期初结存"), 105},
        {QStringLiteral("BQRK"), QStringLiteral("本期入库"), 105},
        {QStringLiteral("BQCK"), QStringLiteral("本期出库"), 105},
        {QStringLiteral("QMJC"), QStringLiteral("期末结存"), 105},
        {QStringLiteral("QCJE"), QStringLiteral("期初金额"), 105},
        {QStringLiteral("BQRKJE"), QStringLiteral("本期入库金额"), 105},
        {QStringLiteral("BQCKJE"), QStringLiteral("本期出库金额"), 105},
        {QStringLiteral("QMJE"), QStringLiteral("期末金额"), 105},
    };
}

TFrmReports::TFrmReports(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmReports"));
    setWindowTitle(QStringLiteral("报表查询"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(1234, 617);
    const QDate today = QDate::currentDate();
    // Both pages open on the range from the first of the current month to today.
    const QDate monthStart(today.year(), today.month(), 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // ---- 物品台账
    TabSheet_TZ = new QWidget(PageControl);
    TabSheet_TZ->setObjectName(QStringLiteral("TabSheet_TZ"));
    PageControl->addTab(TabSheet_TZ, QStringLiteral("物品台账"));
    auto* tzPage = new QVBoxLayout(TabSheet_TZ);
    auto* itemRow = new QHBoxLayout;
    EdtWPMCJS = addLabelled<QLineEdit>(TabSheet_TZ, itemRow, QStringLiteral("EdtWPMCJS"),
                                       QStringLiteral("名称检索："), 120);
    CbbWPMC = addLabelled<QComboBox>(TabSheet_TZ, itemRow, QStringLiteral("CbbWPMC"),
                                     QStringLiteral("物品名称："), 220);
    CbbGGXH = addLabelled<QComboBox>(TabSheet_TZ, itemRow, QStringLiteral("CbbGGXH"),
                                     QStringLiteral("规格型号："), 260);
    CbbDW = addLabelled<QComboBox>(TabSheet_TZ, itemRow, QStringLiteral("CbbDW"),
                                   QStringLiteral("单位："), 90);
    itemRow->addStretch(1);
    tzPage->addLayout(itemRow);
    auto* rangeRow = new QHBoxLayout;
    DTPTZFrom = addDate(TabSheet_TZ, rangeRow, QStringLiteral("DTPTZFrom"),
                        QStringLiteral("起始日期："), monthStart);
    DTPTZTo = addDate(TabSheet_TZ, rangeRow, QStringLiteral("DTPTZTo"),
                      QStringLiteral("截止日期："), today);
    btnTZSearch = AddPanelButton(TabSheet_TZ, rangeRow, QStringLiteral("btnTZSearch"),
                                 QStringLiteral("查询"));
    BtnTZExport = AddPanelButton(TabSheet_TZ, rangeRow, QStringLiteral("BtnTZExport"),
                                 QStringLiteral("导出数据"));
    BtnTZPrint = AddPanelButton(TabSheet_TZ, rangeRow, QStringLiteral("BtnTZPrint"),
                                QStringLiteral("打印"));
    LbTZCheck = new QLabel(TabSheet_TZ);
    LbTZCheck->setObjectName(QStringLiteral("LbTZCheck"));
    LbTZCheck->setStyleSheet(QStringLiteral("color: red"));
    rangeRow->addWidget(LbTZCheck, 1);
    tzPage->addLayout(rangeRow);
    // Each page reads into its own query on the data module's database, parented to the window so
    // it lives as long as its grid.
    m_ledger = new TQuery(DMProject->ASQLite3DB, this);
    DBGridEh_TZ = makeGrid(TabSheet_TZ, QStringLiteral("DBGridEh_TZ"), LedgerColumns(), m_ledger);
    tzPage->addWidget(DBGridEh_TZ, 1);

    // ---- 收发存汇总
    TabSheet_SFC = new QWidget(PageControl);
    TabSheet_SFC->setObjectName(QStringLiteral("TabSheet_SFC"));
    PageControl->addTab(TabSheet_SFC, QStringLiteral("收发存汇总"));
    auto* sfcPage = new QVBoxLayout(TabSheet_SFC);
    auto* sfcRange = new QHBoxLayout;
    DTPSFCFrom = addDate(TabSheet_SFC, sfcRange, QStringLiteral("DTPSFCFrom"),
                         QStringLiteral("起始日期："), monthStart);
    DTPSFCTo = addDate(TabSheet_SFC, sfcRange, QStringLiteral("DTPSFCTo"),
                       QStringLiteral("截止日期："), today);
    btnSFCQuery = AddPanelButton(TabSheet_SFC, sfcRange, QStringLiteral("btnSFCQuery"),
                                 QStringLiteral("统计"));
    sfcRange->addStretch(1);
    sfcPage->addLayout(sfcRange);
    // The two kinds match by index the columns SBMC and SBGG that btnSearchClick searches.
    Panel_Search = new TSearchPanel({QStringLiteral("物品名称"), QStringLiteral("规格型号")},
                                    TabSheet_SFC);
    // The print button belongs to the search panel; only a pointer to it is kept.
    BtnSFCPrint = Panel_Search->BtnPrint;
    sfcPage->addWidget(Panel_Search);
    m_summary = new TQuery(DMProject->ASQLite3DB, this);
    DBGridEh_SFC = makeGrid(TabSheet_SFC, QStringLiteral("DBGridEh_SFC"), SummaryColumns(), m_summary);
    sfcPage->addWidget(DBGridEh_SFC, 1);

    connect(EdtWPMCJS, &QLineEdit::textChanged, this, GUARDED(this, EdtWPMCJSChange));
    connect(CbbWPMC, &QComboBox::activated, this, GUARDED(this, CbbWPMCSelect));
    connect(CbbGGXH, &QComboBox::activated, this, GUARDED(this, CbbGGXHSelect));
    connect(btnTZSearch, &QPushButton::clicked, this, GUARDED(this, btnTZSearchClick));
    connect(BtnTZExport, &QPushButton::clicked, this, GUARDED(this, BtnTZExportClick));
    connect(BtnTZPrint, &QPushButton::clicked, this, GUARDED(this, BtnTZPrintClick));
    connect(btnSFCQuery, &QPushButton::clicked, this, GUARDED(this, btnSFCQueryClick));
    connect(Panel_Search->btnSearch, &QPushButton::clicked, this, GUARDED(this, btnSearchClick));
    connect(Panel_Search->edtSearch, &QLineEdit::returnPressed, this,
            GUARDED(this, btnSearchClick));
    connect(Panel_Search->BtnRef, &QPushButton::clicked, this, GUARDED(this, BtnRefClick));
    connect(Panel_Search->BtnExport, &QPushButton::clicked, this,
            GUARDED(this, BtnSFCExportClick));
    connect(BtnSFCPrint, &QPushButton::clicked, this, GUARDED(this, BtnSFCPrintClick));
    connect(DBGridEh_SFC->view(), &QTableView::doubleClicked, this,
            GUARDED(this, SummaryDoubleClick));

    // Enter in the name search chooses its only name and goes on to the models.
    InstallEnterChoosesOnly(EdtWPMCJS, CbbWPMC, CbbGGXH);

    EdtWPMCJSChange(); // every catalogue name
}

// ---- ledger -------------------------------------------------------------------------------

void TFrmReports::EdtWPMCJSChange() {
    QStringList names;
    const QString text = TrimText(EdtWPMCJS->text());
    // A failed read leaves all three lists as they were.
    if (!DMProject->Read_CatalogueNames(names, text))
        return;
    Pinyin::SortBySearch(names, text);
    CbbWPMC->clear();
    CbbWPMC->addItems(names);
    // After a refill no name is chosen and models and units are emptied, so no item number stays
    // chosen for a name the new list may no longer show.
    CbbWPMC->setCurrentIndex(-1);
    CbbGGXH->clear();
    CbbDW->clear();
}

bool TFrmReports::loadModels() {
    QStringList models;
    // A failed read returns false and keeps the old models; callers go on regardless.
    if (!DMProject->Read_CatalogueModels(models, CbbWPMC->currentText()))
        return false;
    Pinyin::SortNaturally(models);
    CbbGGXH->clear();
    CbbGGXH->addItems(models);
    // With no model chosen, CbbDW stays empty and chosenItemNo gives nothing until a model and a
    // unit are picked.
    CbbGGXH->setCurrentIndex(-1);
    CbbDW->clear();
    return true;
}

void TFrmReports::CbbWPMCSelect() { loadModels(); }

void TFrmReports::CbbGGXHSelect() {
    QStringList units, numbers;
    CbbDW->clear();
    if (!DMProject->Read_ItemUnits(CbbWPMC->currentText(), CbbGGXH->currentText(), units, numbers))
        return;
    // units and numbers are read as parallel lists: each unit carries its item number as item
    // data.
    for (int i = 0; i < units.size(); ++i)
        CbbDW->addItem(units[i], numbers[i]);
    // One unit decides itself; among several the user chooses.
    CbbDW->setCurrentIndex(units.size() == 1 ? 0 : -1);
}

void TFrmReports::chooseItem(const QString& itemNo, const QString& name, const QString& model,
                             const QString& unit) {
    // Blocking signals keeps the clear from firing EdtWPMCJSChange through its connection; it is
    // then called once directly, which refills the full name list.
    EdtWPMCJS->blockSignals(true);
    EdtWPMCJS->clear();
    EdtWPMCJS->blockSignals(false);
    EdtWPMCJSChange();
    const auto exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
    // An exact, case-sensitive match; a name not in the list gives index -1, and the models read
    // for it come back empty.
    CbbWPMC->setCurrentIndex(CbbWPMC->findText(name, exact));
    loadModels();
    CbbGGXH->setCurrentIndex(CbbGGXH->findText(model, exact));
    CbbGGXHSelect();
    // The unit is found by item number, so the entry chosen belongs to exactly that item even if
    // units repeat.
    const int at = CbbDW->findData(itemNo);
    if (at < 0) { // an item whose name or model changed meanwhile: shown as it was listed
        CbbDW->addItem(unit, itemNo);
        CbbDW->setCurrentIndex(CbbDW->count() - 1);
    } else {
        CbbDW->setCurrentIndex(at);
    }
}

QString TFrmReports::chosenItemNo() const {
    // Without a chosen unit the number is empty, which btnTZSearchClick refuses.
    return CbbDW->currentIndex() < 0 ? QString() : CbbDW->currentData().toString();
}

// Gives "日期：" followed by the from day, " 至 " and the to day, each as yyyy-MM-dd.
QString TFrmReports::rangeLine(const QDateEdit* from, const QDateEdit* to) const {
    return QStringLiteral("日期：") + dayText(from) + QStringLiteral(" 至 ") + dayText(to);
}

void TFrmReports::btnTZSearchClick() {
    const QString itemNo = chosenItemNo();
    if (itemNo.isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择物品（名称、规格型号和单位）！"));
        CbbWPMC->setFocus();
        return;
    }
    // Equal dates pass, so a one-day range is allowed.
    if (DTPTZFrom->date() > DTPTZTo->date()) {
        ShowInfo(this, QStringLiteral("起始日期不能晚于截止日期！"));
        DTPTZFrom->setFocus();
        return;
    }
    // Cleared before reading, so a warning from an earlier item never stays beside a new ledger.
    LbTZCheck->clear();
    const auto totals = DMProject->Read_ItemLedger(*m_ledger, CurrentProjectNo, itemNo,
                                                   dayText(DTPTZFrom), dayText(DTPTZTo));
    // No totals means the read failed; footers and the balance check are left untouched.
    if (!totals)
        return;
    // Ten texts for the ten ledger columns: 合计 under the date, the in and out quantities, the
    // closing quantity prefixed with 期末, and the three amounts to two decimals.
    DBGridEh_TZ->setColumns(withFooters(
        LedgerColumns(), {QStringLiteral("合计"), QString(), QString(), totals->in.toString(),
                          totals->out.toString(),
                          QStringLiteral("期末：") + totals->closing.toString(), QString(),
                          totals->inAmount.toFixed(2), totals->outAmount.toFixed(2),
                          totals->closingAmount.toFixed(2)}));
    // What the movements give today must be the item's balance row.
    const auto stored = DMProject->Read_ItemStock(itemNo, CurrentProjectNo);
    if (!stored)
        return;
    // The range's closing plus totals->later gives today's balance; rounding it to the stored
    // significant digits lets it equal a value parsed from the stored text.
    const TDecimal book = (totals->closing + totals->later).roundedToSignificant(TDecimal::kStoredDigits);
    // A missing balance row compares as a default TDecimal, and the message then shows （无） in
    // place of a number.
    const TDecimal kept = stored->isEmpty() ? TDecimal() : TDecimal::parseStored(*stored);
    if (!(book == kept))
        LbTZCheck->setText(QStringLiteral("出入库记录结存 %1 与库存记录 %2 不符，请用“数据维护 → 库存核对”检查。")
                               .arg(book.toString(), stored->isEmpty() ? QStringLiteral("（无）") : kept.toString()));
}

QStringList TFrmReports::ledgerTitleLines() const {
    const QString item = CbbWPMC->currentText() + QLatin1Char(' ') + CbbGGXH->currentText() +
                         QLatin1Char(' ') + CbbDW->currentText();
    // Three lines: the project line, the item as name, model and unit joined by spaces, and the
    // ledger's date range.
    return {ProjectTitleLine(), QStringLiteral("物品：") + item, rangeLine(DTPTZFrom, DTPTZTo)};
}

QStringList TFrmReports::summaryTitleLines() const {
    return {ProjectTitleLine(), rangeLine(DTPSFCFrom, DTPSFCTo)};
}

void TFrmReports::BtnTZExportClick() {
    ExportGridToXls(this, DBGridEh_TZ, QStringLiteral("物品台账已经保存到 "), QStringLiteral("物品台账"),
                    ledgerTitleLines());
}

void TFrmReports::BtnTZPrintClick() {
    PrintTable(this, GridPrintTable(DBGridEh_TZ, QStringLiteral("物品台账"), ledgerTitleLines()));
}

// ---- summary ------------------------------------------------------------------------------

void TFrmReports::readSummary(const TListSearch& search) {
    // A reversed range stops before the search is kept, so the kept search stays the last one that
    // was run.
    if (DTPSFCFrom->date() > DTPSFCTo->date()) {
        ShowInfo(this, QStringLiteral("起始日期不能晚于截止日期！"));
        DTPSFCFrom->setFocus();
        return;
    }
    // Kept before the read, so 统计 repeats this search even when the read fails.
    m_summarySearch = search;
    const auto totals = DMProject->Read_PeriodSummary(*m_summary, CurrentProjectNo, dayText(DTPSFCFrom),
                                                      dayText(DTPSFCTo), search);
    if (!totals)
        return;
    // Tons, metres and sheets add up to nothing: quantities are totalled only in one unit.
    const auto total = [&](const TDecimal& sum) { return totals->oneUnit ? sum.toString() : QString(); };
    DBGridEh_SFC->setColumns(withFooters(
        SummaryColumns(), {QStringLiteral("共计："), QString::number(totals->rows) + QStringLiteral(" 种物品"),
                           QString(), totals->oneUnit ? QStringLiteral("合计") : QString(),
                           total(totals->opening), total(totals->in), total(totals->out),
                           total(totals->closing), totals->openingAmount.toFixed(2),
                           totals->inAmount.toFixed(2), totals->outAmount.toFixed(2),
                           totals->closingAmount.toFixed(2)}));
}

// Repeats the kept search, empty at first, with the dates now set.
void TFrmReports::btnSFCQueryClick() { readSummary(m_summarySearch); }

void TFrmReports::btnSearchClick() {
    const QString text = Panel_Search->checkedSearchText();
    if (text.isEmpty())
        return;
    static const char* const columns[] = {"SBMC", "SBGG"};
    const int kind = Panel_Search->cbblist->currentIndex();
    // An index outside the two columns, such as -1 when nothing is chosen, reads nothing.
    if (kind < 0 || kind >= int(std::size(columns)))
        return;
    readSummary({QLatin1String(columns[kind]), text});
}

void TFrmReports::BtnRefClick() {
    // The panel is reset and an empty search reads every item; it also becomes the kept search.
    Panel_Search->reset();
    readSummary({});
}

void TFrmReports::BtnSFCExportClick() {
    ExportGridToXls(this, DBGridEh_SFC, QStringLiteral("收发存汇总已经保存到 "),
                    QStringLiteral("收发存汇总"), summaryTitleLines());
}

void TFrmReports::BtnSFCPrintClick() {
    PrintTable(this, GridPrintTable(DBGridEh_SFC, QStringLiteral("收发存汇总"), summaryTitleLines()));
}

void TFrmReports::SummaryDoubleClick() {
    // A row with an empty item number does nothing.
    const QString itemNo = DBGridEh_SFC->currentFieldText(QStringLiteral("SBXH"));
    if (itemNo.isEmpty())
        return;
    chooseItem(itemNo, DBGridEh_SFC->currentFieldText(QStringLiteral("SBMC")),
               DBGridEh_SFC->currentFieldText(QStringLiteral("SBGG")),
               DBGridEh_SFC->currentFieldText(QStringLiteral("SBDW")));
    // The dates are copied after chooseItem and before the read, so the ledger covers the same
    // period as the summary.
    DTPTZFrom->setDate(DTPSFCFrom->date());
    DTPTZTo->setDate(DTPSFCTo->date());
    PageControl->setCurrentWidget(TabSheet_TZ);
    // The ledger's own checks still run; chooseItem has already made sure a unit is chosen, adding
    // the row's unit if the list lacks it.
    btnTZSearchClick();
}
