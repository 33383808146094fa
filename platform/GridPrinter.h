#pragma once
// Printing with a preview: a table of rows under a title, the column heads on every page, the
// footer row on the last page, signature lines where a document wants them, "第 N 页 共 M 页"
// and the print time at the foot of each page. Lists print their grid; documents (receipts,
// slips, count sheets) build their own table.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class DataGrid;
class QPrinter;
class QWidget;

struct TPrintColumn {
    QString title;
    int width = 100; // relative: the columns share the page width in these proportions
    bool alignRight = false;
};

struct TPrintTable {
    QString subject;          // the first title line, also the PDF's title
    QStringList titleLines;   // below it: project, date range, document number
    std::vector<TPrintColumn> columns;
    int rowCount = 0;
    std::function<QString(int row, int column)> cell;
    QStringList footer;       // one text per column on the last page; empty for none
    QStringList signatures;   // "仓管员"...: signature lines after the last row
};

// The grid's shown columns in their order, its rows in the order shown, its footer.
TPrintTable GridPrintTable(const DataGrid* grid, const QString& subject,
                           const QStringList& titleLines);
// "项目：number name" of the current project.
QString ProjectTitleLine();

// Paints the table onto the printer's pages (landscape when the columns are wide). Long
// tables show a progress dialog whose cancel stops the painting: false then.
bool PaintTable(QPrinter& printer, const TPrintTable& table, QWidget* progressParent = nullptr);
// Pages the table takes on the printer as it is set up.
int CountPages(QPrinter& printer, const TPrintTable& table);

// Shows the print preview (with its print button and the system's print dialog, whose "print
// to file" writes a PDF). When a PDF target is set (tests, batch output) the pages go straight
// into that file instead. Returns false when the painting was cancelled.
bool PrintTable(QWidget* window, const TPrintTable& table);
// A PDF file every following print goes to instead of the preview; "" restores the preview.
void SetPrintToPdf(const QString& fileName);
