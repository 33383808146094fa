#pragma once
// The one "导出数据" procedure of every list window: ask for a file name and a format (.xls,
// the default, or .xlsx), complete the name, write the grid, tell where it went.
#include <QDateTime>
#include <QString>
#include <QStringList>

class DataGrid;
class QWidget;

// The chosen name without surrounding blanks and control characters, with ".xls" appended
// unless its last three characters already read "xls" in any letter case.
QString CompleteXlsFileName(const QString& chosenName);

enum class ExportFormat { Xls, Xlsx };

// The save dialog's filter: the .xls entry first (the default), the .xlsx entry second.
QString ExportFileFilter();

// The chosen name completed for the format it will be written in: a name ending in "xlsx" or
// "xls" (any letter case) keeps its ending and format, whatever filter was chosen; otherwise
// the chosen filter entry (ExportFileFilter's order) decides and its ending is appended.
QString CompleteExportFileName(const QString& chosenName, int chosenFilter, ExportFormat* format);

// Lists longer than this are not exported to .xlsx (title, heading and footer take a row each).
constexpr int kMaxXlsxExportRows = 1048576 - 3;

// Writes the grid as shown into an .xlsx workbook: a title row (subject, title lines, the
// export time), the bold heading row (frozen, with an autofilter over it and the rows), the
// rows in the order shown over the shown columns in their order, the footer row. Numbers are
// numeric cells: every value of an integer or real field, and in columns marked
// numbersAsText the values that are plain decimals. A text column whose every value is a
// date (yyyy-MM-dd, with or without a time) has date cells; any other text stays text.
// Throws TAppError when the list is too long or the file cannot be written; nothing is left
// behind then and an existing file keeps its contents.
void ExportGridToXlsx(const DataGrid* grid, const QString& fileName, const QString& subject,
                      const QStringList& titleLines,
                      const QDateTime& exportTime = QDateTime::currentDateTime());

// Cancelling the dialog does nothing. A file that cannot be written raises TAppError to the
// caller's handler guard, and no success message is shown. subject and titleLines are what
// the window prints above the same list; an empty subject takes the window's title.
void ExportGridToXls(QWidget* window, DataGrid* grid, const QString& messagePrefix,
                     const QString& subject = QString(), const QStringList& titleLines = {});
