#pragma once
// A writer killed in the middle of a large write, played by a forked child: it leaves a hot
// journal behind and changed pages in the file itself.
#include <QString>
#include <csignal>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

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
