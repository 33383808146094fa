#pragma once
// What the list windows (projects, catalogue, storage-in, export-out, stock count) have in
// common: a fixed-size modal window, an optional tool bar "添加/编辑/删除 | 关闭", a page with
// one tab holding the search panel and the grid, search, refresh and export, and the row
// remembered from the last cell click in hidden labels.
//
// A window describes itself in a TListWindowSetup, implements readList() and the fragments,
// and calls FormShow()/BtnRefClick() etc. as its handlers; Add, Edit and Delete are its own.
#include "QueryTableModel.h"

#include <QDialog>
#include <QSize>
#include <QStringList>
#include <utility>
#include <vector>

class DataGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class TSearchPanel;
class TQuery;

struct TListWindowSetup {
    QString objectName;         // e.g. "FrmPrjStorage"
    QString caption;            // window caption
    QSize clientSize;           // fixed client area
    QString tabCaption;         // the one tab sheet
    QString gridName;           // e.g. "DBGridEh_PrjStorage"
    std::vector<GridColumn> columns;
    int frozenColumns = 4;
    bool songGrid = false;      // the grid's cells in 宋体 too
    QStringList searchKinds;    // entries of cbblist
    QString exportPrefix;       // confirmation of the export, before the file name
    // Tool bar; none for a window that only reads (its close button sits in the panel).
    bool toolBar = true;
    QString addName = QStringLiteral("BtnAdd");
    QString addCaption = QStringLiteral("添加");
    QString editCaption = QStringLiteral("编辑");
    QString deleteCaption = QStringLiteral("删除");
    // The remembered selection: hidden label name and the query field it holds. The first
    // is the key: a click on a row without it clears the selection.
    std::vector<std::pair<QString, QString>> selection;
};

class TFrmListBase : public QDialog {
    Q_OBJECT
public:
    TFrmListBase(QWidget* owner, const TListWindowSetup& setup, TQuery* query);

    // ---- handlers every list shares -----------------------------------------------------
    // Loads the whole list and forgets the selection. Runs when the window is shown.
    virtual void FormShow();
    // Refuses an empty text; otherwise reads the list with the search fragment. The
    // remembered selection and the Edit/Delete buttons stay as they are.
    void btnSearchClick();
    // Disables Edit and Delete, reloads the whole list, forgets the selection, empties the
    // search text and selects the first search kind.
    virtual void BtnRefClick();
    // Remembers the clicked row's fields (enabling Edit and Delete), or forgets the
    // selection when the click hit no row or the row has no key. Either mouse button.
    void GridCellClick();
    // Edits the double-clicked row, as a click on it and on 编辑 do.
    void GridDblClick();
    void BtnExportClick();
    // Prints the grid as shown under the window's caption and printTitleLines().
    void BtnPrintClick();
    void BtnCloseClick();

    // Overridden by windows with a tool bar.
    virtual void BtnAddClick() {}
    virtual void BtnEditClick() {}
    virtual void BtnDelClick() {}

    // ---- the remembered selection ---------------------------------------------------------
    // Text of the i-th hidden selection label ("" when none).
    QString selected(int i = 0) const;
    bool hasSelection() const;
    // Empties the labels and disables Edit and Delete.
    void clearSelection();

    // ---- controls -------------------------------------------------------------------------
    QToolBar* ToolBar = nullptr;
    QToolButton* BtnAdd = nullptr;
    QToolButton* BtnEdit = nullptr;
    QToolButton* BtnDel = nullptr;
    QToolButton* BtnClose = nullptr;
    QTabWidget* PageControl;
    QWidget* TabSheet;
    TSearchPanel* Panel_Search;
    QComboBox* cbblist;
    QLineEdit* edtSearch;
    QPushButton* btnSearch;
    QPushButton* BtnRef;
    QPushButton* BtnExport;
    QPushButton* BtnPrint;
    DataGrid* grid;
    std::vector<QLabel*> selectionLabels;

protected:
    // Reads the window's list with a condition fragment (through the data module).
    virtual void readList(const QString& fragment) = 0;
    virtual QString wholeListFragment() const = 0;
    // The fragment of a search of kind `kind` for the trimmed text; "" does nothing.
    virtual QString searchFragment(int kind, const QString& text) const = 0;

    // Lines under the printed title; the windows of the current project name it.
    virtual QStringList printTitleLines() const { return {}; }

    void showEvent(QShowEvent* event) override;

private:
    void setSelectionButtons(bool enabled);
    // Ctrl+N, F2, Delete, F5, Ctrl+E, Ctrl+F and Esc, announced in the tooltips.
    void addShortcuts();

    TListWindowSetup m_setup;
};
