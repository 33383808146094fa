/*
 * Builds the shared list window: the constructor turns a TListWindowSetup into a fixed-size dialog
 * with an optional tool bar, a search panel and a DataGrid bound to the window's own windowed
 * TQuery. The base never reads data itself. It hands the subclass's readList() the search it keeps
 * in m_search: none on show and refresh, the chosen column and text on search, and the same search
 * again on re-reads triggered by the data module's notifications. The clicked row is remembered in
 * hidden labels filled from the setup's selection fields. Whether the first of those, the key, is
 * empty decides whether Edit and Delete are enabled.
 */
#include "UFrmListBase.h"

#include "UDM.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "GridExport.h"
#include "GridPrinter.h"
#include "HandlerGuard.h"
#include "KeyboardFlow.h"
#include "SearchPanel.h"
#include "ToolIcons.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTableView>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TFrmListBase::TFrmListBase(QWidget* owner, const TListWindowSetup& setup)
    : QDialog(owner), m_setup(setup), m_list(new TQuery(DMProject->ASQLite3DB, this)) {
    setObjectName(setup.objectName);
    setWindowTitle(setup.caption);
    // Fixed single border with only the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(setup.clientSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (setup.toolBar) {
        ToolBar = new QToolBar(this);
        ToolBar->setObjectName(QStringLiteral("ToolBar"));
        ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
        ToolBar->setContentsMargins(2, 2, 2, 2);
        ToolBar->setFixedHeight(44);
        BtnAdd = AddToolButton(ToolBar, setup.addName, setup.addCaption, ToolIcon::Add);
        BtnEdit = AddToolButton(ToolBar, QStringLiteral("BtnEdit"), setup.editCaption,
                                ToolIcon::Edit);
        BtnDel = AddToolButton(ToolBar, QStringLiteral("BtnDel"), setup.deleteCaption,
                               ToolIcon::Delete);
        ToolBar->addSeparator();
        BtnClose = AddToolButton(ToolBar, QStringLiteral("BtnClose"), QStringLiteral("关闭"),
                                 ToolIcon::Close);
        // No row is remembered yet, so Edit and Delete start disabled; GridCellClick enables them
        // and clearSelection or a refresh disables them again.
        BtnEdit->setEnabled(false);
        BtnDel->setEnabled(false);
        layout->addWidget(ToolBar);
    }

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);
    TabSheet = new QWidget(PageControl);
    TabSheet->setObjectName(QStringLiteral("TabSheet1"));
    PageControl->addTab(TabSheet, setup.tabCaption);

    Panel_Search = new TSearchPanel(setup.searchKinds, TabSheet);
    // The lists' search captions and inputs are set in 宋体 (13 pixels).
    QFont song(QStringLiteral("宋体"));
    song.setPixelSize(13);
    Panel_Search->setTextFont(song);
    // These members alias the panel's own controls, so the handlers and the subclasses reach them
    // without going through Panel_Search.
    cbblist = Panel_Search->cbblist;
    edtSearch = Panel_Search->edtSearch;
    btnSearch = Panel_Search->btnSearch;
    BtnRef = Panel_Search->BtnRef;
    BtnExport = Panel_Search->BtnExport;
    BtnPrint = Panel_Search->BtnPrint;
    // One hidden label is made per selection entry, in the setup's order, so selectionLabels[i]
    // always holds the field selection[i].second; GridCellClick and selected(i) rely on that
    // pairing.
    for (const auto& [label, field] : setup.selection)
        selectionLabels.push_back(Panel_Search->addHiddenLabel(label));

    grid = new DataGrid(TabSheet);
    grid->setObjectName(setup.gridName);
    grid->setColumns(setup.columns);
    grid->setFrozenColumns(setup.frozenColumns);
    if (setup.songGrid)
        grid->setFont(QFont(QStringLiteral("宋体")));
    // A list of any length opens at once: beyond a screenful or so its rows are read as they
    // are scrolled to, and sorted and searched by the engine.
    m_list->setWindowed(true, setup.selection.empty() ? QString() : setup.selection.front().second);
    connect(m_list, &TQuery::chunkFailed, this, [this](const QString& message) {
        ShowError(this, QStringLiteral("列表数据读取失败！") + message);
    });
    grid->setQuery(m_list);

    auto* page = new QVBoxLayout(TabSheet);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(Panel_Search);
    page->addWidget(grid, 1);

    connect(btnSearch, &QPushButton::clicked, this, GUARDED(this, btnSearchClick));
    connect(edtSearch, &QLineEdit::returnPressed, this, GUARDED(this, btnSearchClick));
    connect(BtnRef, &QPushButton::clicked, this, GUARDED(this, BtnRefClick));
    connect(BtnExport, &QPushButton::clicked, this, GUARDED(this, BtnExportClick));
    connect(BtnPrint, &QPushButton::clicked, this, GUARDED(this, BtnPrintClick));
    // GridCellClick reads selection.front(), so it is connected only when the setup names at least
    // one selection field.
    if (!setup.selection.empty())
        connect(grid, &DataGrid::cellClicked, this, GUARDED(this, GridCellClick));
    // BtnAdd, BtnEdit, BtnDel and BtnClose exist only with a tool bar; without one they stay null
    // and are not connected.
    if (ToolBar) {
        connect(BtnAdd, &QToolButton::clicked, this, GUARDED(this, BtnAddClick));
        connect(BtnEdit, &QToolButton::clicked, this, GUARDED(this, BtnEditClick));
        connect(BtnDel, &QToolButton::clicked, this, GUARDED(this, BtnDelClick));
        connect(BtnClose, &QToolButton::clicked, this, GUARDED(this, BtnCloseClick));
    }
    addShortcuts();
    // This runs last, after m_list and the grid exist, because a notification arriving later calls
    // reread(), which uses the query.
    followChanges();
}

