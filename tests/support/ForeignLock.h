#pragma once
// Another program holding the database: a second process takes an exclusive lock on the file
// and keeps it until release() (or the end of the test) closes its input.
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

class TForeignLock {
public:
    explicit TForeignLock(const QString& dbFile) {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import sqlite3, sys\n"
                                        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                        "c.execute('begin exclusive')\n"
                                        "print('locked', flush=True)\n"
                                        "sys.stdin.read()\n"),
                         dbFile});
        EXPECT_TRUE(m_process.waitForReadyRead(10000)) << "the locking process did not start";
        EXPECT_EQ(m_process.readLine().trimmed(), QByteArray("locked"));
    }
    ~TForeignLock() { release(); }
    void release() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

private:
    QProcess m_process;
};
