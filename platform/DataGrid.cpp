/*
 * DataGrid wraps a QTableView over a QueryTableModel that reads a TQuery. It adds a painted footer
 * row, a horizontal scroll bar placed below that footer, an optional overlay view for the leftmost
 * frozen columns, row heights fitted to the rows on screen, sorting by title click, finding, and
 * export to xls. The main view's horizontal header decides column order, widths and visibility:
 * visibleColumns, isFrozen, frozenRightEdge and footerCellRect all read it, and syncFrozenView
 * copies it onto the overlay. Header, scroll-bar and model signals drive the refits and repaints,
 * and m_syncing and m_fitting stop those from re-entering. The current row is mirrored into the
 * model's indicator row and the query's record number.
 */
#include "DataGrid.h"

#include "GridFindDialog.h"
#include "HandlerGuard.h"
#include "XlsWriter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Room above and below the text of a row, grid line included.
constexpr int kRowPadding = 6;
// Room left and right of a footer text.
constexpr int kFooterMargin = 4;

// Most characters of a text that a cell `width` pixels wide shows in kMaxRowLines lines, and
// a line more: every character is at least as wide as the narrowest common one.
qsizetype shownTextLimit(const QFontMetrics& fm, int width) {
    // narrowest starts at the width so the minimum never exceeds it, and each advance is clamped
    // to at least 1 so the division below cannot be by zero.
    int narrowest = std::max(1, width);
    for (QChar c : QStringLiteral(" .,:;!|'il1"))
        narrowest = std::min(narrowest, std::max(1, fm.horizontalAdvance(c)));
    // Characters per line, at most, are width / narrowest + 1. For example, width 100 and
    // narrowest 3 give 34 per line, which is multiplied by kMaxRowLines + 1 lines.
    return qsizetype(DataGrid::kMaxRowLines + 1) * (std::max(1, width) / narrowest + 1);
}

// Draws a cell from no more of its text than it can show: laying out the rest of a name of
// ten thousand characters made every paint slow. The cut is still marked, as the text kept
// fills a line more than the row holds.
class GridCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Runs for each cell before it is drawn. Truncating option->text changes only what is drawn;
    // the model's text is unchanged.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        qsizetype limit = shownTextLimit(option->fontMetrics, option->rect.width());
        if (option->text.size() <= limit)
            return;
        // If the cut would fall between the two halves of a surrogate pair, the high half is
        // dropped as well, so no half character is drawn.
        if (option->text.at(limit - 1).isHighSurrogate())
            --limit;
        option->text.truncate(limit);
    }
};

} // namespace

// The grid's table view: keeps the current cell out from under the frozen columns.
class GridTableView : public QTableView {
public:
    explicit GridTableView(DataGrid* grid) : QTableView(grid), m_grid(grid) {}

    // Scroll ranges at once instead of at the next event-loop turn.
    void refreshGeometries() { updateGeometries(); }

    // The base class scrolls as if no columns were frozen; this corrects the horizontal position
    // afterwards. For example, with the frozen edge at 120 and the cell's left at 80, hidden is 40
    // and the bar moves back 40 so the cell starts at 120.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        QScrollBar* bar = horizontalScrollBar();
        const int before = bar->value();
        QTableView::scrollTo(index, hint);
        if (!index.isValid() || m_grid->frozenColumns() == 0)
            return;
        if (m_grid->isFrozen(index.column())) {
            // Frozen cells are always in view; only the row needed scrolling.
            bar->setValue(before);
            return;
        }
        const int hidden = m_grid->frozenRightEdge() - visualRect(index).left();
        if (hidden > 0)
            bar->setValue(bar->value() - hidden);
    }

private:
    DataGrid* m_grid;
};

// The footer row under the cells, drawn from the title row's current geometry.
class GridFooterBar : public QWidget {
public:
    explicit GridFooterBar(DataGrid* grid) : QWidget(grid), m_grid(grid) {}
    DataGrid* grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        const QColor line = palette().color(QPalette::Mid);
        p.setPen(line);
        p.drawLine(0, 0, width(), 0);

        QTableView* view = m_grid->view();
        // left is the viewport's x in footer coordinates. A line just left of it separates the
        // row-indicator area, when that is shown.
        const int left = m_grid->viewportLeftInFooter();
        const int right = left + view->viewport()->width();
        if (left > 0)
            p.drawLine(left - 1, 0, left - 1, height());
        // Scrolled cells are clipped to start right of the frozen columns, so they never show
        // under them; frozen cells may use the whole viewport width.
        const QRect scrolled(QPoint(left + m_grid->frozenRightEdge(), 0),
                             QPoint(right - 1, height()));
        const QRect fixed(QPoint(left, 0), QPoint(right - 1, height()));
        p.setFont(view->font());
        const QFontMetrics fm(view->font());
        // Scrolled cells first, so the frozen ones are drawn over them.
        std::vector<int> order = m_grid->visibleColumns();
        // stable_partition keeps the visual order within each group.
        std::stable_partition(order.begin(), order.end(),
                              [this](int c) { return !m_grid->isFrozen(c); });
        for (int column : order) {
            const QRect cell = m_grid->footerCellRect(column);
            const QRect clip = (m_grid->isFrozen(column) ? fixed : scrolled).intersected(cell);
            if (clip.isEmpty())
                continue;
            p.save();
            p.setClipRect(clip);
            // The cell is filled first so it covers anything drawn earlier inside its clip.
            p.fillRect(cell, palette().button());
            p.setPen(line);
            p.drawLine(cell.right(), 0, cell.right(), height());
            p.drawLine(cell.left(), 0, cell.right(), 0);
            const QRect textRect = cell.adjusted(kFooterMargin, 0, -kFooterMargin - 1, 0);
            // Only the horizontal bits of footerAlignment are used; vertical alignment is always
            // centred.
            const Qt::Alignment align =
                (m_grid->columns()[size_t(column)].footerAlignment & Qt::AlignHorizontal_Mask) |
                Qt::AlignVCenter;
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(
                textRect, int(align),
                fm.elidedText(m_grid->footerCellText(column), Qt::ElideRight, textRect.width()));
            p.restore();
        }
    }

