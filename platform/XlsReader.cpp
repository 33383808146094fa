#include "XlsReader.h"

#include "UPublic.h"
#include "xlsread/XlsReadFrames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <climits>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace xlsread;

#ifdef Q_OS_UNIX
// Address space of the helper: a full BIFF8 worksheet (65,536 x 256 cells) fits several times.
constexpr rlim_t kHelperMemory = rlim_t(1) << 30;
#endif
// The most the helper may send: far beyond any catalogue, short of exhausting this process.
constexpr qsizetype kMaxAnswer = qsizetype(512) << 20;

// Set from static initializers of tests and benchmarks: made on first use.
QString& helperOverride() {
    static QString path;
    return path;
}
int s_timeoutMs = 60000;

const QString& damaged() {
    static const QString text = QStringLiteral("工作簿文件已损坏，无法读取。");
    return text;
}

// What the first bytes say the file is, for a reason the user can act on.
enum class FileKind { Missing, Folder, NotRegular, Ole2, Zip, BareBiff, Other };

// Opens without blocking and looks at regular files only: open() of a named pipe waits for a
// writer for ever, and a device may never end.
FileKind sniff(const QString& path) {
    QByteArray head;
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return QFileInfo(path).isDir() ? FileKind::Folder : FileKind::Missing;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool folder = !regular && S_ISDIR(st.st_mode);
    if (regular) {
        char bytes[8];
        ssize_t got;
        do
            got = ::read(fd, bytes, sizeof bytes);
        while (got < 0 && errno == EINTR);
        head = QByteArray(bytes, got > 0 ? qsizetype(got) : 0);
    }
    ::close(fd);
    if (!regular)
        return folder ? FileKind::Folder : FileKind::NotRegular;
#else
    if (QFileInfo(path).isDir())
        return FileKind::Folder;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Missing;
    head = file.read(8);
#endif
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return FileKind::Ole2;
    if (head.startsWith("PK\x03\x04"))
        return FileKind::Zip;
    // A BOF record of a BIFF2..BIFF8 worksheet: the records without a container (the program's
    // own .xls export).
    if (head.size() >= 4 && head.at(0) == '\x09' &&
        (head.at(1) == '\x08' || head.at(1) == '\x04' || head.at(1) == '\x02' ||
         head.at(1) == '\x00'))
        return FileKind::BareBiff;
    return FileKind::Other;
}

const QString& notWorkbook() {
    static const QString text = QStringLiteral("文件不是 Excel 工作簿(*.xls、*.xlsx)。");
    return text;
}

QString programDir() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // No application object (command-line tools, core tests): the executable's own folder.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

template <typename T>
T at(const QByteArray& bytes, qsizetype offset) {
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

QString stageReason(int32_t stage, int32_t code) {
    switch (stage) {
    case StageNotWorkbook:
        return notWorkbook();
    case StageOpen:
        return QStringLiteral("工作簿文件已损坏，无法读取（错误码 %1）。").arg(code);
    case StagePassword:
        return QStringLiteral("工作簿设有密码保护，请在 Excel 中取消密码后再导入。");
    case StageNoSheet:
        return QStringLiteral("工作簿中没有工作表。");
    case StageFirstSheet:
        return QStringLiteral("工作簿文件已损坏，无法读取第一个工作表。");
    case StageTooLarge:
        return QStringLiteral("工作簿内容过多，无法读取。");
    case StageDamaged:
        return damaged();
    case StageDoctype:
        return QStringLiteral("工作簿文件已损坏：其中含有工作簿不会有的文档类型声明（DTD），"
                              "为安全起见不予读取。");
    default:
        return damaged();
    }
}

} // namespace

void TXlsReader::setHelperPath(const QString& path) { helperOverride() = path; }

QString TXlsReader::helperPath() {
    if (!helperOverride().isEmpty())
        return helperOverride();
#ifdef Q_OS_WIN
    return programDir() + QStringLiteral("/tallyvane-xlsread.exe");
#else
    // Beside the program in a build or portable folder; an installed program keeps its helper
    // among the package's private programs.
    const QString beside = programDir() + QStringLiteral("/tallyvane-xlsread");
    const QString installed =
        programDir() + QStringLiteral("/../libexec/tallyvane/tallyvane-xlsread");
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? QDir::cleanPath(installed)
                                                                       : beside;
#endif
}

