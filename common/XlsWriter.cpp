#include "XlsWriter.h"

#include "FileWrites.h"

#include "GbkCodec.h"
#include "UPublic.h"

#include <QDir>
#include <QSaveFile>
#include <cerrno>
#include <QtEndian>
#include <cstring>

namespace {

constexpr quint16 kBof = 0x0809;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kText = 0x0204;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kBlank = 0x0201;

void put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void putDouble(QByteArray& out, double value) {
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 8);
}

QByteArray beginningOfFile() {
    QByteArray out;
    put16(out, kBof);
    put16(out, 8);
    put16(out, 0);      // version
    put16(out, 0x0010); // worksheet
    put16(out, 0);
    put16(out, 0);
    // Without it readers other than a Chinese-locale Excel take the 8-bit texts for their own
    // code page and show garbage (or refuse the file).
    put16(out, kCodePage);
    put16(out, 2);
    put16(out, 936); // GBK
    return out;
}

QByteArray endOfFile() {
    QByteArray out;
    put16(out, kEof);
    put16(out, 0);
    return out;
}

// Most cells are digits and Latin text; they skip the converter.
QByteArray toGbk(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return gbk::encode(text);
    return text.toLatin1();
}

} // namespace

XlsWriter::XlsWriter() {
    m_cells.reserve(64 * 1024);
}

void XlsWriter::beginCell(quint16 record, quint16 length, int row, int column) {
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        throw TAppError(
            QStringLiteral("单元格（第%1行，第%2列）超出了Excel工作表的范围，无法导出！")
                .arg(row + 1)
                .arg(column + 1));
    put16(m_cells, record);
    put16(m_cells, length);
    put16(m_cells, quint16(row));
    put16(m_cells, quint16(column));
    put16(m_cells, 0); // format index
}

void XlsWriter::writeText(int row, int column, const QString& text) {
    const QByteArray bytes = cutGbk(toGbk(text), kMaxTextBytes);
    beginCell(kText, quint16(8 + bytes.size()), row, column);
    put16(m_cells, quint16(bytes.size()));
    m_cells.append(bytes);
}

void XlsWriter::writeNumber(int row, int column, double value) {
    beginCell(kNumber, 14, row, column);
    putDouble(m_cells, value);
}

void XlsWriter::writeBlank(int row, int column) {
    beginCell(kBlank, 6, row, column);
}

QByteArray XlsWriter::fileData() const {
    return beginningOfFile() + m_cells + endOfFile();
}

void XlsWriter::save(const QString& fileName) const {
    QSaveFile file(fileName);
    const auto fail = [&](const QString& reason) {
        throw TAppError(
            QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(fileName), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    const QByteArray head = beginningOfFile();
    const QByteArray tail = endOfFile();
    // Qt 6.4's commit() does not notice a failed flush of its buffer, where a small file sits
    // entirely: flush here, so a short write (a full disk) never replaces the earlier file.
    // Qt then says only "Unknown error": the system's code says what happened.
    errno = 0;
    if (file.write(head) != head.size() || file.write(m_cells) != m_cells.size() ||
        file.write(tail) != tail.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = WriteFailureText(errno, file.errorString());
        file.cancelWriting();
        fail(reason);
    }
    errno = 0;
    if (!file.commit())
        fail(WriteFailureText(errno, file.errorString()));
}

QByteArray XlsWriter::cutGbk(const QByteArray& bytes, int maxBytes) {
    if (bytes.size() <= maxBytes)
        return bytes;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype end = 0;
    while (end < size) {
        qsizetype width = 1;
        if (p[end] >= 0x81 && p[end] <= 0xFE && end + 1 < size) {
            // GB18030 four-byte sequences have a digit as their second byte.
            width = (p[end + 1] >= 0x30 && p[end + 1] <= 0x39) ? 4 : 2;
        }
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return bytes.left(end);
}
