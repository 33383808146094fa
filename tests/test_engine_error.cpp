// A write on a file that the disk, the folder or another program refuses: the storekeeper
// reads in Chinese what happened and what to do, the run log keeps the engine's words and the
// statement. And every class of the server's failures has such a message.
#include "DataModuleFixture.h"
#include "EngineError.h"
#include "FileSizeLimit.h"
#include "ForeignLock.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

namespace {

struct FileWriteFailure : DataModuleTest {
    void SetUp() override {
        DataModuleTest::SetUp();
        exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('HT','甲');"
                            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'水泥','P.O','吨');"));
    }
    QString storeIn(const QString& remark = QString()) {
        return dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2024-06-01"),
                               QStringLiteral("HT"), remark);
    }
};

bool hasEngineWords(const QString& text) {
    return text.contains(QRegularExpression(QStringLiteral("[a-z]{3,}|\\n\\n")));
}

TEST_F(FileWriteFailure, ADiskFullReadOnlyOrLockedFileIsToldInChinese) {
    // Each case: how the file refuses, what the storekeeper reads, what the log keeps.
    const QString fullDisk = QString::fromUtf8(RunWithFileSizeLimit(
        QFileInfo(dbPath).size(), [&] {
            // Far more than the free pages of the file: it must grow.
            const QString error = storeIn(QString(200000, QLatin1Char('x')));
            return (shown.value(0) + QStringLiteral("|") + logText() + QStringLiteral("|") + error).toUtf8();
        }));
    {
        SCOPED_TRACE("full disk");
        const QStringList parts = fullDisk.split(QLatin1Char('|'));
        ASSERT_EQ(parts.size(), 3) << fullDisk.toStdString();
        EXPECT_TRUE(parts[0].startsWith(QStringLiteral("项目入库数据添加失败！磁盘空间不足")) ||
                    parts[0].startsWith(QStringLiteral("项目入库数据添加失败！读写数据库时磁盘出错")))
            << parts[0].toStdString();
        EXPECT_FALSE(hasEngineWords(parts[0])) << parts[0].toStdString();
        // A file limit answers EFBIG (the engine's I/O error); a real full disk ENOSPC.
        EXPECT_TRUE(parts[1].contains(QStringLiteral("disk I/O error")) ||
                    parts[1].contains(QStringLiteral("database or disk is full")))
            << parts[1].toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("StockStorage")), 0);

    const struct {
        const char* name;
        std::function<void()> refuse, allow;
        const char* told;
        const char* logged;
    } cases[] = {
        {"read-only file", [&] { dm->ASQLite3DB.exec(QStringLiteral("PRAGMA query_only=1")); },
         [&] { dm->ASQLite3DB.exec(QStringLiteral("PRAGMA query_only=0")); }, "数据文件只读",
         "attempt to write a readonly database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        c.refuse();
        const QString error = storeIn();
        c.allow();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("项目入库数据添加失败！") + QString::fromUtf8(c.told)))
            << shown[0].toStdString();
        EXPECT_FALSE(hasEngineWords(shown[0])) << shown[0].toStdString();
        EXPECT_EQ(error, shown[0].mid(int(QStringLiteral("项目入库数据添加失败！").size())));
        EXPECT_TRUE(logText().contains(QString::fromUtf8(c.logged))) << logText().toStdString();
    }
    {
        SCOPED_TRACE("another program holds the file");
        shown.clear();
        TForeignLock lock(dbPath);
        storeIn();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], QStringLiteral("项目入库数据添加失败！数据库被其他程序占用，请稍后再试。"
                                           "本次操作没有保存任何内容。"));
        EXPECT_TRUE(logText().contains(QStringLiteral("database is locked")));
    }
    EXPECT_EQ(count(QStringLiteral("StockStorage")), 0);
    EXPECT_EQ(storeIn(), QString()); // the file free again
}

