/*
 * A stock count page, its table model and a history page. TStockTakeModel holds one row per item,
 * with book and counted quantities kept as text. It works out each difference, colours rows that
 * differ and lets only the counted column be edited. Each edit goes through a save callback that
 * the page installs, which checks the quantity and stores it at once. The first stored quantity
 * opens a count in the data module, and changing the date, posting and discarding all depend on
 * the countNo learned then. TFrmStockTakeHistory lists posted counts and reprints the sheet stored
 * with one, reusing the model to format its rows.
 */
#include "UFrmStockTake.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "GridPrinter.h"
#include "HandlerGuard.h"
#include "QuantityInput.h"
#include "UPublic.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// Row backgrounds matching the page's legend: green for a surplus, red for a shortage.
const QColor kSurplus(0xdf, 0xf2, 0xdf), kShortage(0xfa, 0xdc, 0xdc);

// The editors' quantity box as the cell editor: digits and points only, full-width ones mapped,
// and the same hint (on the page's bar) for what it refuses.
class TCountDelegate : public QStyledItemDelegate {
public:
    TCountDelegate(QLabel* hint, QObject* parent) : QStyledItemDelegate(parent), m_hint(hint) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("EdtSPSL"));
        InstallQuantityInput(edit, m_hint);
        return edit;
    }

private:
    QLabel* m_hint;
};

} // namespace

// ---- the model -----------------------------------------------------------------------------

void TStockTakeModel::setRows(std::vector<TDMProject::TStockTakeRow> rows) {
    // A model reset so attached views drop their old indices before the rows are replaced.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Uncounted rows have no difference. Otherwise it is counted minus book in decimal arithmetic; for
// example, book "10" and counted "7.5" give −2.5, a shortage.
std::optional<TDecimal> TStockTakeModel::difference(const TDMProject::TStockTakeRow& row) {
    if (row.counted.isEmpty())
        return std::nullopt;
    return TDecimal::parseStored(row.counted) - TDecimal::parseStored(row.book);
}

QString TStockTakeModel::cellText(int row, int column) const {
    const auto& r = m_rows[size_t(row)];
    switch (column) {
    // The number shown is the row's position, not a stored value.
    case ColNo: return QString::number(row + 1);
    case ColName: return r.name;
    case ColModel: return r.model;
    case ColUnit: return r.unit;
    case ColBook: return r.book;
    case ColCounted: return r.counted;
    case ColDifference: {
        const auto d = difference(r);
        // Only positive differences get a "+": counted 12 against book 10 shows "+2", and an equal
        // count shows "0".
        return !d ? QString() : d->isNegative() || d->isZero() ? d->toString()
                                                               : QStringLiteral("+") + d->toString();
    }
    default: return QString();
    }
}

int TStockTakeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TStockTakeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount;
}

QVariant TStockTakeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // The quantity columns from ColBook onward are right-aligned.
        return index.column() >= ColBook ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::BackgroundRole: {
        const auto d = difference(m_rows[size_t(index.row())]);
        if (!d || d->isZero())
            return {};
        return d->isNegative() ? kShortage : kSurplus;
    }
    default:
        return {};
    }
}

bool TStockTakeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Edits are refused outside the counted column, for roles other than edit, and while no save
    // callback is set.
    if (role != Qt::EditRole || index.column() != ColCounted || !save)
        return false;
    auto& row = m_rows[size_t(index.row())];
    const QString counted = TrimText(value.toString());
    // An unchanged value is not stored again. If the save refuses, the cell keeps its old value
    // and the editor's text is dropped. An empty text passes through and clears the count.
    if (counted == row.counted || !save(row, counted))
        return false;
    row.counted = counted;
    // The whole row is reported changed because the difference and the background follow the
    // counted value.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColCount - 1));
    return true;
}

QVariant TStockTakeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The order must match the column enum that cellText switches on.
    static const char* const titles[] = {"序号", "物品名称", "规格型号", "单位",
                                         "账面数量", "实盘数量", "差异"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(titles[section]);
}

Qt::ItemFlags TStockTakeModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == ColCounted)
        f |= Qt::ItemIsEditable;
    return f;
}

// Same column order as cellText, so a print cell function can pass the column index straight
// through.
std::vector<TPrintColumn> CountSheetColumns() {
    return {{QStringLiteral("序号"), 50, true},     {QStringLiteral("物品名称"), 200},
            {QStringLiteral("规格型号"), 200},       {QStringLiteral("单位"), 50},
            {QStringLiteral("账面数量"), 80, true}, {QStringLiteral("实盘数量"), 80},
            {QStringLiteral("差异"), 70}};
}

