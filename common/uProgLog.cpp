/*
 * Writes program log entries to one file per day and holds back entries made before a log file
 * exists. AddLogOrKeep writes through the global LogFile once it is set; until then it adds the
 * entry to a mutex-guarded list. WriteKeptLog later moves that list into a given log.
 * TLogFile::AddLog drops entries that its level mask does not admit and masks passwords in the
 * message. WriteLogLine then stamps the entry with the time and writes it as one GBK line,
 * switching files when the clock's day changes.
 */
#include "uProgLog.h"

#include "PasswordHash.h"

#include "GbkCodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <vector>

TLogFile* LogFile = nullptr;

namespace {

struct KeptEntry {
    std::uint8_t level;
    QString source, message;
};

QMutex keptLock;
std::vector<KeptEntry> kept;

} // namespace

void AddLogOrKeep(std::uint8_t level, const QString& source, const QString& message) {
    if (LogFile) {
        LogFile->AddLog(level, source, message);
        return;
    }
    const QMutexLocker guard(&keptLock);
    kept.push_back({level, source, message});
}

void WriteKeptLog(TLogFile& log) {
    std::vector<KeptEntry> entries;
    {
        const QMutexLocker guard(&keptLock);
        // Swapping empties the shared list while the lock is held, then the entries are written
        // after it is released. This keeps the file writes out of keptLock, and anything kept
        // later stays kept for the next call.
        entries.swap(kept);
    }
    for (const KeptEntry& e : entries)
        log.AddLog(e.level, e.source, e.message);
}

namespace {

// "%4d%2d%2d"-style fields with every blank turned into "0".
QString zeroPadded(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString executablePath() {
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

} // namespace

// Defaults to a Log folder next to the executable and the executable's base name as the program
// name.
TLogFile::TLogFile()
    : TLogFile(QFileInfo(executablePath()).absolutePath() + QStringLiteral("/Log/"),
               QFileInfo(executablePath()).completeBaseName()) {}

// clock defaults to the current local time; WriteLogLine reads the time only through it, for both
// the stamp and the day's file.
TLogFile::TLogFile(const QString& logFolder, const QString& programName)
    : clock([] { return QDateTime::currentDateTime(); }), m_logFolder(logFolder),
      m_programName(programName) {
    // fileNameFor appends the name directly, so the folder needs a trailing separator: ".../Log"
    // becomes ".../Log/".
    if (!m_logFolder.endsWith(QLatin1Char('/')))
        m_logFolder += QLatin1Char('/');
}

TLogFile::~TLogFile() {
    if (m_fileOpen)
        m_file.close();
}

// The program name, then a four-digit year, a two-digit month and a two-digit day, then ".log".
QString TLogFile::fileNameFor(const QDate& day) const {
    return m_logFolder + m_programName + zeroPadded(day.year(), 4) + zeroPadded(day.month(), 2) +
           zeroPadded(day.day(), 2) + QStringLiteral(".log");
}

void TLogFile::AddLog(std::uint8_t level, const QString& source, const QString& message) {
    // Level 3 is always written. Levels 2, 1 and 0 are written only when mask bits 4, 2 and 1 are
    // set, and any other level is dropped. Level 3 shares the blank marker with level 0.
    const bool admitted = level == 3 || (level == 2 && (m_levelMask & 4)) ||
                          (level == 1 && (m_levelMask & 2)) || (level == 0 && (m_levelMask & 1));
    if (!admitted)
        return;
    const QString marker = level == 2   ? QStringLiteral("X")
                           : level == 1 ? QStringLiteral("!")
                                        : QStringLiteral(" ");
    // A failed connection's text may carry its connection string: never a password in the log.
    WriteLogLine(marker, source, PasswordHash::MaskPasswords(message));
}

bool TLogFile::WriteLogLine(const QString& marker, const QString& source,
                            const QString& message) {
    QMutexLocker locker(&m_lock);
    const QDateTime now = clock();
    const QDate today = now.date();
    // A new day closes yesterday's file, so the next line opens the file named for today.
    if (m_fileOpen && m_openDay != today) {
        m_file.close();
        m_fileOpen = false;
    }
    if (!m_fileOpen) {
        // The folder is created each time a file has to be opened; if that fails, the entry is
        // dropped and false is returned.
        if (!QDir().mkpath(m_logFolder))
            return false;
        m_file.setFileName(fileNameFor(today));
        // Append keeps the lines earlier runs wrote on the same day.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            m_fileOpen = false;
            return false;
        }
        m_fileOpen = true;
        m_openDay = today;
    }
    const QTime t = now.time();
    // Source and message are placed as they are: a "%" in them is never a format directive.
    const QString line = zeroPadded(today.year(), 4) + QLatin1Char('/') +
                         zeroPadded(today.month(), 2) + QLatin1Char('/') +
                         zeroPadded(today.day(), 2) + QLatin1Char(' ') + zeroPadded(t.hour(), 2) +
                         QLatin1Char(':') + zeroPadded(t.minute(), 2) + QLatin1Char(':') +
                         zeroPadded(t.second(), 2) + QLatin1Char(' ') + marker +
                         QStringLiteral(" @@ ") + m_programName + QStringLiteral(" @ ") + source +
                         QStringLiteral(" $ ") + message;
    QByteArray bytes = gbk::encode(line);
    bytes.append("\r\n");
    // A failed write is not the caller's problem; the next entry tries the same file again.
    m_file.write(bytes);
    // Flushing after each line moves it out of Qt's buffer into the file straight away.
    m_file.flush();
    return true;
}
