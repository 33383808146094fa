#pragma once
// The grid every list window shows its query in: read-only, whole-row selection, a title row,
// an optional row-indicator column, a footer row (static text or row count) that follows the
// columns, local sorting by a click on a title, a find dialog (Ctrl+F), movable and resizable
// columns, frozen leading columns, and the export of what it shows to an .xls file.
#include <QFrame>
#include <QPointer>
#include <vector>

#include "QueryTableModel.h"

class QHeaderView;
class QScrollBar;
class QTableView;
class GridFindDialog;
class GridTableView;
class GridFooterBar;

class DataGrid : public QFrame {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // ---- configuration ---------------------------------------------------------------------
    void setColumns(const std::vector<GridColumn>& columns);
    const std::vector<GridColumn>& columns() const;
    // The grid follows the query from then on: every Open and Close resets it.
    void setQuery(TQuery* query);
    TQuery* query() const;
    // The first count columns (in their current order) stay in place when scrolling sideways.
    void setFrozenColumns(int count);
    int frozenColumns() const { return m_frozenCount; }
    // A narrow column left of the cells that marks the current row.
    void setRowIndicator(bool on);
    bool rowIndicator() const;

    // ---- rows ------------------------------------------------------------------------------
    // Loaded rows (what the count footer shows).
    int rowCount() const;
    // Current row in the order shown, -1 when there is none.
    int currentRow() const;
    void setCurrentRow(int row);
    // Value of a field of the query in the current row as text; "" when there is no current
    // row. Any field of the query may be asked for, shown in a column or not. Throws
    // TAppError for a field the query does not have.
    QString currentFieldText(const QString& field) const;
    // Ctrl- and Shift-clicks choose several rows; the current row stays the one clicked last.
    void setMultiSelection(bool on);
    // A field's text in each chosen row, in the order shown; the current row's alone when no
    // row is chosen, none without a current row.
    QStringList chosenFieldTexts(const QString& field) const;
    // Text shown at a row (in the order shown) and logical column.
    QString cellText(int row, int column) const;

    // ---- sorting and finding ---------------------------------------------------------------
    // Sorts the loaded rows by a logical column, as a click on its title does; -1 restores the
    // query's order. A re-open of the query clears the sort.
    void sortByColumn(int column, Qt::SortOrder order);
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;
    // Makes the next (or previous) row after the current one whose text in the column (-1: in
    // any shown column) contains text, case-insensitively, the current row. False when there
    // is none before the end (or the beginning).
    bool findText(const QString& text, int column, bool forward);
    void showFindDialog();

    // ---- export ----------------------------------------------------------------------------
    // Writes the title row, the rows in the order shown and the footer row over the shown
    // columns in their current order. Throws TAppError when the file cannot be written or the
    // list has more rows than the file format can hold; nothing is written then.
    void exportToXls(const QString& fileName) const;
    // Most records a list may have to be exported (title and footer take one row each).
    static constexpr int kMaxExportRows = 65534;

    // ---- parts (for the windows' layout code and the tests) --------------------------------
    QTableView* view() const;
    QTableView* frozenView() const;
    QueryTableModel* model() const { return m_model; }
    QWidget* footerBar() const;
    // Shown columns, logical indexes in their current visual order.
    std::vector<int> visibleColumns() const;
    // Where the footer cell of a logical column is, in the footer bar's coordinates.
    QRect footerCellRect(int column) const;
    QString footerCellText(int column) const;
    int defaultRowHeight() const { return m_rowHeight; }
    // Tallest a fitted row grows: kMaxRowLines lines of the grid's font. Longer texts are cut
    // there and shown whole in a tooltip.
    static constexpr int kMaxRowLines = 3;
    int maxRowHeight() const;
    // Whether the text at a row (in the order shown) and logical column is cut where it is
    // shown: more lines than its row holds, or a line wider than its column.
    bool isCellTextCut(int row, int column) const;

signals:
    // A click of either button in the cells or on the row indicator, after the row under the
    // pointer has become the current one; a click where there is no row (an empty grid, below
    // the last row) drops the current row first, so currentRow() is -1. Also sent for the
    // current row before a pop-up asked for from the keyboard opens. Windows remember (or
    // forget) their row from it.
    void cellClicked();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class GridFooterBar;
    friend class GridTableView;

    void onModelReset();
    void onLayoutChanged();
    void onTitleClicked(int logical);
    void onCurrentRowChanged(const QModelIndex& current);
    bool onPointerPress(QObject* area, const QMouseEvent* event);
    bool onToolTip(QObject* area, QEvent* event);
    int cellTextWidth(int column) const;
    // Height a row needs to show a cell's text whole; the default height for one line.
    int neededRowHeight(const QString& text, int column, bool* tooWide = nullptr) const;
    void syncExternalScrollBar();
    void applyRowHeight();
    void fitVisibleRows();
    bool fitRowsOnScreen();
    void createFrozenView();
    void syncFrozenView();
    void placeFrozenView();
    bool isFrozen(int logical) const;
    int frozenRightEdge() const; // in viewport coordinates
    int viewportLeftInFooter() const;

    QueryTableModel* m_model = nullptr;
    GridTableView* m_view = nullptr;
    QTableView* m_frozen = nullptr;
    GridFooterBar* m_footer = nullptr;
    QScrollBar* m_hbar = nullptr;
    QPointer<GridFindDialog> m_findDialog;
    int m_frozenCount = 0;
    int m_rowHeight = 0;
    bool m_fitting = false;
    bool m_syncing = false;
};