private:
    DataGrid* m_grid;
};

// ---- footer accessibility ----------------------------------------------------------------
// The footer is painted, not made of widgets: screen readers and UI automation reach its
// texts through these interfaces, one child per shown column, as they reach the title cells.

namespace {

// One footer cell known by its logical column alone, with no QObject of its own. The QPointers
// make isValid false once the bar or the grid is destroyed.
class GridFooterCellAccessible : public QAccessibleInterface {
public:
    GridFooterCellAccessible(GridFooterBar* bar, DataGrid* grid, int column)
        : m_bar(bar), m_grid(grid), m_column(column) {}

    bool isValid() const override {
        // A column number beyond the current columns, for example after setColumns shrank the
        // list, makes the cell invalid.
        return m_bar && m_grid && m_column < int(m_grid->columns().size());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return QString();
        if (t == QAccessible::Name)
            return m_grid->footerCellText(m_column);
        if (t == QAccessible::Description)
            return m_grid->columns()[size_t(m_column)].title;
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return QRect();
        const QRect cell = m_grid->footerCellRect(m_column);
        // Accessibility reports rectangles in screen coordinates, so the footer-local cell is
        // mapped to global.
        return QRect(m_bar->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    // A cell is invisible when the bar is hidden, when the cell is scrolled outside the bar, or
    // when it is no longer valid.
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        if (!isValid() || !m_bar->isVisible() ||
            !m_grid->footerCellRect(m_column).intersects(m_bar->rect()))
            state.invisible = true;
        return state;
    }

    int column() const { return m_column; }

private:
    QPointer<GridFooterBar> m_bar;
    QPointer<DataGrid> m_grid;
    int m_column;
};

// The footer widget's interface. Its children are the shown columns in visual order; their cell
// interfaces are made the first time they are asked for and are kept by id.
class GridFooterAccessible : public QAccessibleWidget {
public:
    GridFooterAccessible(GridFooterBar* bar, DataGrid* grid)
        : QAccessibleWidget(bar, QAccessible::Footer), m_grid(grid) {}
    // Deletes the cell interfaces this object registered.
    ~GridFooterAccessible() override {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return m_grid ? int(m_grid->visibleColumns().size()) : 0; }
    QAccessibleInterface* child(int index) const override {
        if (!m_grid || index < 0)
            return nullptr;
        const std::vector<int> shown = m_grid->visibleColumns();
        if (index >= int(shown.size()))
            return nullptr;
        const int column = shown[size_t(index)];
        // Cells are kept by logical column, so their identity survives moving a column.
        auto it = m_cells.constFind(column);
        if (it == m_cells.constEnd()) {
            auto* cell = new GridFooterCellAccessible(static_cast<GridFooterBar*>(widget()),
                                                      m_grid.data(), column);
            // Registering gives the id under which later calls find the same interface again.
            it = m_cells.insert(column, QAccessible::registerAccessibleInterface(cell));
        }
        return QAccessible::accessibleInterface(*it);
    }
    // The index is the column's current position among the shown columns, or -1 if the column is
    // now hidden.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* cell = dynamic_cast<const GridFooterCellAccessible*>(child);
        if (!cell || !m_grid)
            return -1;
        const std::vector<int> shown = m_grid->visibleColumns();
        const auto at = std::find(shown.begin(), shown.end(), cell->column());
        return at == shown.end() ? -1 : int(at - shown.begin());
    }
    // Checks the shown cells in order, using screen coordinates as rect() does. It skips cells
    // that are scrolled out of view.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0, n = childCount(); i < n; ++i) {
            QAccessibleInterface* cell = child(i);
            if (cell && !cell->state().invisible && cell->rect().contains(x, y))
                return cell;
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return QStringLiteral("表尾");
        return QAccessibleWidget::text(t);
    }

private:
    QPointer<DataGrid> m_grid;
    mutable QHash<int, QAccessible::Id> m_cells;
};

// Builds an interface only for a GridFooterBar; returning nullptr leaves every other object to
// Qt's other factories.
QAccessibleInterface* footerAccessibleFactory(const QString&, QObject* object) {
    if (auto* bar = dynamic_cast<GridFooterBar*>(object))
        return new GridFooterAccessible(bar, bar->grid());
    return nullptr;
}

} // namespace

