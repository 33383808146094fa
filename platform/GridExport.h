#pragma once
// The one "导出数据" procedure of every list window: ask for a file name, complete it to
// .xls, write the grid, tell where it went.
#include <QString>

class DataGrid;
class QWidget;

// The chosen name without surrounding blanks and control characters, with ".xls" appended
// unless its last three characters already read "xls" in any letter case.
QString CompleteXlsFileName(const QString& chosenName);

// Cancelling the dialog does nothing. A file that cannot be written raises TAppError to the
// caller's handler guard, and no success message is shown.
void ExportGridToXls(QWidget* window, DataGrid* grid, const QString& messagePrefix);
