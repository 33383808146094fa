#pragma once
// What the list windows (projects, catalogue, storage-in, export-out, stock count) have in
// common: a fixed-size modal window, an optional tool bar "添加/编辑/删除 | 关闭", a page with
// one tab holding the search panel and the grid, search, refresh and export, and the row
// remembered from the last cell click in hidden labels.
//
// A window describes itself in a TListWindowSetup, implements readList(), and calls
// FormShow()/BtnRefClick() etc. as its handlers; Add, Edit and Delete are its own. Each window
// owns its list and re-reads it, with the search it shows, when the data module tells of a
// change to what it lists (TListWindowSetup::follows); no window reads another's list.
#include "QueryTableModel.h"
#include "UDM_Session.h"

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
    QStringList searchColumns;  // the field each entry searches, in the same order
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
    // What the list shows, so it is read again when the data module tells of a change.
    struct Follows {
        bool stock = false;          // the current project's movements and balances
        bool catalogue = false;      // item names, models and units
        bool projects = false;       // the project list
        bool currentProject = false; // which project is the current one
    } follows;
};

class TFrmListBase : public QDialog {
    Q_OBJECT
public:
    TFrmListBase(QWidget* owner, const TListWindowSetup& setup);

    // The window's own list, shown by its grid.
    TQuery& List() { return *m_list; }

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
    // Reads the window's list, searched or whole (through the data module).
    virtual void readList(const TListSearch& search) = 0;
    // Reads the list again with the search it shows: after a change the data module told of.
    virtual void reread();

    // Lines under the printed title; the windows of the current project name it.
    virtual QStringList printTitleLines() const { return {}; }

    void showEvent(QShowEvent* event) override;

private:
    void setSelectionButtons(bool enabled);
    // Ctrl+N, F2, Delete, F5, Ctrl+E, Ctrl+F and Esc, announced in the tooltips.
    void addShortcuts();

    void followChanges();

    TListWindowSetup m_setup;
    TQuery* m_list;
    TListSearch m_search; // the search the list shows; none for the whole list
};
