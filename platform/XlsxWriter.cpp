#include "XlsxWriter.h"

#include "FileWrites.h"

#include "UPublic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <xlsxwriter.h>
#include <zip.h>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Reads every part of the finished file back and checks that each XML part ends with the close
// of the element it opened. libxlsxwriter copies its temporary sheet files without checking
// the writes, so a disk that fills up (or a file-size limit) can leave a cut worksheet inside
// a well-formed zip while the library reports success.
QString checkWholeWorkbook(const QString& fileName) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        zip_error_t z;
        zip_error_init_with_code(&z, error);
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&z));
        zip_error_fini(&z);
        return reason;
    }
    QString problem;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    bool sheetSeen = false;
    for (zip_int64_t i = 0; i < entries && problem.isEmpty(); ++i) {
        const QByteArray name = zip_get_name(archive, zip_uint64_t(i), 0);
        if (!name.endsWith(".xml") && !name.endsWith(".rels"))
            continue;
        sheetSeen = sheetSeen || name == "xl/worksheets/sheet1.xml";
        zip_file_t* part = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!part) {
            problem = QString::fromLocal8Bit(zip_strerror(archive));
            break;
        }
        // The head names the root element; the tail must close it.
        QByteArray head, tail;
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(part, buffer, sizeof buffer)) > 0) {
            if (head.size() < 512)
                head.append(buffer, qsizetype(std::min<zip_int64_t>(n, 512)));
            tail.append(buffer, qsizetype(n));
            if (tail.size() > 256)
                tail.remove(0, tail.size() - 256);
        }
        if (n < 0)
            problem = QString::fromLocal8Bit(zip_file_strerror(part));
        zip_fclose(part);
        if (!problem.isEmpty())
            break;
        qsizetype at = head.indexOf("?>");
        at = head.indexOf('<', at < 0 ? 0 : at + 2);
        qsizetype end = at + 1;
        while (end < head.size() && head[end] != ' ' && head[end] != '>' && head[end] != '/')
            ++end;
        const QByteArray close = "</" + head.mid(at + 1, end - at - 1) + '>';
        if (at < 0 || !tail.trimmed().endsWith(close))
            problem = QStringLiteral("文件没有完整写入");
    }
    if (problem.isEmpty() && !sheetSeen)
        problem = QStringLiteral("文件没有完整写入");
    zip_discard(archive);
    return problem;
}

QString systemReason(int code) { return WriteFailureText(code, qt_error_string(code)); }

} // namespace

XlsxWriter::XlsxWriter(const QString& fileName) : m_fileName(fileName) {
    const QFileInfo target(fileName);
    if (target.isDir())
        fail(systemReason(EISDIR));
    // What a killed export of this target left behind goes first.
    RemoveStaleTemporaries(fileName);
    // A name of our own beside the target: made here, so a folder that refuses files says so
    // before any work is done, and the final rename stays on one file system.
    QFile temp;
    for (int attempt = 0; attempt < 16 && !temp.isOpen(); ++attempt) {
        temp.setFileName(fileName + QStringLiteral(".%1.tmp").arg(
                                        QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // Only a name already taken is worth another try.
        if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !temp.exists())
            fail(temp.errorString());
    }
    if (!temp.isOpen())
        fail(temp.errorString());
    m_tempName = temp.fileName();
    temp.close();

    // libxlsxwriter's own temporary files go to the same folder: one disk has to have room.
    m_tempDir = QFile::encodeName(QDir::toNativeSeparators(target.absolutePath()));
    m_tempPath = QFile::encodeName(m_tempName);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tempDir.data();
    m_book = workbook_new_opt(m_tempPath.constData(), &options);
    m_sheet = m_book ? workbook_add_worksheet(m_book, nullptr) : nullptr;
    if (!m_sheet)
        fail(QStringLiteral("无法创建工作簿"));
    m_bold = workbook_add_format(m_book);
    format_set_bold(m_bold);
    m_date = workbook_add_format(m_book);
    format_set_num_format(m_date, "yyyy-mm-dd");
    m_dateTime = workbook_add_format(m_book);
    format_set_num_format(m_dateTime, "yyyy-mm-dd hh:mm:ss");
}

XlsxWriter::~XlsxWriter() { discard(); }

void XlsxWriter::discard() {
    if (m_book) {
        // Closing is the only way to free the workbook; what it writes is thrown away.
        workbook_close(m_book);
        m_book = nullptr;
        m_sheet = nullptr;
    }
    if (!m_tempName.isEmpty()) {
        QFile::remove(m_tempName);
        m_tempName.clear();
    }
}

void XlsxWriter::fail(const QString& reason) {
    discard();
    throw TAppError(
        QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(m_fileName), reason));
}

void XlsxWriter::check(int result) {
    if (result != LXW_NO_ERROR)
        fail(QString::fromUtf8(lxw_strerror(lxw_error(result))));
}

void XlsxWriter::writeText(int row, int column, const QString& text, Style style) {
    QString shown = text;
    if (shown.size() > kMaxTextLength) {
        shown.truncate(kMaxTextLength);
        if (shown.back().isHighSurrogate())
            shown.chop(1);
    }
    check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                 shown.toUtf8().constData(),
                                 style == Style::Bold ? m_bold : nullptr));
}

void XlsxWriter::writeNumber(int row, int column, double value, Style style) {
    check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value,
                                 style == Style::Bold ? m_bold : nullptr));
}

void XlsxWriter::writeDate(int row, int column, const QDateTime& value, bool withTime) {
    withTime = withTime || value.time() != QTime(0, 0);
    check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), serialDate(value),
                                 withTime ? m_dateTime : m_date));
}

double XlsxWriter::serialDate(const QDateTime& value) {
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    return double(value.date().toJulianDay() - epoch) +
           double(value.time().msecsSinceStartOfDay()) / 86400000.0;
}

void XlsxWriter::setColumnWidth(int column, double width) {
    check(worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), width, nullptr));
}

void XlsxWriter::freezeRows(int rows) { worksheet_freeze_panes(m_sheet, lxw_row_t(rows), 0); }

void XlsxWriter::setAutoFilter(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    check(worksheet_autofilter(m_sheet, lxw_row_t(firstRow), lxw_col_t(firstColumn),
                               lxw_row_t(lastRow), lxw_col_t(lastColumn)));
}

void XlsxWriter::commit() {
    // The rows sit in a temporary file whose writes the library does not check: a failed one
    // must not turn into a cut worksheet reported as saved.
    if (FILE* rows = m_sheet->optimize_tmpfile) {
        errno = 0;
        if (std::fflush(rows) != 0 || std::ferror(rows))
            fail(systemReason(errno ? errno : EIO));
    }
    errno = 0;
    const lxw_error closed = workbook_close(m_book);
    const int closeErrno = errno;
    m_book = nullptr;
    m_sheet = nullptr;
    if (closed != LXW_NO_ERROR)
        fail(closeErrno ? systemReason(closeErrno) : QString::fromUtf8(lxw_strerror(closed)));
    const QString problem = checkWholeWorkbook(m_tempName);
    if (!problem.isEmpty())
        fail(problem);
#ifdef Q_OS_UNIX
    {
        QFile written(m_tempName);
        if (!written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0)
            fail(systemReason(errno));
    }
#endif
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(m_tempName.toStdU16String()),
                            std::filesystem::path(m_fileName.toStdU16String()), error);
    if (error)
        fail(systemReason(error.value()));
    m_tempName.clear();
}