// ---- the count page ------------------------------------------------------------------------

TFrmStockTake::TFrmStockTake(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmStockTake"));
    auto* caption = new QLabel(QStringLiteral("盘点日期："), this);
    DTPPDRQ = new QDateEdit(this);
    DTPPDRQ->setObjectName(QStringLiteral("DTPPDRQ"));
    DTPPDRQ->setDisplayFormat(ShortDateFormat);
    DTPPDRQ->setCalendarPopup(true);
    DTPPDRQ->setDate(QDate::currentDate());
    caption->setBuddy(DTPPDRQ);
    LbPDZT = new QLabel(this);
    LbPDZT->setObjectName(QStringLiteral("LbPDZT"));
    auto* legend = new QLabel(QStringLiteral("有差异的行：盘盈绿色，盘亏红色"), this);
    LbSPSLHint = new QLabel(this);
    LbSPSLHint->setObjectName(QStringLiteral("LbSPSLHint"));
    LbSPSLHint->setStyleSheet(QStringLiteral("color: red;"));
    LbSPSLHint->hide();
    BtnPostCount = new QPushButton(QStringLiteral("生成盘点调整"), this);
    BtnPostCount->setObjectName(QStringLiteral("BtnPostCount"));
    BtnDiscardCount = new QPushButton(QStringLiteral("放弃盘点"), this);
    BtnDiscardCount->setObjectName(QStringLiteral("BtnDiscardCount"));
    for (QPushButton* b : {BtnPostCount, BtnDiscardCount})
        b->setAutoDefault(false);

    model = new TStockTakeModel(this);
    // The model is a child of this page, so the captured this lives at least as long as the
    // callback.
    model->save = [this](const TDMProject::TStockTakeRow& row, const QString& counted) {
        return saveCount(row, counted);
    };
    // The state line counts the rows as they show their quantities.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { showState(); });
    GridCount = new QTableView(this);
    GridCount->setObjectName(QStringLiteral("GridCount"));
    GridCount->setModel(model);
    GridCount->setFont(QFont(QStringLiteral("宋体")));
    auto* delegate = new TCountDelegate(LbSPSLHint, GridCount);
    GridCount->setItemDelegateForColumn(TStockTakeModel::ColCounted, delegate);
    // AnyKeyPressed lets typing a digit start editing directly.
    GridCount->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    GridCount->verticalHeader()->hide();
    GridCount->verticalHeader()->setDefaultSectionSize(GridCount->fontMetrics().height() + 8);
    const int widths[] = {60, 300, 400, 60, 100, 100, 100};
    for (int c = 0; c < TStockTakeModel::ColCount; ++c)
        GridCount->setColumnWidth(c, widths[c]);
    // Enter in a cell stores it and goes on to the next row's count.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                const int next = GridCount->currentIndex().row() + 1;
                // Only Enter closes the editor with SubmitModelCache. Tab and Escape, and Enter in
                // the last row, leave the cursor where it is.
                if (hint != QAbstractItemDelegate::SubmitModelCache || next >= model->rowCount())
                    return;
                const QModelIndex target = model->index(next, TStockTakeModel::ColCounted);
                GridCount->setCurrentIndex(target);
                GridCount->edit(target);
            });

    auto* bar = new QHBoxLayout;
    bar->addWidget(caption);
    bar->addWidget(DTPPDRQ);
    bar->addSpacing(12);
    bar->addWidget(LbPDZT, 1);
    bar->addWidget(LbSPSLHint);
    bar->addWidget(legend);
    bar->addSpacing(12);
    bar->addWidget(BtnPostCount);
    bar->addWidget(BtnDiscardCount);
    auto* page = new QVBoxLayout(this);
    page->addLayout(bar);
    page->addWidget(GridCount, 1);

    connect(DTPPDRQ, &QDateEdit::dateChanged, this, GUARDED(this, DTPPDRQChange));
    connect(BtnPostCount, &QPushButton::clicked, this, GUARDED(this, BtnPostCountClick));
    connect(BtnDiscardCount, &QPushButton::clicked, this, GUARDED(this, BtnDiscardCountClick));
}

