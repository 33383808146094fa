/*
 * Paints a TPrintTable onto A4 pages and sends it either to a preview dialog or, once
 * SetPrintToPdf has named a file, straight to a PDF. PageGeometry works out once how many rows fit
 * under the title and heads, and how many pages the rows, footer and signatures need. PaintTable
 * then repeats the title, heads and page foot on every page and adds the footer and signatures on
 * the last one. GridPrintTable builds such a table from a grid's shown columns. PDF output goes to
 * a temporary file that replaces the target only after it proves complete.
 */
#include "GridPrinter.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "FileWrites.h"
#include "UDM_Maintenance.h"
#include "UPublic.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <numeric>

namespace {

// Empty means print through the preview dialog; any other value sends every print to that PDF
// file.
QString g_pdfTarget;

// Tables longer than this show their progress while the pages are painted.
constexpr int kProgressRows = 3000;

QFont printFont(double points, bool bold = false) {
    // Every printed text uses this one typeface, at the given point size.
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Where everything goes on a page, in the painter's device pixels.
struct PageGeometry {
    QRectF page;
    double titleHeight, rowHeight, footHeight, signatureHeight;
    int rowsPerPage, pages;
    std::vector<double> widths;

    PageGeometry(QPrinter& printer, const TPrintTable& table) {
        const double dpi = printer.resolution();
        page = printer.pageLayout().paintRectPixels(printer.resolution());
        const double line = QFontMetricsF(printFont(10), &printer).height();
        rowHeight = line * 1.5;
        // The title height must match the spacing PaintTable draws with: 1.6 font heights for the
        // subject, 1.4 line heights for each title line, and half a line of gap.
        titleHeight = QFontMetricsF(printFont(15, true), &printer).height() * 1.6 +
                      line * 1.4 * table.titleLines.size() + line * 0.5;
        footHeight = line * 1.8;
        // About 0.8 inch is reserved for the signature row, and only when the table has
        // signatures.
        signatureHeight = table.signatures.isEmpty() ? 0 : dpi * 0.8;
        const double body = page.height() - titleHeight - footHeight - rowHeight; // heads
        // At least one row per page, even when the title lines fill the page.
        rowsPerPage = std::max(1, int(body / rowHeight));
        // The footer row and the signatures must fit below the last row of the last page.
        const int lastExtra = (table.footer.isEmpty() ? 0 : 1) +
                              int(std::ceil(signatureHeight / rowHeight));
        const int places = table.rowCount + lastExtra;
        pages = std::max(1, (places + rowsPerPage - 1) / rowsPerPage);
        // Printed widths are proportional to the screen widths. A zero or negative width counts as
        // 1, so that no column vanishes, and the columns together span the full paint width.
        const double total = std::accumulate(table.columns.begin(), table.columns.end(), 0.0,
                                             [](double s, const TPrintColumn& c) {
                                                 return s + std::max(1, c.width);
                                             });
        for (const TPrintColumn& c : table.columns)
            widths.push_back(page.width() * std::max(1, c.width) / total);
    }
};

void paintRow(QPainter& p, const PageGeometry& g, double y, const QStringList& texts,
              const TPrintTable& table, bool heads) {
    double x = 0;
    const QFontMetricsF metrics(p.font(), p.device());
    for (size_t c = 0; c < g.widths.size(); ++c) {
        const QRectF cell(x, y, g.widths[c], g.rowHeight);
        p.drawRect(cell);
        // Padding of 15% of a row height on each side keeps the text off the cell lines.
        const QRectF inner = cell.adjusted(g.rowHeight * 0.15, 0, -g.rowHeight * 0.15, 0);
        // Text that is too long is cut with an ellipsis; a missing entry in texts prints as an
        // empty cell.
        const QString text = metrics.elidedText(texts.value(int(c)), Qt::ElideRight, inner.width());
        // Heads are centred; body and footer cells follow the column's alignRight.
        const Qt::Alignment align = heads ? Qt::AlignCenter
                                    : table.columns[c].alignRight ? Qt::AlignRight | Qt::AlignVCenter
                                                                  : Qt::AlignLeft | Qt::AlignVCenter;
        p.drawText(inner, int(align), text);
        x += g.widths[c];
    }
}

void orient(QPrinter& printer, const TPrintTable& table) {
    // Sums the screen widths; a total above 900 turns the page to landscape. Example: a document's
    // columns total 40 + 320 + 50 + 90 + 90 + 100 = 690, so it prints portrait.
    int total = 0;
    for (const TPrintColumn& c : table.columns)
        total += c.width;
    // Lists wider than a portrait page's worth of screen columns are turned.
    printer.setPageOrientation(total > 900 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

} // namespace

QString ProjectTitleLine() {
    return QStringLiteral("项目：") + CurrentProjectNo + QLatin1Char(' ') + CurrentProjectName;
}

TPrintTable GridPrintTable(const DataGrid* grid, const QString& subject,
                           const QStringList& titleLines) {
    TPrintTable table;
    table.subject = subject;
    table.titleLines = titleLines;
    const std::vector<int> shown = grid->visibleColumns();
    bool anyFooter = false;
    for (int logical : shown) {
        const GridColumn& column = grid->model()->column(logical);
        // Columns that the model reports as numeric print right-aligned.
        table.columns.push_back({column.title, column.width, grid->model()->isNumeric(logical)});
        table.footer << grid->footerCellText(logical);
        anyFooter = anyFooter || !table.footer.back().isEmpty();
    }
    // A footer made only of empty cells is dropped, so no blank bold row is printed and no place
    // is reserved for it.
    if (!anyFooter)
        table.footer.clear();
    table.rowCount = grid->rowCount();
    // Captures the grid pointer, so the callback can be used only while the grid exists.
    table.cell = [grid, shown](int row, int column) {
        return grid->cellText(row, shown[size_t(column)]);
    };
    return table;
}

int CountPages(QPrinter& printer, const TPrintTable& table) {
    // Orients first, so that the count matches the layout PaintTable will use on the same printer.
    orient(printer, table);
    return PageGeometry(printer, table).pages;
}

bool PaintTable(QPrinter& printer, const TPrintTable& table, QWidget* progressParent) {
    // The orientation must be set before PageGeometry reads the page rectangle.
    orient(printer, table);
    printer.setDocName(table.subject);
    const PageGeometry g(printer, table);
    const QString printed =
        QStringLiteral("打印时间：") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QStringList heads;
    for (const TPrintColumn& c : table.columns)
        heads << c.title;

    std::unique_ptr<QProgressDialog> progress;
    // The progress dialog counts pages, not rows, and appears only after 300 ms of work.
    if (table.rowCount > kProgressRows) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在生成打印页面……"),
                                                     QStringLiteral("取消"), 0, g.pages,
                                                     progressParent);
        progress->setWindowTitle(QStringLiteral("打印"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(300);
    }

    QPainter p;
    if (!p.begin(&printer))
        throw TAppError(QStringLiteral("无法开始打印：打印机或文件不可用"));
    const double w = g.page.width(), h = g.page.height();
    int row = 0;
    for (int pageNo = 1; pageNo <= g.pages; ++pageNo) {
        if (progress) {
            progress->setValue(pageNo - 1);
            // Painting runs on the UI thread, so events are processed here to let the dialog
            // repaint and register a click on cancel.
            QApplication::processEvents();
            if (progress->wasCanceled()) {
                p.end();
                // Ends the painter before reporting the cancel; paintPdf then keeps the earlier
                // file.
                return false;
            }
        }
        if (pageNo > 1)
            printer.newPage();
        // Title
        double y = 0;
        p.setFont(printFont(15, true));
        const double titleLine = QFontMetricsF(p.font(), &printer).height() * 1.6;
        p.drawText(QRectF(0, y, w, titleLine), Qt::AlignCenter, table.subject);
        y += titleLine;
        p.setFont(printFont(10));
        const double line = QFontMetricsF(p.font(), &printer).height() * 1.4;
        for (const QString& text : table.titleLines) {
            p.drawText(QRectF(0, y, w, line), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += line;
        }
        // Rows start at the height PageGeometry reserved, whatever the title lines actually took,
        // so the heads line up on every page.
        y = g.titleHeight;
        // Heads and rows
        p.setFont(printFont(10, true));
        paintRow(p, g, y, heads, table, true);
        y += g.rowHeight;
        p.setFont(printFont(10));
        // row carries over from page to page; each page takes at most rowsPerPage rows.
        const int last = std::min(table.rowCount, row + g.rowsPerPage);
        QStringList texts;
        for (; row < last; ++row) {
            texts.clear();
            for (int c = 0; c < int(table.columns.size()); ++c)
                texts << table.cell(row, c);
            paintRow(p, g, y, texts, table, false);
            y += g.rowHeight;
        }
        // The footer and signatures go only on the last page, in the places PageGeometry counted
        // for them.
        if (pageNo == g.pages) {
            if (!table.footer.isEmpty()) {
                p.setFont(printFont(10, true));
                paintRow(p, g, y, table.footer, table, false);
                p.setFont(printFont(10));
                y += g.rowHeight;
            }
            if (!table.signatures.isEmpty()) {
                // One empty row separates the footer from the signatures.
                y += g.rowHeight;
                // The signatures share the width evenly; three labels each get a third of the
                // page.
                const double each = w / table.signatures.size();
                for (int i = 0; i < table.signatures.size(); ++i)
                    p.drawText(QRectF(each * i, y, each, g.rowHeight),
                               Qt::AlignLeft | Qt::AlignVCenter,
                               table.signatures[i] + QStringLiteral("：________________"));
            }
        }
        // Foot of the page
        const QRectF foot(0, h - g.footHeight, w, g.footHeight);
        // The page number is centred and the print time right-aligned, both in the same strip at
        // the bottom of the page.
        p.drawText(foot, Qt::AlignCenter,
                   QStringLiteral("第 %1 页 共 %2 页").arg(pageNo).arg(g.pages));
        p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, printed);
    }
    p.end();
    if (progress)
        progress->setValue(g.pages);
    return true;
}

// An empty name restores printing through the preview.
void SetPrintToPdf(const QString& fileName) { g_pdfTarget = fileName; }

namespace {

// Why a PDF just written is not whole; "" when it is. The PDF engine does not report its
// writes: a full disk leaves a short file that it took for a success.
QString pdfProblem(const QString& file, int code) {
    QFile f(file);
    // A missing or empty file reports the errno left by painting, or ENOSPC when errno stayed 0.
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
        return WriteFailureText(code ? code : ENOSPC);
    // Only the last 64 bytes are checked for the "%%EOF" marker that ends a complete PDF.
    f.seek(std::max<qint64>(0, f.size() - 64));
    if (!f.readAll().contains("%%EOF"))
        return WriteFailureText(code ? code : ENOSPC) + QStringLiteral("，文件没有完整写入");
    return QString();
}

// A PDF goes to a name of our own beside its target, and replaces the target only when it is
// whole and on the disk (as the .xlsx export does): a failed print keeps the earlier file.
bool paintPdf(QPrinter& printer, const TPrintTable& table, QWidget* window) {
    const QString target = printer.outputFileName();
    RemoveStaleTemporaries(target);
    // A random 8-digit hex suffix keeps the temporary name from clashing with other temporaries
    // beside the target.
    const QString temp = target + QStringLiteral(".%1.tmp").arg(
                                      QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    printer.setOutputFileName(temp);
    // errno is cleared so that the code read after painting comes from this print only.
    errno = 0;
    bool complete = false;
    try {
        complete = PaintTable(printer, table, window);
    } catch (...) {
        // On an exception, the printer gets its real target back and the temporary is deleted
        // before the exception is rethrown.
        printer.setOutputFileName(target);
        QFile::remove(temp);
        throw;
    }
    const int code = errno;
    printer.setOutputFileName(target);
    QString problem;
    // A cancelled paint is neither checked nor moved, so the target keeps its earlier contents.
    if (complete) {
        problem = pdfProblem(temp, code);
        if (problem.isEmpty())
            problem = Maintenance::FlushAndReplace(temp, target);
    }
    // The temporary is removed in every outcome.
    QFile::remove(temp);
    if (!problem.isEmpty())
        ShowError(window, QStringLiteral("无法写入文件“%1”：%2")
                              .arg(QDir::toNativeSeparators(target), problem));
    // Returns whether painting finished, even when a file problem was found; such a problem is
    // shown here rather than returned.
    return complete;
}

} // namespace

bool PrintTable(QWidget* window, const TPrintTable& table) {
    if (!g_pdfTarget.isEmpty()) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(g_pdfTarget);
        printer.setPageSize(QPageSize(QPageSize::A4));
        return paintPdf(printer, table, window);
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Oriented before the preview opens, so the preview starts in the table's orientation.
    orient(printer, table);
    QPrintPreviewDialog preview(&printer, window);
    preview.setWindowTitle(QStringLiteral("打印预览 - ") + table.subject);
    bool complete = true;
    // paintRequested fires for each preview render as well as for the real print, so complete
    // reflects the last paint.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* target) {
                         // "Print to file" of the print dialog writes a PDF.
                         const bool toFile = target->outputFormat() == QPrinter::PdfFormat &&
                                             !target->outputFileName().isEmpty();
                         complete = toFile ? paintPdf(*target, table, &preview)
                                           : PaintTable(*target, table, &preview);
                     });
    // If the preview is closed before any paint, complete stays true.
    Dialogs().runModal(&preview);
    return complete;
}
