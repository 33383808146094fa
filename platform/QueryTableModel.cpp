/*
 * Shows a TQuery's records as a flat table for a grid. setQuery and setColumns both lead to a
 * model reset that reads the row count and each column's field index from the query again and
 * drops any sort. A sort of loaded rows builds m_order, a permutation from model row to query row,
 * which sourceRow, value and data all go through, and moves persistent indexes so the current row,
 * selection and indicator follow their records. A windowed query is reordered by the engine
 * instead, and its persistent indexes are found again by record key.
 */
#include "QueryTableModel.h"

#include <QCollator>
#include <QVariant>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numeric>

QueryTableModel::QueryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Passing the query already set does nothing, not even a reload. The old stateChanged connection
// goes before the swap, so the previous query's signal can no longer reset this model.
void QueryTableModel::setQuery(TQuery* query) {
    if (m_query == query)
        return;
    if (m_stateConnection)
        disconnect(m_stateConnection);
    m_query = query;
    if (query)
        m_stateConnection = connect(query, &TQuery::stateChanged, this, &QueryTableModel::reload);
    reload();
}

// Done as a reset because the field indexes and any sort depend on the columns.
void QueryTableModel::setColumns(const std::vector<GridColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    takeQueryState();
    endResetModel();
}

// The query has already replaced (or dropped) its rows when it signals; everything the model
// derived from the old rows goes, the sort included.
void QueryTableModel::reload() {
    beginResetModel();
    takeQueryState();
    endResetModel();
}

// Must run between beginResetModel and endResetModel. A null or inactive query gives zero rows and
// a field index of -1 for every column, so value returns null and isNumeric returns false.
void QueryTableModel::takeQueryState() {
    m_order.clear();
    m_order.shrink_to_fit();
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    const bool active = m_query && m_query->Active();
    m_rows = active ? m_query->RecordCount() : 0;
    m_fieldIndex.assign(m_columns.size(), -1);
    if (active)
        for (size_t c = 0; c < m_columns.size(); ++c)
            m_fieldIndex[c] = m_query->FieldIndex(m_columns[c].field);
}

int QueryTableModel::rowCount(const QModelIndex& parent) const {
    // With no columns the grid shows no rows, even when the query has records.
    return parent.isValid() || m_columns.empty() ? 0 : m_rows;
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

bool QueryTableModel::isNumeric(int column) const {
    const int field = fieldIndex(column);
    if (!m_query || field < 0 || field >= m_query->FieldCount())
        return false;
    const FieldType type = m_query->Field(field).type;
    return type == FieldType::Integer || type == FieldType::Float;
}

// Returns a reference, so every miss hands back the same static null rather than a temporary. A
// bad row or column, or a field missing from the result, gives null.
const QVariant& QueryTableModel::value(int row, int column) const {
    static const QVariant null;
    if (!m_query || row < 0 || row >= m_rows || column < 0 || column >= int(m_columns.size()))
        return null;
    const int field = fieldIndex(column);
    const int source = sourceRow(row);
    // The query may already be empty while views still ask during a reset.
    if (field < 0 || field >= m_query->FieldCount() || source >= m_query->RecordCount())
        return null;
    return m_query->Value(source, field);
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::ToolTipRole: {
        // The whole text; the grid shows it only where a cell cuts its text.
        const QString whole = text(index.row(), index.column());
        return whole.isEmpty() ? QVariant() : QVariant(whole);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::BackgroundRole: {
        if (!m_rowBackground || !m_query)
            return QVariant();
        // The callback is asked with the query row, not the model row, so its colouring follows
        // the record through sorts.
        const int source = sourceRow(index.row());
        return source < m_query->RecordCount() ? m_rowBackground(source) : QVariant();
    }
    default:
        return QVariant();
    }
}

// Vertical sections are blank except the indicator's row, which shows indicatorMarker.
QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= int(m_columns.size()))
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return m_columns[size_t(section)].title;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        case Qt::InitialSortOrderRole:
            return int(Qt::AscendingOrder);
        default:
            return QVariant();
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return m_indicator.isValid() && m_indicator.row() == section ? indicatorMarker()
                                                                     : QString();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return QVariant();
    }
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// m_indicator is persistent, so a sort moves it and old is its current row. Only changed sections
// are repainted: moving from row 3 to row 5 emits for 3 and for 5, clearing from 3 emits only for
// 3, and setting 5 again emits nothing.
void QueryTableModel::setIndicatorRow(int row) {
    const int old = m_indicator.isValid() ? m_indicator.row() : -1;
    m_indicator = (row >= 0 && row < rowCount()) ? QPersistentModelIndex(index(row, 0))
                                                 : QPersistentModelIndex();
    const int now = m_indicator.isValid() ? row : -1;
    if (old == now)
        return;
    if (old >= 0)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (now >= 0)
        emit headerDataChanged(Qt::Vertical, now, now);
}