void TXlsReader::setTimeoutMs(int milliseconds) { s_timeoutMs = std::max(1, milliseconds); }
int TXlsReader::timeoutMs() { return s_timeoutMs; }

void TXlsReader::close() {
    m_open = false;
    m_rows = 0;
    m_columns = 0;
    m_frames.clear();
    m_next = 0;
    m_cells.clear();
    m_cells.shrink_to_fit();
}

bool TXlsReader::fail(const QString& reason) {
    close();
    m_error = reason;
    return false;
}

bool TXlsReader::open(const QString& path) {
    close();
    m_error.clear();
    switch (sniff(path)) {
    case FileKind::Missing:
        return fail(QStringLiteral("文件“%1”不存在或无法读取。").arg(path));
    case FileKind::Folder:
        return fail(QStringLiteral("“%1”是一个文件夹，不是工作簿文件，请选择 Excel 工作簿。")
                        .arg(path));
    case FileKind::NotRegular:
        return fail(QStringLiteral("“%1”不是普通文件（例如管道或设备），无法作为工作簿读取。")
                        .arg(path));
    case FileKind::Other:
        return fail(notWorkbook());
    case FileKind::Ole2:
    case FileKind::Zip:
    case FileKind::BareBiff:
        break;
    }

    const QString helper = helperPath();
    const QFileInfo helperInfo(helper);
    if (!helperInfo.isFile() || !helperInfo.isExecutable())
        return fail(QStringLiteral("找不到读取工作簿的程序“%1”，请重新安装本程序。")
                        .arg(QDir::toNativeSeparators(helper)));

    QProcess process;
    process.setProgram(helper);
    process.setArguments({path});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    const rlim_t cpuSeconds = rlim_t(s_timeoutMs / 1000 + 1);
    process.setChildProcessModifier([cpuSeconds] {
        // Between fork and exec: setrlimit only, which is safe there.
        rlimit limit{};
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's shadow memory needs terabytes of addresses
        limit.rlim_cur = limit.rlim_max = kHelperMemory;
        setrlimit(RLIMIT_AS, &limit);
#endif
        limit.rlim_cur = cpuSeconds;
        limit.rlim_max = cpuSeconds + 1;
        setrlimit(RLIMIT_CPU, &limit);
        limit.rlim_cur = limit.rlim_max = 0; // a crash leaves no core file behind
        setrlimit(RLIMIT_CORE, &limit);
    });
#endif
    process.start();
    if (!process.waitForStarted())
        return fail(QStringLiteral("无法启动读取工作簿的程序“%1”：%2")
                        .arg(QDir::toNativeSeparators(helper), process.errorString()));

    // The answer is taken as it comes, so a pipe never fills and a flood is stopped early.
    const QDeadlineTimer deadline(s_timeoutMs);
    const auto stop = [&process] {
        process.kill();
        process.waitForFinished(-1);
    };
    QByteArray answer;
    // Read straight into one growing buffer: copying each chunk twice cost more than parsing.
    const auto take = [&process, &answer] {
        const qsizetype available = qsizetype(process.bytesAvailable());
        if (available <= 0)
            return;
        const qsizetype used = answer.size();
        if (answer.capacity() < used + available)
            answer.reserve(std::max(used + available, 2 * answer.capacity()));
        answer.resize(used + available);
        const qint64 got = process.read(answer.data() + used, available);
        answer.resize(used + qsizetype(std::max<qint64>(0, got)));
    };
    const auto timedOut = [&] {
        stop();
        return fail(QStringLiteral("工作簿文件已损坏，读取超时。"));
    };
    for (;;) {
        const bool more = process.waitForReadyRead(int(deadline.remainingTime()));
        take();
        if (answer.size() > kMaxAnswer) {
            stop();
            return fail(stageReason(StageTooLarge, 0));
        }
        if (!more)
            break;
        // A helper that keeps writing is stopped at the deadline too.
        if (deadline.hasExpired() && process.state() != QProcess::NotRunning)
            return timedOut();
    }
    if (process.state() != QProcess::NotRunning &&
        !process.waitForFinished(int(deadline.remainingTime())))
        return timedOut();
    take();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !readFrames(answer))
        return fail(damaged());
    return m_open; // or the refusal FreeXL gave, in m_error
}

