// The network edition on the test server: the schema the program makes in an empty database,
// values read as on a file, storekeepers working at the same time (threads and processes),
// and a connection the server drops.
#include "DataModuleFixture.h"
#include "SqlDialect.h"
#include "UDM_Maintenance.h"

#include <QProcess>
#include <csignal>
#include <libpq-fe.h>
#include <map>
#include <set>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <chrono>
#include <thread>

namespace {

// Another session on the test schema, outside the data module: it takes its locks at once and
// ends its transaction a moment later from a thread of its own, while the data module waits.
struct OtherSession {
    PGconn* pg;
    std::thread later;
    explicit OtherSession(const QString& connInfo) : pg(PQconnectdb(connInfo.toUtf8().constData())) {
        EXPECT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
    }
    ~OtherSession() {
        if (later.joinable())
            later.join();
        PQfinish(pg);
    }
    QString run(const QString& sql) {
        PGresult* r = PQexec(pg, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(r);
        QString out = status == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                      : status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                          ? QString()
                          : QStringLiteral("error: ") + QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        return out;
    }
    void runLater(int ms, const QString& sql) {
        later = std::thread([this, ms, sql] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            EXPECT_EQ(run(sql), QString());
        });
    }
};

// The engine's words in a message meant for the storekeeper: English, or a statement.
bool hasEngineWords(const QString& text) {
    return text.contains(QRegularExpression(QStringLiteral("[a-z]{3,}|\\n\\n")));
}

struct ServerData : DataModuleTest {
    TEngine engine() const override { return TEngine::PostgreSQL; }
    // A second storekeeper on the same database.
    std::unique_ptr<TDMProject> another() {
        auto other = std::make_unique<TDMProject>(TServerConnection{server->connInfo()},
                                                  dir.path() + QStringLiteral("/"));
        other->ShowErrorMessage = [](const QString&) {};
        return other;
    }
    QString value(TDMProject& on, const QString& sql) {
        TQuery q(on.ASQLite3DB);
        q.setSQL(sql);
        q.Open();
        return q.RecordCount() ? q.ValueText(0, 0) : QStringLiteral("<none>");
    }
    // n catalogue items and the projects HT and HT-C.
    void items(int n) {
        exec(QStringLiteral("insert into ProjectInfo(PIHTBH,PIXMMC) values('HT','甲'),('HT-C','乙');"));
        for (int i = 1; i <= n; ++i)
            exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(%1,'物品%1','型','个');").arg(i));
    }
};

// What a result holds on either engine: names, type ids and texts, row by row.
QStringList described(TConnection& db, const QString& sql) {
    TQuery q(db);
    q.setSQL(sql);
    q.Open();
    QStringList out;
    for (int c = 0; c < q.FieldCount(); ++c)
        out << q.Field(c).name + QLatin1Char(':') + q.Field(c).declType;
    for (int r = 0; r < q.RecordCount(); ++r)
        for (int c = 0; c < q.FieldCount(); ++c)
            out << QString::fromLatin1(q.Value(r, c).typeName() ? q.Value(r, c).typeName() : "null") +
                       QLatin1Char('=') + q.ValueText(r, c);
    return out;
}

TEST_F(ServerData, AnEmptyDatabaseGetsTheDeliveredTablesViewsIndexesAndRows) {
    EXPECT_TRUE(DbConnected);
    // The file's tables, column by column, in the server's types.
    QTemporaryDir fileDir;
    TConnection file;
    file.open(CreateFreshDatabase(fileDir));
    const QStringList fileColumns = described(
        file, QStringLiteral("select m.name, p.name, p.type, p.pk > 0 from sqlite_schema m, "
                             "pragma_table_info(m.name) p where m.type in ('table','view') and "
                             "m.name <> 'sqlite_sequence' order by lower(m.name), p.cid"));
    QStringList expected;
    for (qsizetype i = 4; i < fileColumns.size(); i += 4) {
        const QString type = fileColumns[i + 2].section(QLatin1Char('='), 1);
        expected << fileColumns[i].section(QLatin1Char('='), 1).toLower() + QLatin1Char('.') +
                        fileColumns[i + 1].section(QLatin1Char('='), 1).toLower() + QLatin1Char(' ') +
                        (type == QLatin1String("INTEGER") ? QStringLiteral("bigint")
                         : type == QLatin1String("REAL")  ? QStringLiteral("double precision")
                                                          : QStringLiteral("text"));
    }
    TQuery q(dm->ASQLite3DB);
    q.setSQL(QStringLiteral("select table_name || '.' || column_name || ' ' || data_type from "
                            "information_schema.columns where table_schema = current_schema() "
                            "and table_name not in ('writereceipt', 'operationlogmark') order by table_name, "
                            "ordinal_position"));
    q.Open();
    QStringList actual;
    for (int r = 0; r < q.RecordCount(); ++r)
        actual << q.ValueText(r, 0);
    // Views take their types from the tables; a view's expression column has none on a file.
    for (QString& line : expected)
        if (line.endsWith(QLatin1String(" text")) && line.startsWith(QLatin1String("v_")))
            line = line.section(QLatin1Char(' '), 0, 0);
    for (QString& line : actual)
        if (line.startsWith(QLatin1String("v_")) && line.endsWith(QLatin1String(" text")))
            line = line.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(actual, expected);

    QStringList fileIndexes, serverIndexes;
    TQuery fi(file);
    fi.setSQL(QStringLiteral("select lower(name) from sqlite_schema where type='index' and sql is "
                             "not null order by 1"));
    fi.Open();
    for (int r = 0; r < fi.RecordCount(); ++r)
        fileIndexes << fi.ValueText(r, 0);
    q.setSQL(QStringLiteral("select indexname from pg_indexes where schemaname = current_schema() "
                            "and indexname like 'ix%' order by 1"));
    q.Open();
    for (int r = 0; r < q.RecordCount(); ++r)
        serverIndexes << q.ValueText(r, 0);
    EXPECT_EQ(serverIndexes, fileIndexes);

    EXPECT_EQ(value(*dm, QStringLiteral("select LGDLMM from Login where LGDLYH='admin'")),
              QStringLiteral("5A839073AA31"));
    EXPECT_EQ(value(*dm, QStringLiteral("select count(*) from ProjectNow where id=1")), QStringLiteral("1"));
    // A second opening finds the tables and keeps what is in them.
    items(1);
    ASSERT_EQ(dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2024-01-01"),
                              QStringLiteral("HT"), QString()),
              QString());
    open();
    EXPECT_EQ(count(QStringLiteral("StockStorage")), 1);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

// Grids and exports see the same value types on both engines.
TEST_F(ServerData, ValuesComeBackAsFromAFile) {
    QTemporaryDir fileDir;
    TDMProject file(CreateFreshDatabase(fileDir), fileDir.path() + QStringLiteral("/"));
    for (TDMProject* on : {dm.get(), &file}) {
        on->ASQLite3DB.exec(QStringLiteral(
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) values(7,'钢管','DN50','米',NULL)"));
        on->ASQLite3DB.exec(QStringLiteral("insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) "
                                           "values(7,'5.0',12.46,7.46,'HT-1')"));
        on->ASQLite3DB.exec(QStringLiteral(
            "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) values(7,'05.50','2024-01-01','HT-1')"));
    }
    for (const char* sql : {"select * from V_StockList", "select * from V_StockStorage",
                            "select SBXH, SBBZ, count(*) from StockBase group by SBXH, SBBZ",
                            "select SLKCL - SLZCKL, SLZRKL from StockList"}) {
        SCOPED_TRACE(sql);
        QStringList a = described(dm->ASQLite3DB, QString::fromLatin1(sql));
        QStringList b = described(file.ASQLite3DB, QString::fromLatin1(sql));
        // Expression columns: the file declares no type, and names them by their text.
        if (QByteArray(sql).contains("count") || QByteArray(sql).contains(" - ")) {
            a = a.mid(3);
            b = b.mid(3);
            a = a.mid(a.size() - b.size());
        }
        EXPECT_EQ(a, b);
    }
}

// Two storekeepers issue the last 5 of an item at the same moment: exactly one gets it, the
// other is told the stock; two first storage-ins of an item both count.
TEST_F(ServerData, TheLastFiveGoToOneStorekeeper) {
    items(20);
    auto a = another();
    auto b = another();
    LogFile = nullptr; // the run log is one file for one thread
    for (int item = 1; item <= 20; ++item) {
        SCOPED_TRACE(item);
        const QString no = QString::number(item);
        const auto in = [&](TDMProject& on, const char* q) {
            return on.Insert_XMRK(no, QString::fromLatin1(q), QStringLiteral("2024-01-01"),
                                  QStringLiteral("HT"), QString());
        };
        QString inA, inB;
        std::thread first([&] { inA = in(*a, "2"); });
        std::thread second([&] { inB = in(*b, "3"); });
        first.join();
        second.join();
        EXPECT_EQ(inA, QString());
        EXPECT_EQ(inB, QString());
        QString outA, outB;
        const auto out = [&](TDMProject& on) {
            return on.Insert_XMCK(no, QStringLiteral("5"), QStringLiteral("2024-01-02"),
                                  QStringLiteral("HT"), QString());
        };
        std::thread third([&] { outA = out(*a); });
        std::thread fourth([&] { outB = out(*b); });
        third.join();
        fourth.join();
        EXPECT_TRUE(outA.isEmpty() != outB.isEmpty()) << outA.toStdString() << outB.toStdString();
        EXPECT_TRUE((outA + outB).startsWith(QStringLiteral("当前库存量为 0，"))) << (outA + outB).toStdString();
        EXPECT_EQ(value(*dm, QStringLiteral("select SLKCL from StockList where SLJCKXH=%1").arg(item)),
                  QStringLiteral("0"));
    }
    for (const auto& d : Maintenance::CheckBalances(dm->ASQLite3DB))
        ADD_FAILURE() << Maintenance::DifferenceLine(d).toStdString();
}

// Two storekeepers add catalogue items the way the window does (GetID, then the insert) while
// a third imports a workbook: every item is stored, none under another's number, and the
// import is numbered after the adds that came first.
TEST_F(ServerData, ConcurrentAddsAndAnImportAllGetTheirOwnNumbers) {
    auto a = another();
    auto b = another();
    auto c = another();
    LogFile = nullptr; // the run log is one file for one thread
    constexpr int kAdds = 40, kImported = 60;
    const auto adder = [&](TDMProject& on, const QString& who, QStringList& errors) {
        for (int i = 0; i < kAdds; ++i) {
            const QString offered =
                on.GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"), QString());
            QString taken;
            const QString error = on.Insert_JCK(offered, who + QString::number(i), QStringLiteral("型"),
                                                QStringLiteral("个"), QString(), &taken);
            if (!error.isEmpty())
                errors << error;
        }
    };
    QStringList errorsA, errorsB;
    QString importError;
    int added = 0;
    std::thread first([&] { adder(*a, QStringLiteral("甲"), errorsA); });
    std::thread second([&] { adder(*b, QStringLiteral("乙"), errorsB); });
    std::thread third([&] {
        importError = c->Import_JCKPL(
            [](int row, int column) -> QString {
                if (row > kImported + 1)
                    return QString();
                return column == 1 ? QStringLiteral("导入%1").arg(row) : QStringLiteral("x");
            },
            added);
    });
    first.join();
    second.join();
    third.join();
    EXPECT_TRUE(errorsA.isEmpty()) << errorsA.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errorsB.isEmpty()) << errorsB.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(importError, QString());
    EXPECT_EQ(added, kImported);
    EXPECT_EQ(value(*dm, QStringLiteral("select count(*) from StockBase")),
              QString::number(2 * kAdds + kImported));
    // The numbers fill 1..n without a gap: each came from the free numbers, none was lost.
    EXPECT_EQ(value(*dm, QStringLiteral("select max(SBXH) from StockBase")),
              QString::number(2 * kAdds + kImported));
}

// The server drops the connection in the middle of a storage-in: nothing of it stays, the
// user reads why, and the next action connects again.
TEST_F(ServerData, ALostConnectionLeavesNothingAndTheNextActionReconnects) {
    items(1);
    // The balance row's insert ends the session that runs it, after the movement was written.
    exec(QStringLiteral("create function cut() returns trigger language plpgsql as $$ begin "
                        "perform pg_terminate_backend(pg_backend_pid()); return new; end $$;"
                        "create trigger cut before insert on StockList for each row execute function cut();"));
    const QString error = dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("4"),
                                          QStringLiteral("2024-01-01"), QStringLiteral("HT"), QString());
    EXPECT_TRUE(error.startsWith(QStringLiteral("与数据库服务器的连接已断开"))) << error.toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("项目入库数据添加失败！与数据库服务器的连接已断开")));
    exec(QStringLiteral("drop trigger cut on StockList;"));
    auto other = another();
    EXPECT_EQ(value(*other, QStringLiteral("select count(*) from StockStorage")), QStringLiteral("0"));
    EXPECT_EQ(dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2024-01-01"),
                              QStringLiteral("HT"), QString()),
              QString());
    EXPECT_EQ(value(*other, QStringLiteral("select SLKCL from StockList")), QStringLiteral("4"));

    // Between two actions: the administrator ends the session; the next read reconnects.
    const int pid = PQbackendPID(dm->ASQLite3DB.serverHandle());
    exec(QStringLiteral("select pg_terminate_backend(%1);").arg(pid));
    TQuery list(dm->ASQLite3DB);
    dm->Read_KCZL_Info(list, QStringLiteral("HT")); // may be the one that finds out
    dm->Read_KCZL_Info(list, QStringLiteral("HT"));
    EXPECT_EQ(list.RecordCount(), 1);
}

