// One copy of the program at a time: the lock between two real processes, and the start-up
// that refuses a second copy.
#include "ScriptedDialogs.h"
#include "SingleInstance.h"
#include "Startup.h"
#include "UDM.h"
#include "UPublic.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Another process that tries the lock and, once it has it, holds it until told to go.
class Probe {
public:
    explicit Probe(const QString& folder) {
        m_process.start(QStringLiteral(TALLYVANE_INSTANCE_PROBE), {folder, kProgramTitle});
    }
    ~Probe() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Its one-line report.
    QString report() {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        return QString::fromLatin1(m_process.readLine()).trimmed();
    }
    void release() {
        m_process.closeWriteChannel();
        EXPECT_TRUE(m_process.waitForFinished(10000));
    }
    void crash() {
        m_process.kill(); // SIGKILL: no chance to clean anything up
        EXPECT_TRUE(m_process.waitForFinished(10000));
    }

private:
    QProcess m_process;
};

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

TEST_F(InstanceTest, SecondProcessIsRefusedUntilTheFirstEnds) {
    Probe first(dir.path());
    ASSERT_EQ(first.report(), QStringLiteral("acquired"));
    {
        TSingleInstance second(kProgramTitle, dir.path());
        EXPECT_EQ(second.tryAcquire(), TSingleInstance::Result::HeldElsewhere);
        EXPECT_FALSE(second.isHeld());
    }
    first.release();
    TSingleInstance later(kProgramTitle, dir.path());
    EXPECT_EQ(later.tryAcquire(), TSingleInstance::Result::Acquired);

    // And the other way round: while this process holds it, another is refused.
    Probe other(dir.path());
    EXPECT_EQ(other.report(), QStringLiteral("held-elsewhere"));
}

TEST_F(InstanceTest, CrashedCopyLeavesNoLockBehind) {
    Probe first(dir.path());
    ASSERT_EQ(first.report(), QStringLiteral("acquired"));
    first.crash();
    TSingleInstance next(kProgramTitle, dir.path());
    EXPECT_EQ(next.tryAcquire(), TSingleInstance::Result::Acquired);
}

TEST_F(InstanceTest, LockFileNameIsSafeAndInTheGivenFolder) {
    TSingleInstance instance(kProgramTitle, dir.path());
    const QFileInfo file(instance.lockFilePath());
    EXPECT_EQ(file.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9._-]+$")).match(file.fileName()).hasMatch())
        << file.fileName().toStdString();
    // Another title is another lock.
    TSingleInstance other(QStringLiteral("另一个程序"), dir.path());
    EXPECT_NE(other.lockFilePath(), instance.lockFilePath());
    EXPECT_EQ(instance.tryAcquire(), TSingleInstance::Result::Acquired);
    EXPECT_EQ(other.tryAcquire(), TSingleInstance::Result::Acquired);
}

TEST_F(InstanceTest, LockThatCannotBeMadeIsNotTakenForARunningCopy) {
    TSingleInstance instance(kProgramTitle, dir.filePath(QStringLiteral("no/such/folder")));
    EXPECT_EQ(instance.tryAcquire(), TSingleInstance::Result::Unavailable);
    EXPECT_FALSE(instance.errorText().isEmpty());
}

TEST_F(InstanceTest, StartWhileAnotherCopyRunsShowsTheMessageAndTouchesNothing) {
    ResetRunGlobals();
    ScriptedDialogs dialogs;
    Probe running(dir.path());
    ASSERT_EQ(running.report(), QStringLiteral("acquired"));

    TStartupOptions options;
    options.lockFolder = dir.path();
    options.dbFile = dir.filePath(QStringLiteral("XMDB.db"));
    options.settingsFile = dir.filePath(QStringLiteral("Quillmere.ini"));
    options.logFolder = dir.filePath(QStringLiteral("Log"));
    options.backupFolder = dir.filePath(QStringLiteral("Backup"));
    EXPECT_EQ(RunProgram(options), 0);

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("\"TallyvaneV1.0【单机版】\"已经在运行！"));
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    EXPECT_TRUE(dialogs.modalDialogs.isEmpty()); // no login, no window
    EXPECT_FALSE(QFileInfo::exists(options.dbFile));
    EXPECT_FALSE(QFileInfo::exists(options.logFolder));
    EXPECT_EQ(DMProject, nullptr);
    EXPECT_FALSE(DbConnected);

    // The running copy is untouched: it still holds the lock.
    TSingleInstance probe(kProgramTitle, dir.path());
    EXPECT_EQ(probe.tryAcquire(), TSingleInstance::Result::HeldElsewhere);
}

} // namespace
