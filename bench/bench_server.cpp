// The network edition against the file, the same work on both engines: one storage-in or
// export-out with its balance row (bench_movements), the 100,000-row overview read and shown
// (bench_data, bench_grid), the pinyin search of 100,000 names (bench_pinyin), the balance check
// of 1,000,000 movements (bench_maintenance), and
// --copy-to-server of a generated 100,000-item file.
//
// The server: TALLYVANE_BENCH_PG (a libpq connection string), else a cluster of our own made
// with scripts/pg-test-cluster --durable in /tmp and stopped at the end. Its fsync and
// synchronous_commit are printed in the context: figures mean little without them. Every
// data set lives in a schema of its own, dropped at the end.
#include "WidgetBenchMain.h"
#include "DataGrid.h"
#include "DbGenerator.h"
#include "MovementTiming.h"
#include "SqlQuery.h"
#include "UDM.h"
#include "UDM_Maintenance.h"
#include "SqlDialect.h"
#include "UMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <random>

namespace {

enum Engine { File = 0, Server = 1 };

[[noreturn]] void Fail(const QString& what) {
    std::fprintf(stderr, "bench_server: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
    std::exit(1); // the cluster (a static) is stopped on the way out
}

// The bench's own cluster, when no server is named.
class OwnCluster {
public:
    QString start() {
        m_dir = QDir::tempPath() +
                QStringLiteral("/tallyvane-bench-pg-%1").arg(QCoreApplication::applicationPid());
        m_started = true; // a start that fails half-way is still stopped and removed
        if (!run({QStringLiteral("start"), m_dir, QStringLiteral("--durable")}))
            Fail(QStringLiteral("pg-test-cluster start %1 --durable failed").arg(m_dir));
        return QStringLiteral("host=%1 user=tallyvane dbname=tallyvane_test").arg(m_dir);
    }
    ~OwnCluster() {
        if (m_started && !run({QStringLiteral("stop"), m_dir}))
            std::fprintf(stderr, "bench_server: pg-test-cluster stop %s failed\n",
                         m_dir.toLocal8Bit().constData());
    }

private:
    static bool run(const QStringList& args) {
        // Its own messages go to stderr; stdout stays the benchmark's report.
        const QString command = QStringLiteral("bash '%1' %2 >&2")
                                    .arg(QStringLiteral(TALLYVANE_PG_CLUSTER), args.join(QLatin1Char(' ')));
        return std::system(command.toLocal8Bit().constData()) == 0;
    }
    QString m_dir;
    bool m_started = false;
};

OwnCluster g_cluster;

// The server and the schemas made on it.
class ServerSite {
public:
    ServerSite() {
        m_connInfo = qEnvironmentVariable("TALLYVANE_BENCH_PG");
        if (m_connInfo.isEmpty())
            m_connInfo = g_cluster.start();
        try {
            m_admin.openServer(m_connInfo);
            // Dropping the schemas at the end never waits for ever on a session a failure left
            // inside a transaction.
            m_admin.exec(QStringLiteral("set lock_timeout = '10s'"));
            for (const char* setting : {"fsync", "synchronous_commit", "full_page_writes",
                                        "shared_buffers", "server_version"}) {
                TStatement s(m_admin, QStringLiteral("show ") + QLatin1String(setting));
                s.step();
                benchmark::AddCustomContext(std::string("server_") + setting, s.text(0));
                std::fprintf(stderr, "bench_server: server %s = %s\n", setting, s.text(0).c_str());
            }
        } catch (const std::exception& e) {
            Fail(QStringLiteral("server unreachable: ") + QString::fromUtf8(e.what()));
        }
    }
    ~ServerSite() {
        for (const QString& schema : m_schemas)
            try {
                m_admin.exec(QStringLiteral("drop schema if exists %1 cascade").arg(schema));
            } catch (...) {
            }
    }
    // A new empty schema; the connection string naming it.
    QString freshSchema(const QString& name) {
        try {
            m_admin.exec(QStringLiteral("drop schema if exists %1 cascade").arg(name));
            m_admin.exec(QStringLiteral("create schema %1").arg(name));
        } catch (const std::exception& e) {
            Fail(QStringLiteral("schema %1: %2").arg(name, QString::fromUtf8(e.what())));
        }
        m_schemas << name;
        return m_connInfo + QStringLiteral(" options='-csearch_path=%1'").arg(name);
    }

private:
    QString m_connInfo;
    TConnection m_admin;
    QStringList m_schemas;
};

ServerSite& site() {
    static ServerSite s;
    return s;
}

// The balance check on the server right after a copy: the server must hold balances that
// agree with their movements, else the figures are of a broken copy.
void RequireNoDifference(const QString& connInfo, const char* what) {
    std::vector<Maintenance::TBalanceDifference> differences;
    try {
        TConnection server;
        server.openServer(connInfo);
        differences = Maintenance::CheckBalances(server);
    } catch (const std::exception& e) {
        Fail(QStringLiteral("%1: the balance check on the server failed: %2")
                 .arg(QLatin1String(what), QString::fromUtf8(e.what())));
    }
    if (!differences.empty())
        Fail(QStringLiteral("%1: the balance check on the server found %2 differences after "
                            "--copy-to-server")
                 .arg(QLatin1String(what))
                 .arg(differences.size()));
}

// A generated file and, on demand, its copy on the server, each opened by the data module.
struct DataSet {
    QTemporaryDir dir;
    QString file;
    QString connInfo;
    std::unique_ptr<TDMProject> dm[2];
    int items = 0;

    DataSet(const char* name, const GenOptions& options) {
        file = dir.filePath(QStringLiteral("XMDB.db"));
        try {
            GenerateDatabase(file, options);
        } catch (const std::exception& e) {
            Fail(QStringLiteral("generating %1: %2").arg(QLatin1String(name), QString::fromUtf8(e.what())));
        }
        items = options.items;
        connInfo = site().freshSchema(QLatin1String(name));
        QElapsedTimer clock;
        clock.start();
        try {
            const qint64 rows = Maintenance::CopyFileToServer(file, connInfo);
            std::fprintf(stderr, "bench_server: %s copied to the server, %lld rows in %.1f s\n",
                         name, static_cast<long long>(rows), double(clock.elapsed()) / 1000.0);
        } catch (const std::exception& e) {
            Fail(QStringLiteral("copy of %1 failed: %2")
                     .arg(QLatin1String(name), QString::fromUtf8(e.what())));
        }
        RequireNoDifference(connInfo, name);
    }
    TDMProject& on(int engine) {
        if (!dm[engine]) {
            const auto loud = [](const QString& text) { Fail(QStringLiteral("data module: ") + text); };
            const QString appPath = dir.path() + QStringLiteral("/");
            if (engine == Server)
                dm[engine] = std::make_unique<TDMProject>(TServerConnection{connInfo}, appPath, loud);
            else
                dm[engine] = std::make_unique<TDMProject>(file, appPath, loud);
            if (!dm[engine]->OpenError().isEmpty())
                Fail(dm[engine]->OpenError());
        }
        return *dm[engine];
    }
};

// 100,000 items with a balance row each in one project (the overview of bench_data and
// bench_grid), and the file of 1,000,000 movements (bench_movements, bench_maintenance).
std::map<std::string, std::unique_ptr<DataSet>> g_sets;

DataSet& dataSet(const char* name) {
    auto& set = g_sets[name];
    if (!set)
        set = std::make_unique<DataSet>(name, std::string(name) == "overview"
                                                  ? OneProject(100000, 100000)
                                                  : MillionMovements());
    return *set;
}

const char* EngineName(int engine) { return engine == Server ? "server" : "file"; }

// Args: 1 storage-in / 0 export-out; engine. One movement through the data module and one
// through the bare statements, alternating; the target is the data module's median.
void BM_InsertMovement(benchmark::State& state) {
    const bool storageIn = state.range(0) == 1;
    const int engine = int(state.range(1));
    DataSet& set = dataSet("million");
    TDMProject& dm = set.on(engine);
    TimeMovementsAgainstBare(state, dm, set.items, GeneratedProjectNo(0), storageIn);
    state.SetLabel(std::string(EngineName(engine)) + (storageIn ? " storage-in" : " export-out"));
}
BENCHMARK(BM_InsertMovement)
    ->ArgsProduct({{1, 0}, {File, Server}})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// The period summary over the file of 1,000,000 movements (bench_reports' BM_PeriodSummary1M):
// every item of the project moved, so the summary lists all of them. Arg: engine.
void BM_PeriodSummary(benchmark::State& state) {
    const int engine = int(state.range(0));
    TDMProject& dm = dataSet("million").on(engine);
    TQuery list(dm.ASQLite3DB);
    for (auto _ : state) {
        const auto totals = dm.Read_PeriodSummary(list, GeneratedProjectNo(0),
                                                  QStringLiteral("2026-03-01"),
                                                  QStringLiteral("2026-03-31"));
        if (!totals)
            state.SkipWithError("summary failed");
    }
    state.counters["rows"] = list.RecordCount();
    state.SetLabel(EngineName(engine));
}
BENCHMARK(BM_PeriodSummary)->Arg(File)->Arg(Server)->Iterations(3)->Unit(benchmark::kMillisecond);

// The overview of 100,000 rows read into memory (bench_data's BM_OpenOverview). Arg: engine.
void BM_ReadOverview(benchmark::State& state) {
    const int engine = int(state.range(0));
    TDMProject& dm = dataSet("overview").on(engine);
    TQuery list(dm.ASQLite3DB);
    for (auto _ : state) {
        dm.Read_KCZL_Info(list, GeneratedProjectNo(0));
        benchmark::DoNotOptimize(list.RecordCount());
    }
    state.counters["rows"] = list.RecordCount();
    state.SetLabel(EngineName(engine));
}
BENCHMARK(BM_ReadOverview)->Arg(File)->Arg(Server)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same list opened in the main window's grid and painted (bench_grid's
// BM_OpenAndFirstPaint). Arg: engine.
void BM_OpenOverviewGrid(benchmark::State& state) {
    const int engine = int(state.range(0));
    TDMProject& dm = dataSet("overview").on(engine);
    TQuery list(dm.ASQLite3DB);
    DataGrid grid;
    grid.setObjectName(QStringLiteral("DBGridEh_StockList"));
    grid.setColumns(TFrmMain::StockListColumns());
    grid.setRowIndicator(true);
    grid.setQuery(&list);
    grid.resize(1320, 640);
    grid.show();
    QApplication::processEvents();
    for (auto _ : state) {
        dm.Read_KCZL_Info(list, GeneratedProjectNo(0));
        QPixmap shot = grid.grab();
        benchmark::DoNotOptimize(shot);
    }
    state.counters["rows"] = grid.rowCount();
    state.SetLabel(EngineName(engine));
    grid.setQuery(nullptr);
}
BENCHMARK(BM_OpenOverviewGrid)->Arg(File)->Arg(Server)->Iterations(5)->Unit(benchmark::kMillisecond);

// The catalogue window's pinyin search over 100,000 items (bench_pinyin's BM_SearchInitials): on
// the file the engine calls our matcher, on the server the names are read and matched here.
// Arg: engine.
void BM_SearchPinyin(benchmark::State& state) {
    const int engine = int(state.range(0));
    TDMProject& dm = dataSet("overview").on(engine);
    TQuery list(dm.ASQLite3DB);
    const auto search = [&] {
        dm.Read_JCK_Info(list, {QStringLiteral("SBMC"), QStringLiteral("sn")});
    };
    search(); // the names' pinyin made once, as after the first search of a run
    for (auto _ : state) {
        search();
        benchmark::DoNotOptimize(list.RecordCount());
    }
    state.counters["rows"] = list.RecordCount();
    state.SetLabel(EngineName(engine));
}
BENCHMARK(BM_SearchPinyin)->Arg(File)->Arg(Server)->Iterations(10)->Unit(benchmark::kMillisecond);

// The balance check of 1,000,000 movements as the maintenance window runs it (bench_maintenance's
// BM_Check): arg 0 the consistent data, 1 every balance row drifted; engine.
void BM_Check(benchmark::State& state) {
    const bool drifted = state.range(0) == 1;
    const int engine = int(state.range(1));
    TDMProject& dm = dataSet("million").on(engine);
    if (drifted)
        dm.ASQLite3DB.exec(QStringLiteral("update StockList set SLKCL=SLKCL+1"));
    std::optional<int> differences;
    TQuery list(dm.ASQLite3DB);
    for (auto _ : state) {
        differences = dm.Check_KCHD(list);
        benchmark::DoNotOptimize(differences);
    }
    if (drifted)
        dm.ASQLite3DB.exec(QStringLiteral("update StockList set SLKCL=SLKCL-1"));
    if (!differences || *differences != (drifted ? list.RecordCount() : 0))
        state.SkipWithError("unexpected differences");
    state.SetLabel(std::string(EngineName(engine)) + ", " +
                   std::to_string(differences.value_or(-1)) + " differences");
}
BENCHMARK(BM_Check)
    ->ArgsProduct({{0, 1}, {File, Server}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The rebuild of all 100,000 balance rows of the movement file, each drifted by one (the
// maintenance window's 重算库存). Arg: engine.
void BM_Rebuild(benchmark::State& state) {
    const int engine = int(state.range(0));
    TDMProject& dm = dataSet("million").on(engine);
    int changed = 0;
    TQuery list(dm.ASQLite3DB);
    for (auto _ : state) {
        state.PauseTiming();
        dm.ASQLite3DB.exec(QStringLiteral("update StockList set SLKCL=SLKCL+1"));
        state.ResumeTiming();
        if (!dm.Rebuild_KCHD(&changed, &list).isEmpty())
            state.SkipWithError("rebuild failed");
    }
    if (dm.Check_KCHD(list) != 0)
        state.SkipWithError("differences left after the rebuild");
    state.SetLabel(std::string(EngineName(engine)) + ", " + std::to_string(changed) + " rows rebuilt");
}
BENCHMARK(BM_Rebuild)->Arg(File)->Arg(Server)->Iterations(3)->Unit(benchmark::kMillisecond);

// The anchor: the same rows as the server's COPY text, read back from a finished copy and
// loaded with bare COPY statements into a fresh schema (the program's tables and indexes, in
// one transaction); no file read, no check, no analyse. Returns milliseconds.
double BareCopyMs(const QString& copiedConnInfo, const QString& freshConnInfo) {
    TConnection from;
    from.openServer(copiedConnInfo);
    QStringList tables;
    {
        TStatement s(from, QStringLiteral("select tablename from pg_tables where schemaname = "
                                          "current_schema() order by tablename"));
        while (s.step())
            tables << s.qtext(0);
    }
    std::vector<std::string> texts;
    for (const QString& table : tables) {
        std::string text;
        PGresult* r = PQexec(from.serverHandle(), ("copy " + table.toStdString() + " to stdout").c_str());
        if (PQresultStatus(r) != PGRES_COPY_OUT)
            Fail(QStringLiteral("copy %1 to stdout failed").arg(table));
        PQclear(r);
        char* line = nullptr;
        int size = 0;
        while ((size = PQgetCopyData(from.serverHandle(), &line, 0)) > 0) {
            text.append(line, size_t(size));
            PQfreemem(line);
        }
        while ((r = PQgetResult(from.serverHandle())))
            PQclear(r);
        texts.push_back(std::move(text));
    }
    TConnection to;
    to.openServer(freshConnInfo);
    QElapsedTimer clock;
    clock.start();
    to.exec(QStringLiteral("begin"));
    to.execScript(Dialect::ServerSchemaScript(TDbSession::SchemaAdditions()));
    for (int t = 0; t < tables.size(); ++t) {
        to.exec(QStringLiteral("delete from ") + tables[t]);
        PGresult* r = PQexec(to.serverHandle(), ("copy " + tables[t].toStdString() + " from stdin").c_str());
        if (PQresultStatus(r) != PGRES_COPY_IN)
            Fail(QStringLiteral("copy %1 from stdin failed").arg(tables[t]));
        PQclear(r);
        const std::string& text = texts[size_t(t)];
        for (size_t at = 0; at < text.size(); at += 256 * 1024) {
            const int n = int(std::min<size_t>(256 * 1024, text.size() - at));
            if (PQputCopyData(to.serverHandle(), text.data() + at, n) != 1)
                Fail(QStringLiteral("bare copy of %1 failed").arg(tables[t]));
        }
        PQputCopyEnd(to.serverHandle(), nullptr);
        bool ok = true;
        while ((r = PQgetResult(to.serverHandle()))) {
            ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        if (!ok)
            Fail(QStringLiteral("bare copy of %1 failed: %2")
                     .arg(tables[t], QString::fromUtf8(PQerrorMessage(to.serverHandle()))));
    }
    to.exec(QStringLiteral("commit"));
    return double(clock.nsecsElapsed()) / 1e6;
}

// --copy-to-server of the generated 100,000-item file (gen_db F 100000: three projects of
// 100,000 balance rows, about 800,000 rows in all) into an empty schema; the server's balance check
// afterwards must find nothing. Beside it the bare COPY of the same rows (BareCopyMs).
void BM_CopyToServer(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("XMDB.db"));
    GenOptions options;
    options.items = 100000;
    options.projects = 3;
    options.balanceRowsPerProject = 100000;
    GenerateDatabase(file, options);
    qint64 rows = 0;
    int round = 0;
    double bareMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString connInfo = site().freshSchema(QStringLiteral("copy%1").arg(++round));
        state.ResumeTiming();
        try {
            rows = Maintenance::CopyFileToServer(file, connInfo);
        } catch (const std::exception& e) {
            Fail(QStringLiteral("--copy-to-server failed: ") + QString::fromUtf8(e.what()));
        }
        state.PauseTiming();
        RequireNoDifference(connInfo, "the 100,000-item file");
        try {
            bareMs = BareCopyMs(connInfo, site().freshSchema(QStringLiteral("bare%1").arg(round)));
        } catch (const std::exception& e) {
            Fail(QStringLiteral("bare copy failed: ") + QString::fromUtf8(e.what()));
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["bare_copy_ms"] = bareMs;
    state.SetLabel("balance check on the server: no difference; anchor bare_copy_ms");
}
BENCHMARK(BM_CopyToServer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Any failure ends the run with its reason, and the own cluster is stopped (Fail exits
    // through the static destructors; an escaping exception would not).
    try {
        site(); // the server's settings head the report
        return RunWidgetBenchmarks(argc, argv, [] { g_sets.clear(); });
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
    }
}