// A write waiting on a row another storekeeper holds gives up with a message and saves
// nothing. The session's bounds are the program's unless the connection string sets its own.
TEST_F(ServerData, AWriteWaitingOnAnotherStorekeepersRowGivesUpWithAMessage) {
    items(1);
    ASSERT_EQ(dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("2024-06-01"),
                              QStringLiteral("HT"), QString()),
              QString());
    EXPECT_EQ(value(*dm, QStringLiteral("show lock_timeout")), QStringLiteral("5s"));
    EXPECT_EQ(value(*dm, QStringLiteral("show idle_in_transaction_session_timeout")), QStringLiteral("4s"));

    TDMProject impatient(TServerConnection{TestServer() +
                                           QStringLiteral(" options='-csearch_path=%1 -clock_timeout=200'")
                                               .arg(server->name())},
                         dir.path() + QStringLiteral("/"));
    impatient.ShowErrorMessage = [this](const QString& t) { shown << t; };
    EXPECT_EQ(value(impatient, QStringLiteral("show lock_timeout")), QStringLiteral("200ms"));
    const auto issue = [&] {
        return impatient.Insert_XMCK(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2024-06-02"),
                                     QStringLiteral("HT"), QString());
    };
    server->exec(QStringLiteral("begin; select * from StockList for update;"));
    const QString refused = issue();
    server->exec(QStringLiteral("commit;"));
    EXPECT_TRUE(refused.contains(QStringLiteral("等待超时"))) << refused.toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("其他用户正在修改同一批数据"))) << shown[0].toStdString();
    EXPECT_EQ(count(QStringLiteral("StockExport")), 0);
    EXPECT_EQ(value(*dm, QStringLiteral("select SLKCL from StockList")), QStringLiteral("5"));

    EXPECT_EQ(issue(), QString()); // the row free again, the same connection goes on
    EXPECT_EQ(value(*dm, QStringLiteral("select SLKCL from StockList")), QStringLiteral("3"));
}

