#pragma once
// Clicks on a grid as the user makes them. A left click on a cell: the row becomes current and
// the grid's cell click fires (the remembered selection of the list windows follows it).
// Clicks through the window come as the system delivers them: a right click then also asks for
// the pop-up.
#include "DataGrid.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QWindow>

inline void ClickGridRow(DataGrid* grid, int row, int column = 1) {
    QTableView* view = grid->view();
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

// A click at a point of a part of the grid (a viewport), through its window.
inline void ClickThroughWindow(QWidget* area, const QPoint& at, Qt::MouseButton button) {
    QWidget* top = area->window();
    QTest::mouseClick(top->windowHandle(), button, {}, area->mapTo(top, at));
}

// The middle of a cell in a view of the grid (the main one or the frozen one).
inline QPoint GridCellPoint(QTableView* view, int row, int column) {
    return view->visualRect(view->model()->index(row, column)).center();
}

// A point of a view's cells below its last row (the top of an empty grid).
inline QPoint BelowLastGridRow(QTableView* view) {
    const int rows = view->model()->rowCount();
    const int y = rows == 0 ? 4 : view->rowViewportPosition(rows - 1) + view->rowHeight(rows - 1) + 4;
    return QPoint(20, y);
}