void QueryTableModel::sort(int column, Qt::SortOrder order) {
    if (m_query && m_query->Windowed()) {
        sortOnEngine(column, order);
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Current row, selection and indicator stay on their records.
    const QModelIndexList before = persistentIndexList();
    // Each persistent index's query row is taken before m_order changes, so it can be found again
    // afterwards.
    std::vector<int> sources;
    sources.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        sources.push_back(sourceRow(i.row()));

    // An out-of-range column or an empty model clears the permutation. A valid column on an empty
    // model is still recorded as the sort column, while an invalid one becomes -1.
    if (column < 0 || column >= int(m_columns.size()) || m_rows == 0) {
        m_order.clear();
        m_sortColumn = column < 0 || column >= int(m_columns.size()) ? -1 : column;
    } else {
        buildOrder(column, order);
        m_sortColumn = column;
    }
    m_sortOrder = order;

    if (!before.isEmpty()) {
        // rowOf inverts the new permutation: for m_order {2,0,1} it is {1,2,0}, so an index that
        // was on query row 0 lands on model row 1. With an empty m_order, sourceRow is the
        // identity.
        std::vector<int> rowOf(static_cast<size_t>(m_rows));
        for (int r = 0; r < m_rows; ++r)
            rowOf[size_t(sourceRow(r))] = r;
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            after << index(rowOf[size_t(sources[size_t(i)])], before[i].column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Keys are made once per sort (numbers as doubles, texts as collation keys), so the
// comparisons never convert or collate a value again.
void QueryTableModel::buildOrder(int column, Qt::SortOrder order) {
    const size_t n = size_t(m_rows);
    // The enum's order is the sort order: ascending puts blanks first, then numbers, then texts,
    // and descending puts texts first.
    enum : quint8 { Empty, Number, Text };
    struct Key {
        double number = 0;
        int text = -1; // index into textKeys
        quint8 kind = Empty;
    };
    std::vector<Key> keys(n);
    std::vector<QCollatorSortKey> textKeys;
    // Pinyin order for Chinese, and digit runs compared by value (规格-9 before 规格-10).
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);

    static const QVariant null;
    const int field = fieldIndex(column);
    const bool hasField = m_query && field >= 0 && field < m_query->FieldCount();
    for (size_t r = 0; r < n; ++r) {
        // By query row: the keys must not depend on a previous sort.
        const QVariant& v = hasField ? m_query->Value(int(r), field) : null;
        Key& k = keys[r];
        switch (v.typeId()) {
        case QMetaType::LongLong:
            k.kind = Number;
            k.number = double(v.toLongLong());
            break;
        case QMetaType::Double:
            k.kind = Number;
            k.number = v.toDouble();
            break;
        case QMetaType::QString: {
            const QString& s = *static_cast<const QString*>(v.constData());
            // Text that is only whitespace sorts with the blanks.
            if (s.trimmed().isEmpty())
                break;
            // Quantities are often kept as text; they still sort by value.
            bool ok = false;
            const double d = s.toDouble(&ok);
            // "12.5" becomes the number 12.5. A text that parses to infinity or NaN is collated as
            // text.
            if (ok && std::isfinite(d)) {
                k.kind = Number;
                k.number = d;
            } else {
                k.kind = Text;
                k.text = int(textKeys.size());
                textKeys.push_back(collator.sortKey(s));
            }
            break;
        }
        // Null and any other type sort as Empty.
        default:
            break;
        }
    }

    const auto less = [&](int a, int b) {
        const Key& x = keys[size_t(a)];
        const Key& y = keys[size_t(b)];
        if (x.kind != y.kind)
            return x.kind < y.kind;
        if (x.kind == Number)
            return x.number < y.number;
        if (x.kind == Text)
            return textKeys[size_t(x.text)].compare(textKeys[size_t(y.text)]) < 0;
        // Two blanks compare equal, so stable_sort leaves them in query order.
        return false;
    };
    m_order.resize(n);
    std::iota(m_order.begin(), m_order.end(), 0);
    // Stable both ways: equal values keep the query's order.
    if (order == Qt::AscendingOrder)
        std::stable_sort(m_order.begin(), m_order.end(), less);
    else
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return less(b, a); });
}

// A long list is ordered by the engine, which has every row; the current record is looked up
// by its key afterwards, so it stays current (and chosen) wherever it moved to.
void QueryTableModel::sortOnEngine(int column, Qt::SortOrder order) {
    const bool known = column >= 0 && column < int(m_columns.size());
    const QModelIndexList before = persistentIndexList();
    // The keys are read before OrderBy, while rows still point at the old order. Without a key
    // field every entry is invalid, so every persistent index is let go.
    const QString key = m_query->keyField();
    const int keyIndex = key.isEmpty() ? -1 : m_query->FieldIndex(key);
    std::vector<QVariant> keys;
    for (const QModelIndex& i : before)
        keys.push_back(keyIndex >= 0 ? m_query->Value(i.row(), keyIndex) : QVariant());

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    try {
        // An unknown column passes field -1 and no numbers-as-text flag.
        m_query->OrderBy(known ? fieldIndex(column) : -1, order == Qt::DescendingOrder,
                         known && m_columns[size_t(column)].numbersAsText);
    } catch (...) {
        // layoutChanged balances the layoutAboutToBeChanged already sent. The sort column, sort
        // order and persistent indexes are left as they were, and the error is rethrown.
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        throw;
    }
    m_sortColumn = known ? column : -1;
    m_sortOrder = order;
    if (!before.isEmpty()) {
        QModelIndexList after;
        // One look-up per record (the current row and its selection share one), and a few at
        // most: each reads the list through; further chosen rows are let go.
        constexpr size_t kMostLookUps = 8;
        // found caches each key's row. A current row and its selected cells share one key and so
        // cost one RowOfKey call. A ninth distinct key, or a key RowOfKey answers with -1, gives
        // an invalid index.
        std::vector<std::pair<QVariant, int>> found;
        for (qsizetype i = 0; i < before.size(); ++i) {
            int row = -1;
            const QVariant& k = keys[size_t(i)];
            auto hit = std::find_if(found.begin(), found.end(),
                                    [&](const auto& f) { return f.first == k; });
            if (hit != found.end()) {
                row = hit->second;
            } else if (k.isValid() && found.size() < kMostLookUps) {
                row = m_query->RowOfKey(k);
                found.emplace_back(k, row);
            }
            after << (row >= 0 ? index(row, before[i].column()) : QModelIndex());
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