// A storekeeper's own login role, with the grants the README names for one: the rows of
// every table, the numbering and the log's function, nothing of the schema. Dropped again with
// its grants.
struct StorekeeperRole {
    TServerSchema& schema;
    QString name;
    StorekeeperRole(TServerSchema& on, const QString& role) : schema(on), name(role) {
        schema.exec(QStringLiteral(
            "create role %1 login; grant usage on schema %2 to %1; "
            "grant select, insert, update, delete on all tables in schema %2 to %1; "
            "grant usage, select on all sequences in schema %2 to %1; "
            "grant execute on function %2.tallyvane_log(text, text, text, text, text) to %1;")
                        .arg(name, schema.name()));
    }
    ~StorekeeperRole() {
        try {
            schema.exec(QStringLiteral("drop owned by %1; drop role %1;").arg(name));
        } catch (...) {
        }
    }
    QString connInfo() const { return schema.connInfo() + QStringLiteral(" user=") + name; }
};

// Four storekeepers as four programs under two login roles, 500 random storage-ins and
// export-outs each on the same 20 items; one is killed outright part-way. Every balance equals
// its movements, none is negative, and every refusal was for want of stock.
TEST_F(ServerData, FourProgramsKeepEveryBalanceEqualToItsMovements) {
    items(20);
    const StorekeeperRole second(*server, server->name() + QStringLiteral("_sk"));
    for (int item = 1; item <= 20; ++item)
        ASSERT_EQ(dm->Insert_XMRK(QString::number(item), QStringLiteral("1"), QStringLiteral("2024-06-01"),
                                  QStringLiteral("HT-C"), QString()),
                  QString());
    constexpr int kWorkers = 4, kOperations = 500, kKilledAfter = 150;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(TALLYVANE_STOCK_WORKER),
                 {w % 2 ? second.connInfo() : server->connInfo(), QString::number(100 + w),
                  QString::number(kOperations)});
        ASSERT_TRUE(p->waitForStarted());
        workers.push_back(std::move(p));
    }
    std::map<QString, int> outcomes;
    const auto tally = [&](QProcess& p, QByteArray& pending) {
        pending += p.readAllStandardOutput();
        int lines = 0;
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0; pending.remove(0, nl + 1), ++lines) {
            const QString line = QString::fromUtf8(pending.left(nl));
            ++outcomes[line.section(QLatin1Char(' '), 0, 0)];
            EXPECT_FALSE(line.startsWith(QLatin1String("fail"))) << line.toStdString();
        }
        return lines;
    };
    // The last one is killed once it has done kKilledAfter operations.
    QProcess& victim = *workers.back();
    QByteArray victimPending;
    int victimDone = 0;
    while (victimDone < kKilledAfter && victim.state() == QProcess::Running) {
        victim.waitForReadyRead(1000);
        victimDone += tally(victim, victimPending);
    }
    ASSERT_GE(victimDone, kKilledAfter);
    ::kill(pid_t(victim.processId()), SIGKILL);
    victim.waitForFinished(-1);
    for (int w = 0; w + 1 < kWorkers; ++w) {
        QProcess& p = *workers[size_t(w)];
        ASSERT_TRUE(p.waitForFinished(-1));
        QByteArray pending;
        EXPECT_EQ(tally(p, pending), kOperations);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
    EXPECT_GT(outcomes["stock"], 0); // the stock ran out now and then
    EXPECT_GT(outcomes["ok"], 500);
    const auto differences = Maintenance::CheckBalances(dm->ASQLite3DB);
    for (const auto& d : differences)
        ADD_FAILURE() << Maintenance::DifferenceLine(d).toStdString();
    EXPECT_EQ(value(*dm, QStringLiteral("select count(*) from StockList where SLKCL < 0")),
              QStringLiteral("0"));
    EXPECT_EQ(value(*dm, QStringLiteral("select count(*) from StockList")), QStringLiteral("20"));
}

