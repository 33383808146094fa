#include "GridExport.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "UPublic.h"
#include "XlsxWriter.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Whether the last characters of a name read `ending` (upper-case ASCII); only ASCII letters
// change case: a full-width "ｘｌｓ" is not the extension.
bool endsWithAscii(const QString& name, QLatin1String ending) {
    QString tail = name.right(ending.size());
    for (QChar& c : tail)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return tail == ending;
}

// ---- what a column holds -------------------------------------------------------------------

enum class CellKind { Number, NumberText, Date, Text };

int digitsAt(const QString& s, qsizetype at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s.at(at + i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// yyyy-MM-dd, optionally followed by " hh:mm" or " hh:mm:ss": the forms the program stores.
bool readDate(const QString& s, QDateTime* out) {
    const qsizetype n = s.size();
    if (n != 10 && n != 16 && n != 19)
        return false;
    if (s.at(4) != QLatin1Char('-') || s.at(7) != QLatin1Char('-'))
        return false;
    const QDate date(digitsAt(s, 0, 4), digitsAt(s, 5, 2), digitsAt(s, 8, 2));
    if (!date.isValid() || date.year() < 1900)
        return false;
    QTime time(0, 0);
    if (n > 10) {
        if (s.at(10) != QLatin1Char(' ') || s.at(13) != QLatin1Char(':') ||
            (n == 19 && s.at(16) != QLatin1Char(':')))
            return false;
        time = QTime(digitsAt(s, 11, 2), digitsAt(s, 14, 2), n == 19 ? digitsAt(s, 17, 2) : 0);
        if (!time.isValid())
            return false;
    }
    if (out)
        *out = QDateTime(date, time);
    return true;
}

// Digits with at most one point and an optional minus: how quantities are typed and stored.
bool isPlainDecimal(const QString& s) {
    qsizetype i = s.startsWith(QLatin1Char('-')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// Columns of text fields are dates only when every value in them is one, so a remark that
// happens to hold a date stays text; an empty column stays text too.
bool allDates(const QueryTableModel& model, int column, int rows) {
    bool any = false;
    for (int row = 0; row < rows; ++row) {
        const QVariant& v = model.value(row, column);
        if (v.isNull())
            continue;
        if (v.typeId() != QMetaType::QString || !(v.toString().isEmpty() || readDate(v.toString(), nullptr)))
            return false;
        any = any || !v.toString().isEmpty();
    }
    return any;
}

CellKind columnKind(const QueryTableModel& model, int column, int rows) {
    if (model.isNumeric(column))
        return CellKind::Number;
    if (model.column(column).numbersAsText)
        return CellKind::NumberText;
    return allDates(model, column, rows) ? CellKind::Date : CellKind::Text;
}

// Width of a text in characters of the sheet's default font: Chinese characters take two.
int textWidth(const QString& text) {
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x2E80 ? 2 : 1;
    return width;
}

// About the width a number shows in, without formatting it (a list has many): its integer
// digits, a minus, and room for a few decimals when it has any.
int numberWidth(double value) {
    const double magnitude = std::fabs(value);
    int width = value < 0 ? 2 : 1;
    for (double limit = 10; magnitude >= limit && width < 17; limit *= 10)
        ++width;
    return magnitude == std::floor(magnitude) ? width : width + 4;
}

// Writes one value of a column of the given kind; returns the width it shows in.
int writeValue(XlsxWriter& xlsx, int row, int column, const QVariant& v, CellKind kind) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    // The engine gives numbers only for fields without text affinity: they are numbers.
    case QMetaType::LongLong:
        xlsx.writeNumber(row, column, double(v.toLongLong()));
        return numberWidth(double(v.toLongLong()));
    case QMetaType::Double:
        if (std::isfinite(v.toDouble())) {
            xlsx.writeNumber(row, column, v.toDouble());
            return numberWidth(v.toDouble());
        }
        break;
    default:
        break;
    }
    const QString text = TQuery::ValueToText(v);
    if (text.isEmpty())
        return 0;
    if (kind == CellKind::Number || (kind == CellKind::NumberText && isPlainDecimal(text))) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok && std::isfinite(number)) {
            xlsx.writeNumber(row, column, number);
            return int(text.size());
        }
    }
    QDateTime date;
    if (kind == CellKind::Date && readDate(text, &date)) {
        xlsx.writeDate(row, column, date, text.size() > 10);
        return int(text.size());
    }
    xlsx.writeText(row, column, text);
    return textWidth(text);
}

} // namespace