void TFrmListBase::addShortcuts() {
    if (ToolBar) {
        BindShortcut(BtnAdd, QKeySequence(Qt::CTRL | Qt::Key_N));
        BindShortcut(BtnEdit, QKeySequence(Qt::Key_F2), QStringLiteral("或双击行"));
        BindShortcut(BtnDel, QKeySequence(Qt::Key_Delete));
        // Esc closes the dialog by itself.
        BtnClose->setToolTip(BtnClose->text() + QStringLiteral("（Esc）"));
        // A double click on a row (frozen columns too) edits it; its first click has
        // remembered the row.
        for (QTableView* view : grid->findChildren<QTableView*>())
            connect(view, &QAbstractItemView::doubleClicked, this, GUARDED(this, GridDblClick));
    }
    BindShortcut(BtnRef, QKeySequence(Qt::Key_F5));
    BindShortcut(BtnExport, QKeySequence(Qt::CTRL | Qt::Key_E));
    BindShortcut(BtnPrint, QKeySequence(Qt::CTRL | Qt::Key_P));
    // The grid's find (Ctrl+F) answers anywhere in the window, not only inside the grid.
    if (auto* find = grid->findChild<QShortcut*>(QStringLiteral("gridFindShortcut")))
        find->setContext(Qt::WindowShortcut);
    btnSearch->setToolTip(QStringLiteral("查询（Enter）；在列表中查找：Ctrl+F"));
}

void TFrmListBase::GridDblClick() {
    // A negative current row means the double click hit no row, and nothing is edited.
    if (grid->currentRow() < 0)
        return;
    // The selection labels are refreshed from the double-clicked row first, so that Edit works on
    // that row. The click is passed on only if that left Edit enabled, that is, only if the row
    // has a key.
    if (!m_setup.selection.empty())
        GridCellClick();
    if (BtnEdit && BtnEdit->isEnabled())
        BtnEdit->click();
}

void TFrmListBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Only a show made by the program reads the list again, so restoring the window keeps
    // its search and selection.
    if (!event->spontaneous())
        Guarded(this, [this] { FormShow(); });
}