// A storage-in racing a delete of its project or item: the delete holds the row when the
// storage-in looks, and commits a moment later. The storage-in waits, finds the row gone and
// refuses in Chinese; no movement or balance is left without its project or item.
TEST_F(ServerData, WritesIntoAProjectOrItemBeingDeletedWaitAndAreRefused) {
    items(2);
    const struct {
        const char* name;
        const char* deletion;
        const char* item;
        const char* project;
        const char* refusal;
    } cases[] = {
        {"project", "begin; select 1 from ProjectInfo where PIHTBH='HT' for update; "
                    "delete from ProjectInfo where PIHTBH='HT';",
         "1", "HT", "项目“HT”已被删除"},
        {"item", "begin; select 1 from StockBase where SBXH=2 for update; delete from StockBase where SBXH=2;",
         "2", "HT-C", "编号为 2 的物品已从基础库中删除"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        OtherSession deleting(server->connInfo());
        ASSERT_EQ(deleting.run(QString::fromUtf8(c.deletion)), QString());
        deleting.runLater(300, QStringLiteral("commit"));
        const QString error = dm->Insert_XMRK(QString::fromUtf8(c.item), QStringLiteral("2"),
                                              QStringLiteral("2024-06-01"),
                                              QString::fromUtf8(c.project), QString());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.refusal))) << error.toStdString();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_FALSE(hasEngineWords(shown[0])) << shown[0].toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("StockStorage")), 0);
    EXPECT_EQ(count(QStringLiteral("StockList")), 0);

    // An item another storekeeper stored since the catalogue window checked it stays.
    ASSERT_EQ(another()->Insert_XMRK(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2024-06-01"),
                                     QStringLiteral("HT-C"), QString()),
              QString());
    const QString refused = dm->Delete_JCK(QStringLiteral("1"));
    EXPECT_TRUE(refused.contains(QStringLiteral("不能删除"))) << refused.toStdString();
    EXPECT_EQ(count(QStringLiteral("StockBase"), QStringLiteral("where SBXH=1")), 1);
    EXPECT_TRUE(Maintenance::CheckBalances(dm->ASQLite3DB).empty());
}

