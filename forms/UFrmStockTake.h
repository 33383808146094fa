#pragma once
// The count itself, hosted by the stock count window as its tabs "实盘录入" and "盘点记录".
// A page of its own rather than more columns in the stock count's list: that list is the
// data grid over a read-only query (sorting, footer, export), while counting needs an editable
// cell per row kept in the database at once; the window stays a list and only hosts the pages.
//
// The count page lists the current project's items in stock with 账面数量, the editable
// 实盘数量 (the editors' quantity validator as the cell editor) and 差异 (counted − book);
// rows with a difference are coloured (surplus green, shortage red). Every typed quantity is
// stored at once, so a count survives closing the window and a restart until "生成盘点调整"
// posts it or "放弃盘点" discards it.
#include "UDM.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class DataGrid;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
struct TPrintColumn;
struct TPrintTable;

// The columns of a printed count sheet: 序号, 名称, 型号, 单位, 账面, 实盘, 差异.
std::vector<TPrintColumn> CountSheetColumns();

class TStockTakeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColNo, ColName, ColModel, ColUnit, ColBook, ColCounted, ColDifference, ColCount };

    explicit TStockTakeModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setRows(std::vector<TDMProject::TStockTakeRow> rows);
    const std::vector<TDMProject::TStockTakeRow>& rows() const { return m_rows; }
    // Keeps a typed quantity; true when it was stored (the row then shows it).
    std::function<bool(const TDMProject::TStockTakeRow& row, const QString& counted)> save;

    // counted − book; no value while the row is not counted.
    static std::optional<TDecimal> difference(const TDMProject::TStockTakeRow& row);
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<TDMProject::TStockTakeRow> m_rows;
};

class TFrmStockTake : public QWidget {
    Q_OBJECT
public:
    explicit TFrmStockTake(QWidget* parent = nullptr);

    // Reads the count in progress of the current project (or the items to count).
    void reload();
    // The sheet of the count in progress with its counted quantities and differences; false
    // when no count is in progress.
    bool fillSheet(TPrintTable& sheet) const;

    void DTPPDRQChange();
    void BtnPostCountClick();
    void BtnDiscardCountClick();

    QDateEdit* DTPPDRQ;
    QLabel* LbPDZT;
    QLabel* LbSPSLHint; // what the count cell refused
    QPushButton* BtnPostCount;
    QPushButton* BtnDiscardCount;
    QTableView* GridCount;
    TStockTakeModel* model;

signals:
    // After a post: the books changed.
    void posted();

private:
    bool saveCount(const TDMProject::TStockTakeRow& row, const QString& counted);
    void showState();

    TDMProject::TStockTake m_take;
};

// The posted counts of the current project: date, rows counted, surplus and shortage rows.
class TQuery;

class TFrmStockTakeHistory : public QWidget {
    Q_OBJECT
public:
    explicit TFrmStockTakeHistory(QWidget* parent = nullptr);
    void reload();
    // The window's own list of posted counts.
    TQuery& List() { return *m_list; }
    void BtnPrintHistorySheetClick();

    DataGrid* GridHistory;
    QPushButton* BtnPrintHistorySheet;

private:
    TQuery* m_list;
};