// Every class the program names gets a Chinese message without the engine's words; deadlocks
// and serialization failures are run again instead; an unknown class keeps its text.
TEST(EngineErrorClasses, EveryNamedClassHasAChineseMessage) {
    const struct {
        const char* state;
        int fileCode;
        EngineError::Kind kind;
    } cases[] = {
        {"40P01", 0, EngineError::Kind::Deadlock},       {"40001", 0, EngineError::Kind::Serialization},
        {"23505", 0, EngineError::Kind::Duplicate},      {"57014", 0, EngineError::Kind::Timeout},
        {"53100", 0, EngineError::Kind::DiskFull},       {"42501", 0, EngineError::Kind::Permission},
        {"25006", 0, EngineError::Kind::ReadOnly},       {"55P03", 0, EngineError::Kind::Locked},
        {"08006", 0, EngineError::Kind::Connection},     {"57P01", 0, EngineError::Kind::Connection},
        {"53300", 0, EngineError::Kind::OutOfResources},
        {"", SQLITE_FULL, EngineError::Kind::DiskFull},  {"", SQLITE_READONLY_DIRECTORY, EngineError::Kind::ReadOnly},
        {"", SQLITE_BUSY, EngineError::Kind::Locked},    {"", SQLITE_IOERR_WRITE, EngineError::Kind::IoError},
        {"", SQLITE_CANTOPEN, EngineError::Kind::Permission},
        {"23505", SQLITE_CONSTRAINT_UNIQUE, EngineError::Kind::Duplicate},
        {"", SQLITE_CORRUPT, EngineError::Kind::Corrupt},
    };
    for (const auto& c : cases) {
        const TDbError e(QStringLiteral("some engine text"), QStringLiteral("insert into T values(1)"),
                         QString::fromLatin1(c.state), c.fileCode);
        SCOPED_TRACE(std::string(c.state) + " / " + std::to_string(c.fileCode));
        EXPECT_EQ(EngineError::Classify(e), c.kind);
        const QString text = EngineError::UserText(e);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(hasEngineWords(text)) << text.toStdString();
        EXPECT_EQ(EngineError::Retryable(e),
                  c.kind == EngineError::Kind::Deadlock || c.kind == EngineError::Kind::Serialization);
    }
    const TDbError trigger(QStringLiteral("boom"), QStringLiteral("insert"), QStringLiteral("P0001"));
    EXPECT_EQ(EngineError::UserText(trigger), trigger.text());
}


// A server not reached or a login refused is told by its cause, in Chinese, with what to do:
// the cases libpq writes when the password, pg_hba.conf, a certificate, the database, the role
// or the address is wrong. None carries the library's words or the typed password.
TEST(EngineErrorClasses, AFailedConnectionNamesItsCauseInChinese) {
    const struct {
        const char* libpq;
        const char* says;
    } cases[] = {
        {"connection to server on socket \"/s/.s.PGSQL.5432\" failed: FATAL:  password authentication failed for user \"wang\"", "密码不正确"},
        {"connection to server at \"db\" (10.0.0.2), port 5432 failed: fe_sendauth: no password supplied", "没有提供密码"},
        {"connection to server at \"localhost\" (127.0.0.1), port 5432 failed: FATAL:  pg_hba.conf rejects connection for host \"127.0.0.1\"", "pg_hba.conf"},
        {"connection to server at \"localhost\" (127.0.0.1), port 5432 failed: root certificate file \"/home/u/.postgresql/root.crt\" does not exist", "CA 证书文件"},
        {"connection to server at \"db\" (10.0.0.2), port 5432 failed: SSL error: certificate verify failed", "证书没有通过验证"},
        {"connection to server at \"10.0.0.2\", port 5432 failed: server certificate for \"db\" does not match host name \"10.0.0.2\"", "证书没有通过验证"},
        {"connection to server on socket \"/s/.s.PGSQL.5432\" failed: FATAL:  database \"tally\" does not exist", "没有这个数据库"},
        {"connection to server on socket \"/s/.s.PGSQL.5432\" failed: FATAL:  role \"li\" does not exist", "没有这个账户"},
        {"connection to server at \"db\" (10.0.0.2), port 5432 failed: Connection refused", "请检查服务器地址、端口、网络和密码"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.libpq);
        const TDbError e(QString::fromUtf8(c.libpq), QStringLiteral("host=db password=s3cret"),
                         QStringLiteral("08001"));
        const QString reason = EngineError::ConnectFailureReason(e);
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.says))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("s3cret")));
        EXPECT_FALSE(hasEngineWords(reason.section(QStringLiteral("（"), 0, 0))) << reason.toStdString();
    }
}

} // namespace