// A project delete takes the links of its transfers along (the other project keeps its half
// as a movement of its own); a link left behind would fail the delete at its commit.
TEST_F(ServerData, AProjectDeleteTakesItsTransferLinksAlong) {
    items(1);
    ASSERT_EQ(dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("2024-06-01"),
                              QStringLiteral("HT"), QString()),
              QString());
    ASSERT_EQ(dm->Insert_Transfer(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2024-06-02"),
                                  QStringLiteral("HT"), QStringLiteral("HT-C")),
              QString());
    EXPECT_EQ(dm->Delete_XM(QStringLiteral("HT-C")), QString());
    EXPECT_EQ(count(QStringLiteral("StockTransfer")), 0);
    EXPECT_EQ(count(QStringLiteral("StockExport")), 1);
    EXPECT_EQ(value(*dm, QStringLiteral("select SLKCL from StockList where SLHTBH='HT'")), QStringLiteral("3"));
    EXPECT_TRUE(Maintenance::CheckBalances(dm->ASQLite3DB).empty());
    // The server's own check of the links.
    EXPECT_EQ(value(*dm, QStringLiteral("select count(*) from pg_constraint where conname like "
                                        "'fk_stocktransfer%' and connamespace=current_schema()::regnamespace")),
              QStringLiteral("2"));
}

