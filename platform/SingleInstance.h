#pragma once
// One copy of the program per user session. The lock is an advisory lock on a file named after
// the program's title: the operating system drops it when the holding process ends, however it
// ends, so a crashed copy never keeps the next one out.
#include <QString>

class TSingleInstance {
public:
    // folder empty: the user's runtime folder (temporary folder when there is none).
    explicit TSingleInstance(const QString& name, const QString& folder = QString());
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    enum class Result {
        Acquired,      // this process holds the lock (now or already through this object)
        HeldElsewhere, // another copy runs
        Unavailable,   // the lock could not be made (folder not writable...); see errorText()
    };
    // Never waits.
    Result tryAcquire();
    bool isHeld() const { return m_held; }
    const QString& errorText() const { return m_error; }

    // The lock file: the name hashed into a safe file name inside the folder.
    const QString& lockFilePath() const { return m_path; }

private:
    QString m_path;
    QString m_name;
    QString m_error;
    bool m_held = false;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
