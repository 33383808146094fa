#pragma once
// Writer of one-worksheet .xlsx workbooks (libxlsxwriter in its constant-memory mode): rows
// go to disk as they are written, top to bottom, so a list of any length needs the same
// memory. The workbook is made under a temporary name beside the target and renamed into place
// only when it is complete and read back whole; an existing file stays untouched otherwise.
#include <QDateTime>
#include <QString>
#include <memory>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class XlsxWriter {
public:
    // The worksheet's rows; the program needs three beyond a list (title, heading, footer).
    static constexpr int kMaxRows = 1048576;
    // Characters a cell holds; longer texts are cut.
    static constexpr int kMaxTextLength = 32767;

    enum class Style { Plain, Bold };

    // Starts the workbook for fileName (created or replaced at commit()). Throws TAppError
    // naming the file and the reason when the folder cannot take it.
    explicit XlsxWriter(const QString& fileName);
    // Without a commit() the temporary file is removed and the target left as it was.
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Cells, row by row: a row before the last one written can no longer be written (the
    // constant-memory mode has sent it to disk); doing so throws TAppError.
    void writeText(int row, int column, const QString& text, Style style = Style::Plain);
    void writeNumber(int row, int column, double value, Style style = Style::Plain);
    // A date cell shown as yyyy-mm-dd, or yyyy-mm-dd hh:mm:ss when the time is not midnight
    // or withTime is set.
    void writeDate(int row, int column, const QDateTime& value, bool withTime);

    // Width in characters of the default font.
    void setColumnWidth(int column, double width);
    // Rows above `rows` stay in place when scrolling.
    void freezeRows(int rows);
    // Before the rows below firstRow are written (the constant-memory mode requires it).
    void setAutoFilter(int firstRow, int firstColumn, int lastRow, int lastColumn);

    // Finishes the workbook, checks it and renames it over the target. Throws TAppError
    // ("无法写入文件“…”：" and the reason) on any failure; nothing is left behind then.
    void commit();

    // The serial day number a spreadsheet keeps for a date and time (days since 1899-12-30).
    static double serialDate(const QDateTime& value);

private:
    [[noreturn]] void fail(const QString& reason);
    void check(int result);
    void discard();

    QString m_fileName;
    QString m_tempName;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
    QByteArray m_tempDir; // kept alive: the workbook holds a pointer to it
    QByteArray m_tempPath;
};