// Two storekeepers starting a count at the same moment count into one; a quantity typed while
// another posts the count is refused, never kept as a row of no count.
TEST_F(ServerData, ACountStartedTogetherIsJoinedAndOnePostedMeanwhileRefusesLateQuantities) {
    items(2);
    ASSERT_EQ(dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("2024-06-01"),
                              QStringLiteral("HT"), QString()),
              QString());
    {
        OtherSession starting(server->connInfo());
        ASSERT_EQ(starting.run(QStringLiteral("begin; insert into StockCount(PDHTBH,PDRQ) values('HT','2024-06-01');")),
                  QString());
        starting.runLater(300, QStringLiteral("commit"));
        EXPECT_EQ(dm->Save_StockTakeCount(QStringLiteral("HT"), QStringLiteral("1"), QStringLiteral("4"),
                                          QStringLiteral("2024-06-02")),
                  QString());
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("StockCount")), 1);
    EXPECT_EQ(value(*dm, QStringLiteral("select count(*) from StockCountRow r join StockCount c on c.PDXH=r.PDMPDXH")),
              QStringLiteral("1"));

    const auto take = dm->Read_StockTake(QStringLiteral("HT"));
    ASSERT_TRUE(take && !take->countNo.isEmpty());
    {
        OtherSession posting(server->connInfo());
        ASSERT_EQ(posting.run(QStringLiteral("begin; select 1 from StockCount where PDHTBH='HT' for update; "
                                             "delete from StockCountRow; delete from StockCount;")),
                  QString());
        posting.runLater(300, QStringLiteral("commit"));
        const QString late = dm->Save_StockTakeCount(QStringLiteral("HT"), QStringLiteral("2"), QStringLiteral("3"),
                                                     QStringLiteral("2024-06-02"), take->countNo);
        EXPECT_TRUE(late.contains(QStringLiteral("该盘点已由其他用户过账或放弃"))) << late.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("StockCountRow")), 0);
    EXPECT_EQ(count(QStringLiteral("StockCount")), 0);
}