void TFrmStockTake::reload() {
    auto take = DMProject->Read_StockTake(CurrentProjectNo);
    if (!take)
        return; // the read has said why; what is shown stays
    m_take = std::move(*take);
    // The rows move into the model and m_take.rows is emptied, so the page keeps only the count's
    // number and date and the model owns the rows.
    model->setRows(std::move(m_take.rows));
    m_take.rows.clear();
    if (!m_take.countNo.isEmpty()) {
        // Blocked so that showing a loaded date does not write it back through DTPPDRQChange.
        // Without an open count, the date shown stays as it is.
        const QSignalBlocker quiet(DTPPDRQ);
        DTPPDRQ->setDate(QDate::fromString(m_take.date, ShortDateFormat));
    }
    showState();
}

void TFrmStockTake::showState() {
    int counted = 0;
    for (const auto& row : model->rows())
        counted += row.counted.isEmpty() ? 0 : 1;
    // For example, 12 filled in out of 40 items reads 已填写 12 种，共 40 种.
    LbPDZT->setText(m_take.countNo.isEmpty()
                        ? QStringLiteral("尚未开始盘点：在“实盘数量”列填写清点的数量")
                        : QStringLiteral("盘点进行中：已填写 %1 种，共 %2 种")
                              .arg(counted)
                              .arg(model->rowCount()));
    BtnPostCount->setEnabled(!m_take.countNo.isEmpty());
    BtnDiscardCount->setEnabled(!m_take.countNo.isEmpty());
}

bool TFrmStockTake::saveCount(const TDMProject::TStockTakeRow& row, const QString& counted) {
    // An empty text skips the check and stores a cleared count.
    if (!counted.isEmpty()) {
        const QString problem = TDMProject::StockTakeCountProblem(counted);
        if (!problem.isEmpty()) {
            ShowInfo(this, QStringLiteral("请填写正确的实盘数量！（%1）").arg(problem));
            return false;
        }
    }
    // An empty countNo asks the data module to open a count, dated with the date shown.
    if (!DMProject->Save_StockTakeCount(CurrentProjectNo, row.itemNo, counted,
                                        DateToText(DTPPDRQ->date()), m_take.countNo)
             .isEmpty())
        return false;
    if (m_take.countNo.isEmpty()) {
        // The first quantity opened the count.
        if (const auto take = DMProject->Read_StockTake(CurrentProjectNo)) {
            m_take.countNo = take->countNo;
            m_take.date = take->date;
        }
    }
    return true;
}

void TFrmStockTake::DTPPDRQChange() {
    // Before a count is open the chosen date is only held, and it goes in with the first quantity.
    if (m_take.countNo.isEmpty())
        return;
    const QString date = DateToText(DTPPDRQ->date());
    if (DMProject->Save_StockTakeDate(CurrentProjectNo, date).isEmpty())
        m_take.date = date;
}

void TFrmStockTake::BtnPostCountClick() {
    if (m_take.countNo.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先填写实盘数量！"));
        return;
    }
    int counted = 0, surplus = 0, shortage = 0;
    // For example, with 50 items, 30 counted and 4 above book and 3 below, the question names 30,
    // 3 surplus and 4 shortage, plus 20 left unadjusted.
    for (const auto& row : model->rows()) {
        const auto d = TStockTakeModel::difference(row);
        if (!d)
            continue;
        ++counted;
        if (!d->isZero())
            ++(d->isNegative() ? shortage : surplus);
    }
    const int missing = model->rowCount() - counted;
    QString question = QStringLiteral("盘点日期 %1，已填写 %2 种物品：盘盈 %3 种（入库），盘亏 %4 种（出库）。")
                           .arg(m_take.date)
                           .arg(counted)
                           .arg(surplus)
                           .arg(shortage);
    if (missing > 0)
        question += QStringLiteral("另有 %1 种未填写实盘数量，不作调整。").arg(missing);
    if (!AskYesNo(this, question + QStringLiteral("是否生成盘点调整？")))
        return;
    TDMProject::TStockTakeResult result;
    if (DMProject->Post_StockTake(CurrentProjectNo, &result).isEmpty())
        ShowInfo(this, QStringLiteral("盘点调整已生成：盘盈入库 %1 条，盘亏出库 %2 条。")
                           .arg(result.surplus)
                           .arg(result.shortage));
    else
        ShowFollowUpError(this, QStringLiteral("盘点调整生成失败，库存未作任何更改！"));
    // Reloaded after success or failure, and posted is emitted either way.
    reload();
    emit posted();
}

