#pragma once
// A left click on a grid cell as the user makes it: the row becomes current and the grid's
// cell click fires (the remembered selection of the list windows follows it).
#include "DataGrid.h"

#include <QTableView>
#include <QTest>

inline void ClickGridRow(DataGrid* grid, int row, int column = 1) {
    QTableView* view = grid->view();
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}