// The connection breaks while the commit is under way. Either the server never committed
// (the session ends inside the commit) or it did and only the answer was lost (the session
// ended while the commit waited for a standby that never answers): a new connection asks for
// the write's receipt, and the storekeeper reads what really happened.
TEST_F(ServerData, ACommitWhoseAnswerIsLostIsReportedAsItIs) {
    items(1);
    exec(QStringLiteral("create function cut() returns trigger language plpgsql as $$ begin "
                        "perform pg_terminate_backend(pg_backend_pid()); return null; end $$;"
                        "create constraint trigger cut after insert on WriteReceipt deferrable initially "
                        "deferred for each row execute function cut();"));
    const QString lost = dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2024-06-01"),
                                         QStringLiteral("HT"), QString());
    EXPECT_TRUE(lost.contains(QStringLiteral("没有保存任何内容"))) << lost.toStdString();
    EXPECT_EQ(count(QStringLiteral("StockStorage")), 0);
    exec(QStringLiteral("drop trigger cut on WriteReceipt;"));

    // Committed, the answer lost: every commit of the storekeeper's session waits for a standby.
    struct StandbyWait {
        TServerSchema& on;
        explicit StandbyWait(TServerSchema& s) : on(s) {
            on.exec(QStringLiteral("alter system set synchronous_standby_names = 'nobody'"));
            on.exec(QStringLiteral("select pg_reload_conf()"));
        }
        ~StandbyWait() {
            on.exec(QStringLiteral("alter system reset synchronous_standby_names"));
            on.exec(QStringLiteral("select pg_reload_conf()"));
        }
    } standby(*server);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the reload reaches new sessions
    TDMProject waiting(TServerConnection{TestServer() + QStringLiteral(" options='-csearch_path=%1 "
                                                                       "-csynchronous_commit=on'")
                                                            .arg(server->name())},
                       dir.path() + QStringLiteral("/"));
    waiting.ShowErrorMessage = [this](const QString& t) { shown << t; };
    const int pid = PQbackendPID(waiting.ASQLite3DB.serverHandle());
    OtherSession administrator(server->connInfo());
    administrator.later = std::thread([&] {
        for (int i = 0; i < 200; ++i) {
            if (administrator.run(QStringLiteral("select count(*) from pg_stat_activity where pid=%1 and "
                                                 "wait_event='SyncRep'").arg(pid)) == QLatin1String("1")) {
                administrator.run(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ADD_FAILURE() << "the commit never waited for the standby";
    });
    shown.clear();
    const QString saved = waiting.Insert_XMRK(QStringLiteral("1"), QStringLiteral("6"),
                                              QStringLiteral("2024-06-02"), QStringLiteral("HT"), QString());
    administrator.later.join();
    EXPECT_EQ(saved, QString());
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(value(*dm, QStringLiteral("select SSRKSL from StockStorage")), QStringLiteral("6"));
    EXPECT_TRUE(logText().contains(QStringLiteral("重新连接后查得本次操作已保存")));
}

// A program stopped inside its transaction (here a session that locked every balance row and
// then did nothing) holds the others only until the server ends its transaction.
TEST_F(ServerData, AStoppedStorekeeperHoldsTheOthersOnlyForSeconds) {
    items(1);
    ASSERT_EQ(dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("2024-06-01"),
                              QStringLiteral("HT"), QString()),
              QString());
    TConnection frozen;
    frozen.openServer(server->connInfo()); // the program's own session bounds
    frozen.exec(QStringLiteral("begin"));
    frozen.exec(QStringLiteral("select * from StockList for update"));
    EXPECT_EQ(dm->Insert_XMCK(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2024-06-02"),
                              QStringLiteral("HT"), QString()),
              QString());
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    try {
        frozen.exec(QStringLiteral("commit"));
        ADD_FAILURE() << "the stopped session kept its transaction";
    } catch (const TDbError& e) {
        EXPECT_TRUE(e.connectionLost()) << e.text().toStdString();
    }
}

// Transfers both ways between the same two projects at once: the balance rows are locked in
// one order, so none deadlocks, and nothing reaches the storekeeper in the engine's words.
TEST_F(ServerData, TransfersBothWaysAtOnceAllGoThrough) {
    items(1);
    for (const char* project : {"HT", "HT-C"})
        ASSERT_EQ(dm->Insert_XMRK(QStringLiteral("1"), QStringLiteral("1000"), QStringLiteral("2024-06-01"),
                                  QString::fromUtf8(project), QString()),
                  QString());
    constexpr int kTransfers = 60;
    QStringList errors[2];
    std::vector<std::thread> threads;
    for (int side = 0; side < 2; ++side)
        threads.emplace_back([&, side] {
            TDMProject own(TServerConnection{server->connInfo()}, dir.path() + QStringLiteral("/"));
            own.ShowErrorMessage = [](const QString&) {};
            for (int i = 0; i < kTransfers; ++i) {
                const QString error = own.Insert_Transfer(
                    QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2024-06-02"),
                    side ? QStringLiteral("HT") : QStringLiteral("HT-C"),
                    side ? QStringLiteral("HT-C") : QStringLiteral("HT"));
                if (!error.isEmpty())
                    errors[side] << error;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(errors[0].isEmpty() && errors[1].isEmpty()) << (errors[0] + errors[1]).join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("StockTransfer")), 2 * kTransfers);
    EXPECT_TRUE(Maintenance::CheckBalances(dm->ASQLite3DB).empty());
}

// Eight storekeepers as eight programs doing every kind of write on the same projects and
// items, making and deleting projects and items of their own while the others write into
// them; two are killed outright part-way. Afterwards no row points at a project, item,
// movement or count that is gone, the balance check finds nothing, and no storekeeper read
// the engine's words.
TEST_F(ServerData, EightProgramsOfEveryKindOfWriteLeaveNoOrphanRow) {
    items(20);
    for (int item = 1; item <= 20; ++item)
        for (const char* project : {"HT", "HT-C"})
            ASSERT_EQ(dm->Insert_XMRK(QString::number(item), QStringLiteral("20"), QStringLiteral("2024-06-01"),
                                      QString::fromUtf8(project), QString()),
                      QString());
    // TALLYVANE_MIX_OPERATIONS runs it longer by hand (several minutes at 20000).
    constexpr int kWorkers = 8, kKilledAfter = 120;
    const int kOperations = std::max(400, qEnvironmentVariableIntValue("TALLYVANE_MIX_OPERATIONS"));
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(TALLYVANE_STOCK_WORKER),
                 {server->connInfo(), QString::number(w + 1), QString::number(kOperations), QStringLiteral("mix")});
        ASSERT_TRUE(p->waitForStarted());
        workers.push_back(std::move(p));
    }
    std::map<QString, int> outcomes;
    std::vector<QByteArray> pending(kWorkers);
    std::vector<int> done(kWorkers, 0);
    double rate = 0;
    const auto tally = [&](int w) {
        pending[size_t(w)] += workers[size_t(w)]->readAllStandardOutput();
        QByteArray& buffer = pending[size_t(w)];
        for (qsizetype nl; (nl = buffer.indexOf('\n')) >= 0; buffer.remove(0, nl + 1)) {
            const QString line = QString::fromUtf8(buffer.left(nl));
            const QString word = line.section(QLatin1Char(' '), 0, 0);
            if (word == QLatin1String("rate")) {
                rate += line.section(QLatin1Char(' '), 1).toDouble();
                continue;
            }
            ++outcomes[word];
            ++done[size_t(w)];
            EXPECT_FALSE(word == QLatin1String("fail")) << line.toStdString();
        }
    };
    // The last two are killed once they have done kKilledAfter operations.
    for (int w = kWorkers - 2; w < kWorkers; ++w) {
        QProcess& victim = *workers[size_t(w)];
        while (done[size_t(w)] < kKilledAfter && victim.state() == QProcess::Running) {
            victim.waitForReadyRead(1000);
            tally(w);
        }
        ::kill(pid_t(victim.processId()), SIGKILL);
        victim.waitForFinished(-1);
    }
    for (int w = 0; w + 2 < kWorkers; ++w) {
        QProcess& p = *workers[size_t(w)];
        ASSERT_TRUE(p.waitForFinished(std::max(50000, kOperations * 250)));
        tally(w);
        EXPECT_EQ(done[size_t(w)], kOperations);
        EXPECT_EQ(p.exitCode(), 0);
    }
    std::printf("[ mix      ] ok %d, stock %d, refused %d; %.0f writes/s over six programs\n",
                outcomes["ok"], outcomes["stock"], outcomes["refused"], rate);
    EXPECT_GT(outcomes["ok"], kWorkers * kOperations / 3);
    const std::pair<const char*, const char*> orphans[] = {
        {"storage-in without project", "select count(*) from StockStorage m left join ProjectInfo p on p.PIHTBH=m.SSHTBH where p.PIHTBH is null"},
        {"export-out without project", "select count(*) from StockExport m left join ProjectInfo p on p.PIHTBH=m.SEHTBH where p.PIHTBH is null"},
        {"balance without project", "select count(*) from StockList m left join ProjectInfo p on p.PIHTBH=m.SLHTBH where p.PIHTBH is null"},
        {"storage-in without item", "select count(*) from StockStorage m left join StockBase b on b.SBXH=m.SSJCKXH where b.SBXH is null"},
        {"export-out without item", "select count(*) from StockExport m left join StockBase b on b.SBXH=m.SEJCKXH where b.SBXH is null"},
        {"balance without item", "select count(*) from StockList m left join StockBase b on b.SBXH=m.SLJCKXH where b.SBXH is null"},
        {"link without a half", "select count(*) from StockTransfer t where not exists (select 1 from StockExport where SEXH=t.DBSEXH) or not exists (select 1 from StockStorage where SSXH=t.DBSSXH)"},
        {"count row without count", "select count(*) from StockCountRow r left join StockCount c on c.PDXH=r.PDMPDXH where c.PDXH is null"},
        {"negative stock", "select count(*) from StockList where SLKCL < 0"},
    };
    for (const auto& [what, sql] : orphans)
        EXPECT_EQ(value(*dm, QString::fromUtf8(sql)), QStringLiteral("0")) << what;
    for (const auto& d : Maintenance::CheckBalances(dm->ASQLite3DB))
        ADD_FAILURE() << Maintenance::DifferenceLine(d).toStdString();
}

} // namespace
