#include "GbkCodec.h"
#include "uProgLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct LogFixture : ::testing::Test {
    QTemporaryDir dir;
    QDateTime now{QDate(2024, 1, 5), QTime(9, 3, 7)};
    QString folder() const { return dir.filePath(QStringLiteral("Log")); }
    std::unique_ptr<TLogFile> make() {
        auto log = std::make_unique<TLogFile>(folder(), QStringLiteral("Tallyvane"));
        log->clock = [this] { return now; };
        return log;
    }
};

TEST_F(LogFixture, LineFormatZeroPaddingGbkAndVerbatimPercent) {
    auto log = make();
    log->AddLog(3, QStringLiteral("TDMProject.GetID"), QStringLiteral("获取编号错误！100% %s"));
    const QString file = folder() + QStringLiteral("/Tallyvane20240105.log");
    ASSERT_TRUE(QFile::exists(file)); // folder created on the first entry
    const QByteArray expected = gbk::encode(QStringLiteral(
                                    "2024/01/05 09:03:07   @@ Tallyvane @ TDMProject.GetID $ "
                                    "获取编号错误！100% %s")) +
                                "\r\n";
    EXPECT_EQ(readAll(file), expected); // flushed while the log is still open
}

TEST_F(LogFixture, LevelsAndMarkers) {
    auto log = make();
    for (int level : {0, 1, 2, 3, 4, 200})
        log->AddLog(std::uint8_t(level), QStringLiteral("s"), QString::number(level));
    const QList<QByteArray> lines =
        readAll(log->fileNameFor(now.date())).split('\n');
    ASSERT_EQ(lines.size(), 5); // four lines and the empty rest after the last CR LF
    EXPECT_TRUE(lines[0].endsWith("09:03:07   @@ Tallyvane @ s $ 0\r"));
    EXPECT_TRUE(lines[1].endsWith("09:03:07 ! @@ Tallyvane @ s $ 1\r"));
    EXPECT_TRUE(lines[2].endsWith("09:03:07 X @@ Tallyvane @ s $ 2\r"));
    EXPECT_TRUE(lines[3].endsWith("09:03:07   @@ Tallyvane @ s $ 3\r"));
}

TEST_F(LogFixture, DayChangeOpensANewFileAndASecondRunAppends) {
    {
        auto log = make();
        log->AddLog(3, QStringLiteral("a"), QStringLiteral("before midnight"));
        now = QDateTime(QDate(2024, 1, 6), QTime(0, 0, 1));
        log->AddLog(3, QStringLiteral("a"), QStringLiteral("after midnight"));
    }
    EXPECT_TRUE(readAll(folder() + QStringLiteral("/Tallyvane20240105.log")).contains("before"));
    const QString second = folder() + QStringLiteral("/Tallyvane20240106.log");
    EXPECT_TRUE(readAll(second).startsWith("2024/01/06 00:00:01"));
    {
        auto log = make();
        log->AddLog(3, QStringLiteral("a"), QStringLiteral("second run"));
    }
    EXPECT_EQ(readAll(second).count("\r\n"), 2);
}

TEST_F(LogFixture, UnwritableFolderDropsEntriesSilently) {
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    auto log = make();
    log->AddLog(3, QStringLiteral("a"), QStringLiteral("lost"));
    EXPECT_FALSE(QFile::exists(log->fileNameFor(now.date())));
}

} // namespace