void TFrmListBase::FormShow() {
    // The search is reset before the read, so a later reread() also shows the whole list.
    m_search = {};
    readList(m_search);
    for (QLabel* label : selectionLabels)
        label->clear();
}

void TFrmListBase::btnSearchClick() {
    const QString text = Panel_Search->checkedSearchText();
    if (text.isEmpty())
        return;
    // QStringList::value returns an empty string for an index outside searchColumns, for example
    // -1 or a kind with no column. Such a search then does nothing.
    const QString column = m_setup.searchColumns.value(cbblist->currentIndex());
    if (column.isEmpty())
        return;
    // The search is stored before the read, so re-reads after data changes repeat the same search.
    m_search = {column, text};
    readList(m_search);
}

void TFrmListBase::reread() {
    // A list not read yet (the window not shown) is read when it is shown.
    if (m_list->Active())
        readList(m_search);
}

void TFrmListBase::followChanges() {
    const auto& follows = m_setup.follows;
    TDataNotifier* notifier = &DMProject->Notifier;
    // Each notification goes through GuardedFollowUp, so a failing re-read is handled like a
    // failing handler.
    const auto again = [this] { GuardedFollowUp(this, [this] { reread(); }); };
    if (follows.stock)
        connect(notifier, &TDataNotifier::stockChanged, this, [this, again](const QString& project) {
            // An empty project name counts as a change to every project. A change to another
            // project (for example "P1" while CurrentProjectNo is "P2") is ignored.
            if (project.isEmpty() || project == CurrentProjectNo)
                again();
        });
    if (follows.catalogue)
        connect(notifier, &TDataNotifier::catalogueChanged, this, again);
    if (follows.projects)
        connect(notifier, &TDataNotifier::projectsChanged, this, again);
    if (follows.currentProject)
        connect(notifier, &TDataNotifier::currentProjectChanged, this, again);
    // A replaced data file re-reads every window that follows anything at all, since all of its
    // lists may have changed.
    if (follows.stock || follows.catalogue || follows.projects || follows.currentProject)
        connect(notifier, &TDataNotifier::fileReplaced, this, again);
}

void TFrmListBase::BtnRefClick() {
    // Refresh disables Edit and Delete before reading, then clears the labels and resets the
    // panel, so no stale row stays selectable.
    setSelectionButtons(false);
    m_search = {};
    readList(m_search);
    for (QLabel* label : selectionLabels)
        label->clear();
    Panel_Search->reset();
}

void TFrmListBase::GridCellClick() {
    // The key is the first selection field. A row without it, or no row at all, clears every label
    // and disables Edit and Delete.
    const QString key = grid->currentFieldText(m_setup.selection.front().second);
    if (key.isEmpty()) {
        clearSelection();
        return;
    }
    for (size_t i = 0; i < selectionLabels.size(); ++i)
        selectionLabels[i]->setText(grid->currentFieldText(m_setup.selection[i].second));
    setSelectionButtons(true);
}

void TFrmListBase::BtnExportClick() {
    ExportGridToXls(this, grid, m_setup.exportPrefix, m_setup.caption, printTitleLines());
}

void TFrmListBase::BtnPrintClick() {
    PrintTable(this, GridPrintTable(grid, m_setup.caption, printTitleLines()));
}

void TFrmListBase::BtnCloseClick() { close(); }

QString TFrmListBase::selected(int i) const {
    // An index outside the labels yields an empty string instead of reaching past the vector.
    // hasSelection() uses index 0, the key.
    return i >= 0 && size_t(i) < selectionLabels.size() ? selectionLabels[size_t(i)]->text()
                                                         : QString();
}

bool TFrmListBase::hasSelection() const { return !selected(0).isEmpty(); }

void TFrmListBase::clearSelection() {
    for (QLabel* label : selectionLabels)
        label->clear();
    setSelectionButtons(false);
}

void TFrmListBase::setSelectionButtons(bool enabled) {
    if (BtnEdit)
        BtnEdit->setEnabled(enabled);
    if (BtnDel)
        BtnDel->setEnabled(enabled);
}
