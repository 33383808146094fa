#pragma once
// Reads the cells of a workbook without a spreadsheet application: an Excel 97-2003 workbook
// (.xls: BIFF5/BIFF8 inside an OLE2 container), an .xlsx, or bare BIFF records (the program's
// own .xls export). What the catalogue import needs: open a file, take its first worksheet,
// read a cell as the text of its value.
//
// FreeXL, which parses .xls files, crashes or loops on some damaged workbooks, and every parser
// of a file from elsewhere may. So none runs in this process: open() starts the helper
// tallyvane-xlsread (beside the program) under memory and time limits and keeps the cells it
// sends back. A helper that dies, hangs or answers nonsense makes open() refuse the file as
// damaged.
#include <QByteArray>
#include <QString>
#include <vector>

class TXlsReader {
public:
    TXlsReader() = default;
    ~TXlsReader() = default;
    TXlsReader(const TXlsReader&) = delete;
    TXlsReader& operator=(const TXlsReader&) = delete;

    // Opens the workbook and makes its first worksheet the active one. On failure returns
    // false and errorText() says why in the user's words (missing file, not a workbook,
    // damaged, password-protected, the helper missing).
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_open; }
    const QString& errorText() const { return m_error; }

    // Rows of the active worksheet that hold anything (the last used row number).
    int rowCount() const { return m_rows; }
    // Columns of the active worksheet up to the last used one.
    int columnCount() const { return m_columns; }

    // Text of the cell at row, column (1-based, as the worksheet shows them): text as stored,
    // numbers in their shortest form (5, 1.5), dates yyyy-MM-dd, date-times
    // yyyy-MM-dd hh:mm:ss, times hh:mm:ss; an empty cell or one outside the sheet gives "".
    // Throws TAppError when the cell cannot be read.
    QString cell(int row, int column) const;

    // The helper program; empty (the default) means tallyvane-xlsread beside the running
    // executable. Tests, whose binaries live elsewhere, name it here.
    static void setHelperPath(const QString& path);
    static QString helperPath();
    // How long one read may take before the helper is stopped and the file refused.
    static void setTimeoutMs(int milliseconds);
    static int timeoutMs();

private:
    bool fail(const QString& reason);
    bool readFrames(const QByteArray& frames);

    struct Cell {
        quint32 row, column; // 0-based
        quint32 record;      // offset of the cell's record in m_frames
    };
    bool m_open = false;
    QString m_error;
    int m_rows = 0;
    int m_columns = 0;
    QByteArray m_frames;     // the helper's answer, kept whole: cells point into it
    std::vector<Cell> m_cells; // row-major, as the helper sent them
    mutable size_t m_next = 0; // where the next lookup starts
};
