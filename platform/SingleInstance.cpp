#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

QString defaultFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return folder;
}

// The title holds characters that are no safe part of a file name on every system.
QString lockFileName(const QString& name) {
    const QByteArray digest =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("tallyvane-") + QString::fromLatin1(digest.left(16)) +
           QStringLiteral(".lock");
}

} // namespace

TSingleInstance::TSingleInstance(const QString& name, const QString& folder) : m_name(name) {
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    m_path = QDir(dir).filePath(lockFileName(name));
}

#ifdef Q_OS_WIN

TSingleInstance::~TSingleInstance() {
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
}

TSingleInstance::Result TSingleInstance::tryAcquire() {
    if (m_held)
        return Result::Acquired;
    // The named mutex the program always used; the system frees it with the process.
    HANDLE h = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(m_name.utf16()));
    const DWORD error = GetLastError();
    if (!h) {
        m_error = QStringLiteral("CreateMutex: %1").arg(error);
        return Result::Unavailable;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return Result::HeldElsewhere;
    }
    m_handle = h;
    m_held = true;
    return Result::Acquired;
}

#else

TSingleInstance::~TSingleInstance() {
    // Closing the descriptor releases the lock. The file stays: removing it would let a
    // starting copy lock a fresh file while another still holds the old one.
    if (m_fd >= 0)
        ::close(m_fd);
}

TSingleInstance::Result TSingleInstance::tryAcquire() {
    if (m_held)
        return Result::Acquired;
    if (m_fd < 0) {
        // Not inherited by child processes, which would otherwise keep the lock alive.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            const int error = errno;
            m_error = m_path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(error));
            return Result::Unavailable;
        }
    }
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_held = true;
        return Result::Acquired;
    }
    const int error = errno;
    if (error == EWOULDBLOCK)
        return Result::HeldElsewhere;
    m_error = m_path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(error));
    return Result::Unavailable;
}

#endif
