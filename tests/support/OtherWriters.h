#pragma once
// Other programs on the same database file, played by forked children: one that holds the
// file locked, one killed in the middle of a large write (leaving a hot journal behind).
#include <QString>
#include <csignal>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

// Holds an exclusive lock on the file from construction to destruction.
class TLockHolder {
public:
    explicit TLockHolder(const QString& file) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const QByteArray path = file.toUtf8();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            sqlite3* db = nullptr;
            sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            const char ok =
                sqlite3_exec(db, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        m_locked = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~TLockHolder() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;
    bool locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

// Runs statements in a transaction on the file with a tiny page cache, so changed pages reach
// the file itself, and dies before the commit. True when the child died that way.
inline bool KillWriterMidWrite(const QString& file, const char* statements) {
    const QByteArray path = file.toUtf8();
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "pragma cache_size=2; begin", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, statements, nullptr, nullptr, nullptr) == SQLITE_OK)
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status);
}