DataGrid::DataGrid(QWidget* parent) : QFrame(parent) {
    // A function-local static is initialized once, so the factory is installed only once, when the
    // first grid is built.
    static const bool footerAccessible =
        (QAccessible::installFactory(&footerAccessibleFactory), true);
    Q_UNUSED(footerAccessible);

    setObjectName(QStringLiteral("DataGrid"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    m_model = new QueryTableModel(this);
    m_model->setObjectName(QStringLiteral("gridModel"));

    m_view = new GridTableView(this);
    m_view->setObjectName(QStringLiteral("gridView"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The footer sits between the cells and the horizontal scroll bar, so the view's own bar
    // is replaced by m_hbar below the footer.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setWordWrap(true);
    // A delegate that cuts very long texts before drawing them.
    m_view->setItemDelegate(new GridCellDelegate(m_view));
    m_view->setTabKeyNavigation(false);
    m_view->setCornerButtonEnabled(false);

    QHeaderView* titles = m_view->horizontalHeader();
    titles->setObjectName(QStringLiteral("gridTitles"));
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    // Section -1 shows no sort indicator until a title is clicked.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);

    QHeaderView* indicator = m_view->verticalHeader();
    indicator->setObjectName(QStringLiteral("gridIndicator"));
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultAlignment(Qt::AlignCenter);
    indicator->setHighlightSections(false);
    // Hidden by default; setRowIndicator shows it.
    indicator->hide();

    m_footer = new GridFooterBar(this);
    m_footer->setObjectName(QStringLiteral("gridFooter"));
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_hbar->setObjectName(QStringLiteral("gridHScroll"));
    // Stays hidden until syncExternalScrollBar finds a range to scroll.
    m_hbar->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    layout->addWidget(m_hbar);

    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::onModelReset);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &DataGrid::onLayoutChanged);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onCurrentRowChanged(current); });
    connect(m_view, &QAbstractItemView::clicked, this, [this] { emit cellClicked(); });

    // After a column is resized or moved: the overlay copies the change, rows are refitted because
    // wrapping depends on width, and the footer repaints.
    const auto followColumns = [this] {
        syncFrozenView();
        fitVisibleRows();
        m_footer->update();
    };
    connect(titles, &QHeaderView::sectionResized, this, followColumns);
    connect(titles, &QHeaderView::sectionMoved, this, followColumns);
    // When the header's geometry changes, the overlay is placed again to cover the new header and
    // viewport.
    connect(titles, &QHeaderView::geometriesChanged, this, [this] {
        placeFrozenView();
        m_footer->update();
    });
    connect(titles, &QHeaderView::sectionClicked, this, &DataGrid::onTitleClicked);
    // Copies a fitted row height into the overlay so its rows stay level with the main view.
    connect(indicator, &QHeaderView::sectionResized, this, [this](int row, int, int size) {
        if (m_frozen)
            m_frozen->setRowHeight(row, size);
    });

    QScrollBar* inner = m_view->horizontalScrollBar();
    // The two bars follow each other. QScrollBar emits valueChanged only when the value actually
    // changes, so the mirrored setValue calls stop after one round.
    connect(inner, &QScrollBar::rangeChanged, this, &DataGrid::syncExternalScrollBar);
    connect(inner, &QScrollBar::valueChanged, m_hbar, &QScrollBar::setValue);
    connect(inner, &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_hbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // Scrolling brings new rows on screen, and these are fitted.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &DataGrid::fitVisibleRows);
    // Both viewports pass pointer and tooltip events through eventFilter.
    m_view->viewport()->installEventFilter(this);
    indicator->viewport()->installEventFilter(this);

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setObjectName(QStringLiteral("gridFindShortcut"));
    // Ctrl+F works only while the focus is inside the grid, so several grids on one form do not
    // clash.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &DataGrid::showFindDialog);

    // Sets the first row height and the footer height before any data arrives.
    applyRowHeight();
}

DataGrid::~DataGrid() {
    // The parts are destroyed after this body and still signal while they go (header
    // geometry, scroll ranges): none of that may reach a grid that is no longer whole.
    for (QObject* part : findChildren<QObject*>())
        QObject::disconnect(part, nullptr, this, nullptr);
}

// ---- configuration -----------------------------------------------------------------------

void DataGrid::setColumns(const std::vector<GridColumn>& columns) {
    m_model->setColumns(columns);
    // Widths come from the column definitions, by logical index c.
    for (size_t c = 0; c < columns.size(); ++c)
        m_view->setColumnWidth(int(c), columns[c].width);
    syncFrozenView();
    m_footer->update();
}

const std::vector<GridColumn>& DataGrid::columns() const {
    return m_model->columns();
}

void DataGrid::setQuery(TQuery* query) {
    m_model->setQuery(query);
}

TQuery* DataGrid::query() const {
    return m_model->query();
}

void DataGrid::setFrozenColumns(int count) {
    // Negative counts become 0. The overlay is created the first time a count above 0 is set and
    // is only hidden later, through syncFrozenView, when the count drops to 0.
    m_frozenCount = std::max(0, count);
    if (m_frozenCount > 0 && !m_frozen)
        createFrozenView();
    syncFrozenView();
    m_footer->update();
}

void DataGrid::setRowIndicator(bool on) {
    QHeaderView* indicator = m_view->verticalHeader();
    indicator->setVisible(on);
    // Showing or hiding the indicator shifts the viewport, so the overlay and the footer follow.
    placeFrozenView();
    m_footer->update();
}

bool DataGrid::rowIndicator() const {
    return !m_view->verticalHeader()->isHidden();
}

QTableView* DataGrid::view() const {
    return m_view;
}

QTableView* DataGrid::frozenView() const {
    return m_frozen;
}

QWidget* DataGrid::footerBar() const {
    return m_footer;
}

// ---- rows --------------------------------------------------------------------------------

int DataGrid::rowCount() const {
    return m_model->rowCount();
}

int DataGrid::currentRow() const {
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DataGrid::setCurrentRow(int row) {
    if (row < 0 || row >= rowCount()) {
        // QItemSelectionModel::clear also clears the current index, so currentRow becomes -1 and
        // the indicator row is cleared.
        m_view->selectionModel()->clear();
        return;
    }
    const QModelIndex current = m_view->currentIndex();
    const std::vector<int> shown = visibleColumns();
    // Keeps the current column when there is one; otherwise it uses the first visible column.
    const int column = current.isValid() ? current.column() : (shown.empty() ? 0 : shown[0]);
    m_view->setCurrentIndex(m_model->index(row, column));
}

QString DataGrid::currentFieldText(const QString& field) const {
    const TQuery* q = query();
    const int row = currentRow();
    // An empty string means there is no active query or no current row, while an unknown field
    // throws. The view row is passed through m_model->sourceRow before the query is read.
    if (!q || !q->Active() || row < 0 || row >= rowCount())
        return QString();
    const int index = q->FieldIndex(field);
    if (index < 0)
        throw TAppError(QStringLiteral("字段“%1”不存在").arg(field));
    return q->ValueText(m_model->sourceRow(row), index);
}

void DataGrid::setMultiSelection(bool on) {
    const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    m_view->setSelectionMode(mode);
    if (m_frozen)
        m_frozen->setSelectionMode(mode);
}

QStringList DataGrid::chosenFieldTexts(const QString& field) const {
    const TQuery* q = query();
    if (!q || !q->Active())
        return {};
    const int index = q->FieldIndex(field);
    if (index < 0)
        throw TAppError(QStringLiteral("字段“%1”不存在").arg(field));
    std::vector<int> rows;
    for (const QModelIndex& chosen : m_view->selectionModel()->selectedRows())
        rows.push_back(chosen.row());
    // Sorting puts the texts in the grid's row order. If nothing is selected, the current row
    // alone is used.
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && currentRow() >= 0)
        rows.push_back(currentRow());
    QStringList texts;
    for (int row : rows)
        if (row < rowCount())
            texts << q->ValueText(m_model->sourceRow(row), index);
    return texts;
}

QString DataGrid::cellText(int row, int column) const {
    return m_model->text(row, column);
}

void DataGrid::onCurrentRowChanged(const QModelIndex& current) {
    m_model->setIndicatorRow(current.isValid() ? current.row() : -1);
    // The query's cursor follows, as a data-bound grid moves its dataset.
    TQuery* q = query();
    if (q && q->Active() && current.isValid() && current.row() < rowCount())
        q->setRecNo(m_model->sourceRow(current.row()));
}

void DataGrid::onModelReset() {
    // New data has no sort order, so both views' indicators are cleared.
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    if (m_frozen)
        m_frozen->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Resets the heights that were fitted for the old rows.
    applyRowHeight();
    // A freshly opened list starts on its first row, as a data-bound grid does.
    if (rowCount() > 0)
        setCurrentRow(0);
    syncFrozenView();
    fitVisibleRows();
    m_footer->update();
    // A screen reader showing the count learns of the new one.
    if (QAccessible::isActive()) {
        const std::vector<int> shown = visibleColumns();
        for (size_t i = 0; i < shown.size(); ++i) {
            if (m_model->column(shown[i]).footer != GridFooter::Count)
                continue;
            QAccessibleEvent changed(m_footer, QAccessible::NameChanged);
            changed.setChild(int(i));
            QAccessible::updateAccessibility(&changed);
        }
    }
}

// After the model reorders its rows, the new screenful is refitted and the current cell is brought
// back into view.
void DataGrid::onLayoutChanged() {
    fitVisibleRows();
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        m_view->scrollTo(current);
    m_footer->update();
}

// ---- row heights -------------------------------------------------------------------------

// Rows are one text line high; only rows on screen are measured, and only where a cell's text
// would wrap, so a list of any length costs the same.
void DataGrid::applyRowHeight() {
    const QFontMetrics fm(m_view->font());
    // One line plus padding: for example, a line spacing of 17 gives 23.
    m_rowHeight = fm.lineSpacing() + kRowPadding;
    for (QTableView* v : {static_cast<QTableView*>(m_view), m_frozen}) {
        if (!v)
            continue;
        // The minimum is kept at or below m_rowHeight so that the default size set next is
        // allowed.
        v->verticalHeader()->setMinimumSectionSize(std::min(m_rowHeight, fm.height()));
        v->verticalHeader()->setDefaultSectionSize(m_rowHeight); // also undoes fitted rows
    }
    // The indicator column is as wide as its marker plus the margins.
    m_view->verticalHeader()->setFixedWidth(
        fm.horizontalAdvance(QueryTableModel::indicatorMarker()) + 2 * kFooterMargin + 4);
    // The footer is exactly one plain row high.
    m_footer->setFixedHeight(m_rowHeight);
}

void DataGrid::fitVisibleRows() {
    // Resizing rows changes the scroll range and emits valueChanged, which is connected back here;
    // m_fitting ends that recursion.
    if (m_fitting || rowCount() == 0)
        return;
    m_fitting = true;
    QScrollBar* bar = m_view->verticalScrollBar();
    // Rows grown at the bottom of the list push the last rows out of view; a grid scrolled
    // to its end stays at its end.
    for (int pass = 0; pass < 4; ++pass) {
        // value() > 0 leaves out a list that is not scrolled at all, which counts as at its start
        // rather than its end.
        const bool atEnd = bar->value() > 0 && bar->value() == bar->maximum();
        if (!fitRowsOnScreen())
            break;
        // Updates the scroll range now, so the maximum checked next reflects the new heights.
        m_view->refreshGeometries();
        if (!atEnd || bar->value() == bar->maximum())
            break;
        bar->setValue(bar->maximum());
    }
    m_fitting = false;
}

bool DataGrid::fitRowsOnScreen() {
    const int rows = rowCount();
    QHeaderView* heights = m_view->verticalHeader();
    const std::vector<int> shown = visibleColumns();
    const int tallest = maxRowHeight();
    const int bottom = m_view->viewport()->height();
    bool changed = false;
    // Starts at the row at the top of the viewport and stops at the first row that begins below
    // its bottom.
    for (int row = std::max(0, m_view->rowAt(0)); row < rows; ++row) {
        if (heights->sectionViewportPosition(row) >= bottom)
            break;
        int needed = m_rowHeight;
        for (int column : shown) {
            // Stops measuring a row's other columns once it has reached the tallest height
            // allowed.
            needed = std::max(needed, neededRowHeight(m_model->text(row, column), column));
            if (needed >= tallest)
                break;
        }
        // The cap also brings the maxRowHeight() + 1 from an over-long text back to the tallest
        // height allowed.
        needed = std::min(needed, tallest);
        if (heights->sectionSize(row) != needed) {
            heights->resizeSection(row, needed);
            changed = true;
        }
    }
    return changed;
}

int DataGrid::maxRowHeight() const {
    return kMaxRowLines * QFontMetrics(m_view->font()).lineSpacing() + kRowPadding;
}

// Room for a cell's text: the column less the grid line and the style's text margins.
int DataGrid::cellTextWidth(int column) const {
    // For example, a focus-frame margin of 2 gives margin 3, so a 100-pixel column leaves 100 - 1
    // - 6 = 93 pixels for text.
    const int margin =
        m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1;
    return std::max(1, m_view->columnWidth(column) - 1 - 2 * margin);
}

int DataGrid::neededRowHeight(const QString& text, int column, bool* tooWide) const {
    if (tooWide)
        *tooWide = false;
    if (text.isEmpty())
        return m_rowHeight;
    const QFontMetrics fm(m_view->font());
    const int width = cellTextWidth(column);
    // A row never shows more than kMaxRowLines lines: a text longer than could fill one line
    // more is not measured at all, so a name of ten thousand characters costs what a short
    // one does.
    if (text.size() > shownTextLimit(fm, width)) {
        if (tooWide)
            *tooWide = true; // cut in any case
        return maxRowHeight() + 1;
    }
    // A single line that fits needs no wrapped layout.
    if (!text.contains(QLatin1Char('\n')) && fm.horizontalAdvance(text) <= width)
        return m_rowHeight;
    // The tall 1 << 20 box lets the height grow freely. A result wider than the cell means a
    // single word cannot be broken to fit.
    const QRect box = fm.boundingRect(QRect(0, 0, width, 1 << 20),
                                      Qt::AlignHCenter | Qt::TextWordWrap, text);
    if (tooWide)
        *tooWide = box.width() > width;
    return std::max(m_rowHeight, box.height() + kRowPadding);
}

bool DataGrid::isCellTextCut(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= int(columns().size()))
        return false;
    bool tooWide = false;
    const int needed = neededRowHeight(m_model->text(row, column), column, &tooWide);
    // A cell is cut if a word overflows its width or if its text needs more height than the row
    // actually has.
    return tooWide || needed > m_view->rowHeight(row);
}