QString CompleteXlsFileName(const QString& chosenName) {
    const QString name = TrimText(chosenName);
    return endsWithAscii(name, QLatin1String("XLS")) ? name : name + QStringLiteral(".xls");
}

QString ExportFileFilter() {
    return QStringLiteral("Excel (*.xls)|*.xls|Excel 工作簿(*.xlsx)|*.xlsx");
}

QString CompleteExportFileName(const QString& chosenName, int chosenFilter, ExportFormat* format) {
    const QString name = TrimText(chosenName);
    ExportFormat chosen = chosenFilter == 1 ? ExportFormat::Xlsx : ExportFormat::Xls;
    QString completed = name;
    if (endsWithAscii(name, QLatin1String("XLSX")))
        chosen = ExportFormat::Xlsx;
    else if (endsWithAscii(name, QLatin1String("XLS")))
        chosen = ExportFormat::Xls;
    else
        completed += chosen == ExportFormat::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    if (format)
        *format = chosen;
    return completed;
}

void ExportGridToXlsx(const DataGrid* grid, const QString& fileName, const QString& subject,
                      const QStringList& titleLines, const QDateTime& exportTime) {
    const int rows = grid->rowCount();
    if (rows > kMaxXlsxExportRows)
        throw TAppError(
            QStringLiteral("列表共有%1条记录，超过了Excel工作簿的行数上限（%2条），无法导出！")
                .arg(rows)
                .arg(kMaxXlsxExportRows));
    const QueryTableModel& model = *grid->model();
    const std::vector<int> shown = grid->visibleColumns();
    const int columns = int(shown.size());
    std::vector<CellKind> kinds;
    std::vector<int> widths;
    for (int column : shown) {
        kinds.push_back(columnKind(model, column, rows));
        // Room for the filter button beside a heading.
        widths.push_back(textWidth(model.column(column).title) + 3);
    }

    XlsxWriter xlsx(fileName);
    QStringList title = QStringList(subject) + titleLines;
    title << QStringLiteral("导出时间：") + exportTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    title.removeAll(QString());
    xlsx.writeText(0, 0, title.join(QStringLiteral("    ")), XlsxWriter::Style::Bold);
    for (int x = 0; x < columns; ++x)
        xlsx.writeText(1, x, model.column(shown[size_t(x)]).title, XlsxWriter::Style::Bold);
    // Here, while the rows it covers are still ahead: the constant-memory mode refuses ranges
    // that start above the row being written.
    xlsx.freezeRows(2);
    if (columns > 0)
        xlsx.setAutoFilter(1, 0, rows + 1, columns - 1);
    for (int row = 0; row < rows; ++row)
        for (int x = 0; x < columns; ++x) {
            const int width = writeValue(xlsx, row + 2, x, model.value(row, shown[size_t(x)]),
                                         kinds[size_t(x)]);
            widths[size_t(x)] = std::max(widths[size_t(x)], width);
        }
    // The footer as the grid shows it; a count or a total under a column of numbers is a number.
    const int footerRow = rows + 2;
    for (int x = 0; x < columns; ++x) {
        const int column = shown[size_t(x)];
        const QString text = grid->footerCellText(column);
        if (text.isEmpty())
            continue;
        const bool number = model.column(column).footer == GridFooter::Count ||
                            (kinds[size_t(x)] != CellKind::Text && kinds[size_t(x)] != CellKind::Date &&
                             isPlainDecimal(text));
        if (number)
            xlsx.writeNumber(footerRow, x, text.toDouble(), XlsxWriter::Style::Bold);
        else
            xlsx.writeText(footerRow, x, text, XlsxWriter::Style::Bold);
        widths[size_t(x)] = std::max(widths[size_t(x)], textWidth(text));
    }
    for (int x = 0; x < columns; ++x)
        xlsx.setColumnWidth(x, std::clamp(widths[size_t(x)] + 2, 6, 80));
    xlsx.commit();
}

void ExportGridToXls(QWidget* window, DataGrid* grid, const QString& messagePrefix,
                     const QString& subject, const QStringList& titleLines) {
    int chosenFilter = 0;
    const QString chosen = Dialogs().saveFileName(window, ExportFileFilter(), QString(), &chosenFilter);
    if (chosen.isEmpty())
        return;
    ExportFormat format = ExportFormat::Xls;
    const QString fileName = CompleteExportFileName(chosen, chosenFilter, &format);
    if (format == ExportFormat::Xlsx)
        ExportGridToXlsx(grid, fileName,
                         subject.isEmpty() && window ? window->windowTitle() : subject, titleLines);
    else
        grid->exportToXls(fileName);
    ShowInfo(window, messagePrefix + fileName);
}
