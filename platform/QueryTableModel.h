#pragma once
// Table model over one long-lived TQuery: a row per record, a column per configured grid
// column. It resets whenever the query opens or closes, and sorts the loaded rows through a
// permutation instead of moving any of them; a windowed query (read in chunks) is sorted by
// the engine instead.
#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "SqlQuery.h"

// What the footer cell under a column shows.
enum class GridFooter { None, Text, Count };

struct GridColumn {
    GridColumn(QString field, QString title, int width, GridFooter footer = GridFooter::None,
               QString footerText = QString(),
               Qt::Alignment footerAlignment = Qt::AlignLeft | Qt::AlignVCenter)
        : field(std::move(field)), title(std::move(title)), width(width), footer(footer),
          footerText(std::move(footerText)), footerAlignment(footerAlignment) {}

    QString field;
    QString title;
    int width = 100;
    GridFooter footer = GridFooter::None;
    QString footerText; // for GridFooter::Text
    Qt::Alignment footerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The field is declared as text but holds numbers (quantities kept as typed): a workbook
    // export writes its numbers as numbers. Other text fields stay text however they look.
    bool numbersAsText = false;

    GridColumn holdingNumbers() const {
        GridColumn c = *this;
        c.numbersAsText = true;
        return c;
    }
};

class QueryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryTableModel(QObject* parent = nullptr);

    void setQuery(TQuery* query);
    TQuery* query() const { return m_query; }
    void setColumns(const std::vector<GridColumn>& columns);
    const std::vector<GridColumn>& columns() const { return m_columns; }
    const GridColumn& column(int column) const { return m_columns[size_t(column)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A column < 0 restores the query's own order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // The query record shown at a model row.
    int sourceRow(int row) const { return m_order.empty() ? row : m_order[size_t(row)]; }
    // Index of a column's field in the query's result; -1 when the result lacks it.
    int fieldIndex(int column) const { return m_fieldIndex[size_t(column)]; }
    // Declared numeric type (integer or floating point) of a column's field.
    bool isNumeric(int column) const;
    // Value at a model row and column: null, qint64, double or QString.
    const QVariant& value(int row, int column) const;
    QString text(int row, int column) const { return TQuery::ValueToText(value(row, column)); }

    // A background per row, asked with the query record shown (an invalid value: the grid's
    // own); for rows a window marks (stock below its minimum). Asked only for painted rows.
    using RowBackground = std::function<QVariant(int queryRow)>;
    void setRowBackground(RowBackground background) { m_rowBackground = std::move(background); }

    // The row the indicator column marks.
    void setIndicatorRow(int row);
    static QString indicatorMarker() { return QStringLiteral("▶"); }

private:
    void reload();
    void takeQueryState();
    void buildOrder(int column, Qt::SortOrder order);
    void sortOnEngine(int column, Qt::SortOrder order);

    QPointer<TQuery> m_query;
    QMetaObject::Connection m_stateConnection;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_fieldIndex; // per column
    int m_rows = 0;
    std::vector<int> m_order; // model row -> query row; empty when unsorted
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QPersistentModelIndex m_indicator;
    RowBackground m_rowBackground;
};