void TFrmStockTake::BtnDiscardCountClick() {
    if (m_take.countNo.isEmpty() ||
        !AskYesNo(this, QStringLiteral("是否放弃当前盘点？已填写的实盘数量将全部清除。")))
        return;
    // The outcome is not checked; the reload shows whatever state remains.
    DMProject->Discard_StockTake(CurrentProjectNo);
    reload();
}

// Returns false when no count is open. Cells come from cellText, so the printout matches the
// screen, "+" signs included.
bool TFrmStockTake::fillSheet(TPrintTable& sheet) const {
    if (m_take.countNo.isEmpty())
        return false;
    sheet.titleLines = {ProjectTitleLine(), QStringLiteral("盘点日期：") + m_take.date};
    sheet.rowCount = model->rowCount();
    sheet.cell = [this](int row, int column) {
        // 序号, 名称, 型号, 单位, 账面, 实盘, 差异: the page's own columns in order.
        return model->cellText(row, column);
    };
    return true;
}

// ---- the history ---------------------------------------------------------------------------

TFrmStockTakeHistory::TFrmStockTakeHistory(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmStockTakeHistory"));
    GridHistory = new DataGrid(this);
    GridHistory->setObjectName(QStringLiteral("GridHistory"));
    GridHistory->setColumns({
        {QStringLiteral("PDLSRQ"), QStringLiteral("盘点日期"), 120, GridFooter::Text,
         QStringLiteral("共计：")},
        {QStringLiteral("PDLSWPS"), QStringLiteral("盘点物品数"), 100, GridFooter::Count},
        {QStringLiteral("PDLSPYS"), QStringLiteral("盘盈"), 80},
        {QStringLiteral("PDLSPKS"), QStringLiteral("盘亏"), 80},
        {QStringLiteral("PDLSSJ"), QStringLiteral("生成调整时间"), 180},
    });
    GridHistory->setFrozenColumns(0);
    m_list = new TQuery(DMProject->ASQLite3DB, this);
    GridHistory->setQuery(m_list);
    BtnPrintHistorySheet = new QPushButton(QStringLiteral("打印盘点表"), this);
    BtnPrintHistorySheet->setObjectName(QStringLiteral("BtnPrintHistorySheet"));
    BtnPrintHistorySheet->setAutoDefault(false);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(BtnPrintHistorySheet);
    auto* page = new QVBoxLayout(this);
    page->addLayout(bar);
    page->addWidget(GridHistory);
    connect(BtnPrintHistorySheet, &QPushButton::clicked, this,
            GUARDED(this, BtnPrintHistorySheetClick));
}

// The counted sheet of the highlighted posted count, as it was when posted.
void TFrmStockTakeHistory::BtnPrintHistorySheetClick() {
    // PDLSXH is not one of the grid's columns, but it is read from the current record of the
    // query.
    const QString historyNo = GridHistory->currentFieldText(QStringLiteral("PDLSXH"));
    if (historyNo.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择需要打印的盘点记录！"));
        return;
    }
    auto rows = DMProject->Read_StockCountSheet(historyNo);
    if (!rows)
        return; // the failed read has said so
    // An empty list means the count was posted without a stored sheet.
    if (rows->empty()) {
        ShowInfo(this, QStringLiteral("这次盘点生成调整时尚未保存盘点表，无法重新打印。"));
        return;
    }
    // The local model only formats rows. The lambda holds it by reference, which stays valid
    // because PrintTable runs before this method returns.
    TStockTakeModel sheetRows;
    sheetRows.setRows(std::move(*rows));
    TPrintTable sheet;
    sheet.subject = QStringLiteral("盘点表");
    sheet.titleLines = {ProjectTitleLine(),
                        QStringLiteral("盘点日期：") + GridHistory->currentFieldText(QStringLiteral("PDLSRQ")),
                        QStringLiteral("生成调整时间：") +
                            GridHistory->currentFieldText(QStringLiteral("PDLSSJ"))};
    sheet.columns = CountSheetColumns();
    sheet.rowCount = sheetRows.rowCount();
    sheet.cell = [&sheetRows](int row, int column) { return sheetRows.cellText(row, column); };
    sheet.footer = {QStringLiteral("合计"), QStringLiteral("共 %1 种物品").arg(sheet.rowCount)};
    sheet.signatures = {QStringLiteral("盘点人"), QStringLiteral("复核人")};
    PrintTable(this, sheet);
}

// Fills the grid's query with the current project's posted counts.
void TFrmStockTakeHistory::reload() { DMProject->Read_StockTakeHistory(*m_list, CurrentProjectNo); }
