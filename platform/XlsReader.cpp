#include "XlsReader.h"

#include "UPublic.h"

#include <QFile>
#include <freexl.h>

namespace {

// What the first bytes say the file is, for a reason the user can act on.
enum class FileKind { Missing, Ole2, Zip, Other };

FileKind sniff(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Missing;
    const QByteArray head = file.read(8);
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return FileKind::Ole2;
    if (head.startsWith("PK\x03\x04"))
        return FileKind::Zip;
    return FileKind::Other;
}

} // namespace

TXlsReader::~TXlsReader() { close(); }

void TXlsReader::close() {
    if (m_handle)
        freexl_close(m_handle);
    m_handle = nullptr;
    m_rows = 0;
    m_columns = 0;
}

bool TXlsReader::open(const QString& path) {
    close();
    m_error.clear();
    const FileKind kind = sniff(path);
    switch (kind) {
    case FileKind::Missing:
        m_error = QStringLiteral("文件“%1”不存在或无法读取。").arg(path);
        return false;
    case FileKind::Zip:
        m_error = QStringLiteral("文件是 Excel 2007 及以后的 .xlsx 格式，请在 Excel 中另存为 "
                                 "“Excel 97-2003 工作簿(*.xls)”后再导入。");
        return false;
    case FileKind::Other:
        m_error = QStringLiteral("文件不是 Excel 工作簿(*.xls)。");
        return false;
    case FileKind::Ole2:
        break;
    }

    const void* handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    if (rc != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        m_error = rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND
                      ? QStringLiteral("文件不是 Excel 工作簿(*.xls)。")
                      : QStringLiteral("工作簿文件已损坏，无法读取（错误码 %1）。").arg(rc);
        return false;
    }
    m_handle = handle;

    unsigned int info = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
        close();
        m_error = QStringLiteral("工作簿设有密码保护，请在 Excel 中取消密码后再导入。");
        return false;
    }
    unsigned int sheets = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK ||
        sheets == 0) {
        close();
        m_error = QStringLiteral("工作簿中没有工作表。");
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(m_handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK) {
        close();
        m_error = QStringLiteral("工作簿文件已损坏，无法读取第一个工作表。");
        return false;
    }
    m_rows = int(rows);
    m_columns = int(columns);
    return true;
}

QString TXlsReader::cell(int row, int column) const {
    if (!m_handle)
        throw TAppError(QStringLiteral("工作簿未打开。"));
    // Outside the used area there is nothing, not an error: the import reads one row past
    // the last to find its end.
    if (row < 1 || column < 1 || row > m_rows || column > m_columns)
        return QString();
    FreeXL_CellValue value;
    const int rc = freexl_get_cell_value(m_handle, unsigned(row - 1), (unsigned short)(column - 1),
                                         &value);
    if (rc == FREEXL_ILLEGAL_CELL_ROW_COL)
        return QString();
    if (rc != FREEXL_OK)
        throw TAppError(QStringLiteral("无法读取第 %1 行第 %2 列的单元格（错误码 %3）。")
                            .arg(row)
                            .arg(column)
                            .arg(rc));
    switch (value.type) {
    case FREEXL_CELL_INT:
        return QString::number(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return FormatGeneral(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
    default:
        return QString();
    }
}