// ---- scrolling and geometry --------------------------------------------------------------

void DataGrid::syncExternalScrollBar() {
    const QScrollBar* inner = m_view->horizontalScrollBar();
    m_hbar->setRange(inner->minimum(), inner->maximum());
    m_hbar->setPageStep(inner->pageStep());
    m_hbar->setSingleStep(inner->singleStep());
    m_hbar->setValue(inner->value());
    // The outer bar shows only when there is something to scroll.
    m_hbar->setVisible(inner->maximum() > inner->minimum());
}

int DataGrid::viewportLeftInFooter() const {
    // The viewport and the footer are both children of the grid, so the viewport's left edge maps
    // into the grid and is then shifted by the footer's x.
    return m_view->viewport()->mapTo(this, QPoint(0, 0)).x() - m_footer->x();
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
    // Cell areas are the main viewport and the overlay's viewport; the indicator is the row
    // header's viewport.
    const bool cells =
        watched == m_view->viewport() || (m_frozen && watched == m_frozen->viewport());
    const bool indicator = watched == m_view->verticalHeader()->viewport();
    if (cells || indicator) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (onPointerPress(watched, static_cast<QMouseEvent*>(event)))
                return true;
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The press did all a right click or a click on the indicator does; the view
            // would start a selection or a drag of its own.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton || indicator)
                return true;
            break;
        case QEvent::ToolTip:
            // Only cells have their tooltips filtered; the indicator's tooltips pass through
            // unchanged.
            if (cells && onToolTip(watched, event))
                return true;
            break;
        default:
            break;
        }
    }
    // A resized or moved viewport changes the scroll range, the overlay's place, which rows are on
    // screen and the footer's layout.
    if (watched == m_view->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        syncExternalScrollBar();
        placeFrozenView();
        fitVisibleRows();
        m_footer->update();
    }
    return QFrame::eventFilter(watched, event);
}

