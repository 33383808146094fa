#pragma once
// The daily run log: one line per reported error in Log/<program><yyyymmdd>.log beside the
// executable, GBK text, CR LF, flushed at once so nothing is lost when the program dies.
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>
#include <cstdint>
#include <functional>

class TLogFile {
public:
    // Folder and program name default to the running executable's; tests pass their own.
    TLogFile();
    TLogFile(const QString& logFolder, const QString& programName);
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    void AddLog(std::uint8_t level, const QString& source, const QString& message);

    const QString& logFolder() const { return m_logFolder; }
    const QString& programName() const { return m_programName; }
    // The file an entry written at that moment goes to.
    QString fileNameFor(const QDate& day) const;

    // Where the current date and time come from; tests replace it to cross midnight.
    std::function<QDateTime()> clock;

private:
    bool WriteLogLine(const QString& marker, const QString& source, const QString& message);

    std::uint32_t m_levelMask = 7;
    QString m_logFolder;
    QString m_programName;
    QMutex m_lock;
    QFile m_file;
    bool m_fileOpen = false;
    QDate m_openDay;
};

// The one log of the run; exists from the main window's creation to its destruction.
extern TLogFile* LogFile;

// An entry for the run log: written at once when the log exists, else kept (the data module
// opens, and may fail to add to the file's schema, before the log is made) until
// WriteKeptLog hands it to the log.
void AddLogOrKeep(std::uint8_t level, const QString& source, const QString& message);
// Writes the kept entries into log, once.
void WriteKeptLog(TLogFile& log);
