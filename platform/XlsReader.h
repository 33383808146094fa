#pragma once
// Reads the cells of an Excel 97-2003 workbook (.xls: BIFF5/BIFF8 inside an OLE2 container)
// without a spreadsheet application. What the catalogue import needs: open a file, take its
// first worksheet, read a cell as the text of its value.
#include <QString>

class TXlsReader {
public:
    TXlsReader() = default;
    ~TXlsReader();
    TXlsReader(const TXlsReader&) = delete;
    TXlsReader& operator=(const TXlsReader&) = delete;

    // Opens the workbook and makes its first worksheet the active one. On failure returns
    // false and errorText() says why in the user's words (missing file, not a workbook, an
    // .xlsx, damaged, password-protected).
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    const QString& errorText() const { return m_error; }

    // Rows of the active worksheet that hold anything (the last used row number).
    int rowCount() const { return m_rows; }

    // Text of the cell at row, column (1-based, as the worksheet shows them): text as stored,
    // numbers in their shortest form (5, 1.5), dates yyyy-MM-dd, date-times
    // yyyy-MM-dd hh:mm:ss, times hh:mm:ss; an empty cell or one outside the sheet gives "".
    // Throws TAppError when the cell cannot be read.
    QString cell(int row, int column) const;

private:
    const void* m_handle = nullptr;
    QString m_error;
    int m_rows = 0;
    int m_columns = 0;
};