// A right click acts as a left click does before its pop-up opens, so the pop-up acts on the
// row under the pointer, highlighted and remembered alike. A press where there is no row
// forgets the row: actions on a row no longer shown must not stay offered. A left click on a
// row is left to the view, which reports it when the button is released.
bool DataGrid::onPointerPress(QObject* area, const QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return false;
    const QPoint at = event->position().toPoint();
    const bool indicator = area == m_view->verticalHeader()->viewport();
    // Both views share one model, so a row number from the overlay means the same row in the main
    // view.
    QTableView* view = m_frozen && area == m_frozen->viewport() ? m_frozen : m_view;
    const int row = indicator ? m_view->verticalHeader()->logicalIndexAt(at.y())
                              : view->rowAt(at.y());
    if (row < 0 || row >= rowCount()) {
        setCurrentRow(-1);
        emit cellClicked();
        // In an empty area, a left press on the cells still reaches the view; a right press or any
        // press on the indicator is consumed.
        return button == Qt::RightButton || indicator;
    }
    // The view handles a left press on a row itself and reports it on release.
    if (button == Qt::LeftButton && !indicator)
        return false;
    const int column = indicator ? -1 : view->columnAt(at.x());
    // A right-click on one of several chosen rows keeps them chosen: its pop-up acts on all.
    if (button == Qt::RightButton && m_view->selectionMode() == QAbstractItemView::ExtendedSelection &&
        m_view->selectionModel()->isRowSelected(row, QModelIndex()))
        m_view->selectionModel()->setCurrentIndex(
            m_model->index(row, column >= 0 ? column : std::max(0, m_view->currentIndex().column())),
            QItemSelectionModel::NoUpdate);
    else if (column >= 0)
        m_view->setCurrentIndex(m_model->index(row, column));
    else
        setCurrentRow(row);
    // Listeners are told after the current row has changed.
    emit cellClicked();
    return true;
}

