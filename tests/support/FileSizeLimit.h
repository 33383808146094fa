#pragma once
// Runs a piece of a test in a child process whose files may grow to at most a given size,
// which is how a full disk answers a writer: a short write, then an error (SIGXFSZ is
// ignored, so the write fails instead of killing the process). Needs no root and leaves the
// real disk alone.
#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The child's report is whatever body returns; it travels back through a pipe, which the
// limit does not cover. An exception escaping body reports "uncaught exception".
inline QByteArray RunWithFileSizeLimit(rlim_t limitBytes, const std::function<QByteArray()>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return QByteArray();
    }
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "no child process";
        close(fds[0]);
        close(fds[1]);
        return QByteArray();
    }
    if (pid == 0) {
        close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        QByteArray report;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            report = "setrlimit failed";
        } else {
            try {
                report = body();
            } catch (...) {
                report = "uncaught exception";
            }
        }
        const char* p = report.constData();
        qsizetype left = report.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], p, size_t(left));
            if (n <= 0)
                break;
            p += n;
            left -= n;
        }
        close(fds[1]);
        _exit(0); // no destructors, no test framework teardown in the child
    }
    close(fds[1]);
    QByteArray report;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        report.append(buffer, n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return report;
}