// Checks the helper's answer from end to end; only a complete, ordered one is used.
bool TXlsReader::readFrames(const QByteArray& frames) {
    const qsizetype size = frames.size();
    if (size < qsizetype(sizeof kMagic) || std::memcmp(frames.constData(), kMagic, sizeof kMagic))
        return false;
    qsizetype pos = sizeof kMagic;
    bool haveSheet = false;
    quint32 rows = 0, columns = 0;
    std::vector<Cell> cells;
    QString refusal;
    for (;;) {
        if (size - pos < qsizetype(kRecordHeader))
            return false;
        const char tag = frames.at(pos);
        const quint32 length = at<quint32>(frames, pos + 1);
        const qsizetype record = pos;
        const qsizetype payload = pos + qsizetype(kRecordHeader);
        if (size - payload < qsizetype(length))
            return false;
        pos = payload + length;
        const bool first = !haveSheet && refusal.isEmpty();
        if (tag == TagEnd) {
            if (first || length != 4 || at<quint32>(frames, payload) != cells.size() ||
                pos != size)
                return false;
            break;
        }
        if (tag == TagFailure) {
            if (!first || length != 8)
                return false;
            refusal = stageReason(at<int32_t>(frames, payload), at<int32_t>(frames, payload + 4));
            continue;
        }
        if (tag == TagDimensions) {
            if (!first || length != 8)
                return false;
            rows = at<quint32>(frames, payload);
            columns = at<quint32>(frames, payload + 4);
            haveSheet = true;
            continue;
        }
        // A cell: inside the sheet and after the one before it.
        if (!haveSheet || length < 8)
            return false;
        const quint32 row = at<quint32>(frames, payload);
        const quint32 column = at<quint32>(frames, payload + 4);
        if (row >= rows || column >= columns)
            return false;
        if (!cells.empty() && (row < cells.back().row ||
                               (row == cells.back().row && column <= cells.back().column)))
            return false;
        const quint32 value = length - 8;
        const bool wellFormed = (tag == TagInt && value == 4) ||
                                (tag == TagDouble && value == 8) ||
                                (tag == TagUnreadable && value == 4) || tag == TagText;
        if (!wellFormed || record > qsizetype(UINT32_MAX))
            return false;
        cells.push_back({row, column, quint32(record)});
    }
    if (!refusal.isEmpty()) {
        m_error = refusal;
        return true;
    }
    m_frames = frames;
    m_cells = std::move(cells);
    m_rows = int(std::min<quint32>(rows, INT_MAX));
    m_columns = int(std::min<quint32>(columns, INT_MAX));
    m_open = true;
    return true;
}

QString TXlsReader::cell(int row, int column) const {
    if (!m_open)
        throw TAppError(QStringLiteral("工作簿未打开。"));
    // Outside the used area there is nothing, not an error: the import reads one row past
    // the last to find its end.
    if (row < 1 || column < 1 || row > m_rows || column > m_columns)
        return QString();
    const quint32 r = quint32(row - 1), c = quint32(column - 1);
    const auto before = [](const Cell& cell, quint32 r, quint32 c) {
        return cell.row < r || (cell.row == r && cell.column < c);
    };
    // The import reads row after row, left to right: the next cell is usually the one after
    // the last found, and a search is needed only when it is not.
    auto found = m_cells.begin() + qsizetype(std::min(m_next, m_cells.size()));
    const bool ahead = found == m_cells.end() || !before(*found, r, c);
    if (!(ahead && (found == m_cells.begin() || before(*(found - 1), r, c))))
        found = std::lower_bound(m_cells.begin(), m_cells.end(), std::pair(r, c),
                                 [&](const Cell& cell, const auto& key) {
                                     return before(cell, key.first, key.second);
                                 });
    m_next = size_t(found - m_cells.begin());
    if (found == m_cells.end() || found->row != r || found->column != c)
        return QString(); // nothing was sent for an empty cell
    ++m_next;
    const qsizetype record = found->record;
    const quint32 length = at<quint32>(m_frames, record + 1);
    const qsizetype value = record + qsizetype(kRecordHeader) + 8;
    switch (m_frames.at(record)) {
    case TagInt:
        return QString::number(at<int32_t>(m_frames, value));
    case TagDouble:
        return FormatGeneral(at<double>(m_frames, value));
    case TagText:
        return QString::fromUtf8(m_frames.constData() + value, qsizetype(length) - 8);
    default:
        throw TAppError(QStringLiteral("无法读取第 %1 行第 %2 列的单元格（错误码 %3）。")
                            .arg(row)
                            .arg(column)
                            .arg(at<int32_t>(m_frames, value)));
    }
}