// The model offers every text as a tooltip; it shows only where the cell cuts its text.
bool DataGrid::onToolTip(QObject* area, QEvent* event) {
    QTableView* view = m_frozen && area == m_frozen->viewport() ? m_frozen : m_view;
    const QModelIndex at = view->indexAt(static_cast<QHelpEvent*>(event)->pos());
    // Returning false lets the view show the model's tooltip.
    if (at.isValid() && isCellTextCut(at.row(), at.column()))
        return false;
    QToolTip::hideText();
    // Hides any tooltip left from another cell and consumes the event.
    event->ignore();
    return true;
}

bool DataGrid::event(QEvent* event) {
    // The menu key opens the pop-up for the highlighted row: it becomes the remembered one.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard &&
        (contextMenuPolicy() == Qt::CustomContextMenu ||
         contextMenuPolicy() == Qt::ActionsContextMenu))
        emit cellClicked();
    return QFrame::event(event);
}

void DataGrid::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes the line height, so the row heights, the footer height and the
        // indicator width are recalculated and the rows refitted.
        applyRowHeight();
        fitVisibleRows();
    }
}

std::vector<int> DataGrid::visibleColumns() const {
    const QHeaderView* titles = m_view->horizontalHeader();
    std::vector<int> out;
    // Walks the columns in visual order and skips hidden ones, returning logical indexes.
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int logical = titles->logicalIndex(visual);
        if (logical >= 0 && !titles->isSectionHidden(logical))
            out.push_back(logical);
    }
    return out;
}

bool DataGrid::isFrozen(int logical) const {
    if (m_frozenCount == 0)
        return false;
    const std::vector<int> shown = visibleColumns();
    // The first m_frozenCount shown columns are frozen; a larger count freezes them all. For
    // example, with shown columns [2, 0, 1] and a count of 1, only logical column 2 is frozen.
    const auto end = shown.begin() + std::min<ptrdiff_t>(m_frozenCount, ptrdiff_t(shown.size()));
    return std::find(shown.begin(), end, logical) != end;
}

