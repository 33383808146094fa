#pragma once
// Writer of the single-worksheet BIFF record file the lists are exported to: beginning of
// file, code page (GBK), text / number / empty cells, end of file. Cells are collected in memory
// and saved in one go, so a file is either written whole or not at all.
#include <QByteArray>
#include <QString>

class XlsWriter {
public:
    // Rows and columns are 16-bit in the cell records; the worksheet has 256 columns.
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    // A text cell carries at most this many GBK bytes.
    static constexpr int kMaxTextBytes = 255;

    XlsWriter();

    // Each throws TAppError for a cell outside the worksheet.
    void writeText(int row, int column, const QString& text);
    void writeNumber(int row, int column, double value);
    void writeBlank(int row, int column);

    // The whole file: beginning of file, code page, the cells in the order written, end of
    // file.
    QByteArray fileData() const;
    // Creates or replaces fileName through a temporary file in the same folder; an existing
    // file is left untouched when anything fails, a short write (a full disk) included.
    // Throws TAppError naming the file and the system's reason.
    void save(const QString& fileName) const;

    // The first bytes of a GBK / GB18030 text, at most maxBytes, never ending inside a
    // character (a text cut in the middle of a double-byte character shows garbage).
    static QByteArray cutGbk(const QByteArray& bytes, int maxBytes);

private:
    void beginCell(quint16 record, quint16 length, int row, int column);

    QByteArray m_cells;
};