int DataGrid::frozenRightEdge() const {
    int width = 0;
    const std::vector<int> shown = visibleColumns();
    for (size_t i = 0; i < shown.size() && int(i) < m_frozenCount; ++i)
        width += m_view->columnWidth(shown[i]);
    return width;
}

QRect DataGrid::footerCellRect(int column) const {
    const QHeaderView* titles = m_view->horizontalHeader();
    // Frozen cells use the unscrolled position because the overlay does not scroll sideways; other
    // cells use the scrolled viewport position.
    const int x = isFrozen(column) ? titles->sectionPosition(column)
                                   : titles->sectionViewportPosition(column);
    return QRect(viewportLeftInFooter() + x, 0, titles->sectionSize(column), m_footer->height());
}

QString DataGrid::footerCellText(int column) const {
    const GridColumn& c = m_model->column(column);
    switch (c.footer) {
    case GridFooter::Count:
        return QString::number(rowCount());
    case GridFooter::Text:
        return c.footerText;
    case GridFooter::None:
        break;
    }
    return QString();
}

// ---- frozen columns ----------------------------------------------------------------------

// Qt's frozen-column pattern: a second view over the same model and selection, laid over the
// leftmost columns and scrolled vertically with the main view.
void DataGrid::createFrozenView() {
    // A child of the main view, so it lies over the main view's viewport.
    m_frozen = new QTableView(m_view);
    m_frozen->setObjectName(QStringLiteral("gridFrozenView"));
    m_frozen->setModel(m_model);
    // The shared selection model keeps the selection and the current row the same in both views.
    m_frozen->setSelectionModel(m_view->selectionModel());
    // The overlay never takes focus, so keyboard input stays in the main view.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_frozen->setSelectionMode(m_view->selectionMode());
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollMode(m_view->verticalScrollMode());
    m_frozen->setWordWrap(true);
    m_frozen->setItemDelegate(new GridCellDelegate(m_frozen));
    m_frozen->verticalHeader()->setObjectName(QStringLiteral("gridFrozenIndicator"));
    m_frozen->verticalHeader()->hide();
    m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* titles = m_frozen->horizontalHeader();
    titles->setObjectName(QStringLiteral("gridFrozenTitles"));
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(m_view->horizontalHeader()->sortIndicatorSection(),
                             m_view->horizontalHeader()->sortIndicatorOrder());
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    // Keeps the viewport beneath the overlay in stacking order.
    m_view->viewport()->stackUnder(m_frozen);
    m_frozen->viewport()->installEventFilter(this);

    connect(titles, &QHeaderView::sectionClicked, this, &DataGrid::onTitleClicked);
    connect(titles, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // syncFrozenView's own width copies emit this signal too; m_syncing stops them from being
        // written back to the main view.
        if (!m_syncing)
            m_view->setColumnWidth(column, size); // the main view passes it on to the footer
    });
    connect(m_frozen, &QAbstractItemView::clicked, this, [this] { emit cellClicked(); });
    // The overlay's bar is hidden but still moves with the mouse wheel, so the two vertical bars
    // mirror each other both ways.
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(),
            &QScrollBar::setValue);
    // Runs again so the new overlay gets the same row heights.
    applyRowHeight();
}

void DataGrid::syncFrozenView() {
    if (!m_frozen || m_syncing)
        return;
    m_syncing = true;
    QHeaderView* main = m_view->horizontalHeader();
    QHeaderView* frozen = m_frozen->horizontalHeader();
    // Moves the overlay's sections into the main header's visual order, one position at a time.
    for (int visual = 0; visual < main->count(); ++visual) {
        const int logical = main->logicalIndex(visual);
        const int at = frozen->visualIndex(logical);
        if (at != visual)
            frozen->moveSection(at, visual);
    }
    for (int column = 0; column < main->count(); ++column) {
        // Only frozen columns are shown in the overlay, each at its main-view width.
        m_frozen->setColumnHidden(column, !isFrozen(column));
        m_frozen->setColumnWidth(column, main->sectionSize(column));
    }
    // The overlay is hidden when no columns are frozen or there are no columns at all.
    m_frozen->setVisible(m_frozenCount > 0 && main->count() > 0);
    m_syncing = false;
    // Placed after m_syncing is reset, because its width is the sum of the widths just copied.
    placeFrozenView();
}

void DataGrid::placeFrozenView() {
    if (!m_frozen)
        return;
    const QRect cells = m_view->viewport()->geometry();
    const int top = m_view->horizontalHeader()->geometry().top();
    m_frozen->horizontalHeader()->setFixedHeight(m_view->horizontalHeader()->height());
    // Starts at the viewport's left, after any row indicator, and at the header's top, so it
    // covers the frozen titles too. Its width is that of the frozen columns, and it reaches the
    // viewport's bottom.
    m_frozen->setGeometry(cells.left(), top, frozenRightEdge(), cells.bottom() + 1 - top);
}

// ---- sorting and finding -----------------------------------------------------------------

void DataGrid::onTitleClicked(int logical) {
    // A click on the column already sorted ascending sorts it descending; any other click sorts
    // ascending. For example, three clicks on one column give ascending, descending, ascending.
    const bool again =
        m_model->sortColumn() == logical && m_model->sortOrder() == Qt::AscendingOrder;
    // A long list is sorted by the engine, which may fail (a lost server connection).
    Guarded(this, [&] { sortByColumn(logical, again ? Qt::DescendingOrder : Qt::AscendingOrder); });
}

void DataGrid::sortByColumn(int column, Qt::SortOrder order) {
    // Fitted heights belong to rows that are about to move; the new screenful is fitted after.
    applyRowHeight();
    m_model->sort(column, order);
    // The indicator shows the column the model reports after sorting.
    const int marked = m_model->sortColumn();
    m_view->horizontalHeader()->setSortIndicator(marked, order);
    if (m_frozen)
        m_frozen->horizontalHeader()->setSortIndicator(marked, order);
}

int DataGrid::sortColumn() const {
    return m_model->sortColumn();
}

Qt::SortOrder DataGrid::sortOrder() const {
    return m_model->sortOrder();
}

bool DataGrid::findText(const QString& text, int column, bool forward) {
    const int rows = rowCount();
    if (text.isEmpty() || rows == 0)
        return false;
    std::vector<int> columns;
    // A column out of range means all shown columns are searched.
    if (column >= 0 && column < int(this->columns().size()))
        columns.push_back(column);
    else
        columns = visibleColumns();
    const int current = currentRow();
    TQuery* q = query();
    // For a windowed query, the engine searches the mapped field indexes, starting from the
    // current row. The row it returns is used directly as a model row.
    if (q && q->Windowed()) {
        // The engine searches a long list: its rows are not all here.
        std::vector<int> fields;
        for (int c : columns)
            fields.push_back(m_model->fieldIndex(c));
        const int row = q->FindRow(fields, text, current, forward);
        if (row < 0)
            return false;
        const QModelIndex found = m_model->index(row, columns.front());
        m_view->setCurrentIndex(found);
        m_view->scrollTo(found);
        return true;
    }
    const int step = forward ? 1 : -1;
    // With no current row, the search starts at the first row (forward) or the last (backward);
    // otherwise it starts next to the current row. It never wraps around.
    int row = current < 0 ? (forward ? 0 : rows - 1) : current + step;
    for (; row >= 0 && row < rows; row += step) {
        for (int c : columns) {
            // A case-insensitive substring match; the first matching column in a row wins.
            if (m_model->text(row, c).contains(text, Qt::CaseInsensitive)) {
                const QModelIndex found = m_model->index(row, c);
                m_view->setCurrentIndex(found);
                m_view->scrollTo(found);
                return true;
            }
        }
    }
    return false;
}

void DataGrid::showFindDialog() {
    // Created once and reused; its column list is refreshed each time it is shown.
    if (!m_findDialog)
        m_findDialog = new GridFindDialog(this);
    m_findDialog->refreshColumns();
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
    if (auto* text = m_findDialog->findChild<QWidget*>(QStringLiteral("edtFindText")))
        text->setFocus();
}

// ---- export ------------------------------------------------------------------------------

void DataGrid::exportToXls(const QString& fileName) const {
    const int rows = rowCount();
    // Over the limit nothing is written, and a TAppError tells the user why.
    if (rows > kMaxExportRows)
        throw TAppError(
            QStringLiteral("列表共有%1条记录，超过了Excel文件的行数上限（%2条），无法导出！")
                .arg(rows)
                .arg(kMaxExportRows));
    const std::vector<int> shown = visibleColumns();
    std::vector<bool> numeric;
    // Whether each shown column is numeric is worked out once, before the row loop.
    for (int column : shown)
        numeric.push_back(m_model->isNumeric(column));

    XlsWriter xls;
    for (size_t x = 0; x < shown.size(); ++x)
        xls.writeText(0, int(x), m_model->column(shown[x]).title);
    for (int row = 0; row < rows; ++row) {
        for (size_t x = 0; x < shown.size(); ++x) {
            const QVariant& v = m_model->value(row, shown[x]);
            const int at = row + 1;
            switch (v.typeId()) {
            // A null value becomes a blank cell.
            case QMetaType::UnknownType:
                xls.writeBlank(at, int(x));
                break;
            case QMetaType::LongLong:
                if (numeric[x])
                    xls.writeNumber(at, int(x), double(v.toLongLong()));
                else
                    xls.writeText(at, int(x), TQuery::ValueToText(v));
                break;
            case QMetaType::Double:
                if (numeric[x])
                    xls.writeNumber(at, int(x), v.toDouble());
                else
                    xls.writeText(at, int(x), TQuery::ValueToText(v));
                break;
            // Other types are written as text, unless the column is numeric and the text parses to
            // a finite double.
            default: {
                const QString text = TQuery::ValueToText(v);
                bool ok = false;
                const double number = numeric[x] ? text.toDouble(&ok) : 0.0;
                if (ok && std::isfinite(number))
                    xls.writeNumber(at, int(x), number);
                else
                    xls.writeText(at, int(x), text);
            }
            }
        }
    }
    for (size_t x = 0; x < shown.size(); ++x) {
        // A Count footer is written as a number and every other footer as its text.
        if (m_model->column(shown[x]).footer == GridFooter::Count)
            xls.writeNumber(rows + 1, int(x), double(rows));
        else
            xls.writeText(rows + 1, int(x), footerCellText(shown[x]));
    }
    xls.save(fileName);
}
