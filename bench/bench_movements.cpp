// Storage-in and export-out on the large movement file (100,000 balance rows, 1,000,000
// movements in one project): one recorded movement against a bare insert plus balance update
// in one transaction, and opening the movement lists in their windows.
#include "WidgetBenchMain.h"
#include "DataGrid.h"
#include "DbGenerator.h"
#include "MovementTiming.h"
#include "UDM.h"
#include "UDM_OperationLog.h"
#include "UPrjExport.h"
#include "UPrjStorage.h"
#include "UPublic.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <random>
#include <sqlite3.h>

namespace {

double StatusMB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

struct Env {
    QTemporaryDir dir;
    std::unique_ptr<TDMProject> dm;
    int items = 0;

    Env() {
        const QString path = dir.filePath(QStringLiteral("XMDB.db"));
        const GenOptions options = MillionMovements();
        GenerateDatabase(path, options);
        items = options.items;
        dm = std::make_unique<TDMProject>(path, dir.path() + QStringLiteral("/"));
        DMProject = dm.get();
        CurrentProjectNo = GeneratedProjectNo(0);
        // A tenth storage-in behind every balance row: the project's storage-in list then
        // holds 1,000,000 rows (their balances are not needed for timing).
        dm->ASQLite3DB.exec(QStringLiteral(
            "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) select SSJCKXH,SSRKSL,"
            "SSRKRQ,SSHTBH,SSBZ from StockStorage where SSXH % 9 = 0"));
        // Every storage-in recorded by the program: its log line names who added it, so the
        // list's 操作员 column and the log window read as in use.
        dm->ASQLite3DB.exec(QStringLiteral(
            "insert into OperationLog(OLSJ,OLYH,OLDZ,OLHTBH,OLJL,OLQ,OLH) select '2024-01-01 "
            "08:00:00','wang','入库添加',SSHTBH,cast(SSXH as text),'','SSXH='||SSXH||'；SSJCKXH='||"
            "SSJCKXH||'；SSRKSL='||SSRKSL||'；SSRKRQ='||SSRKRQ||'；SSHTBH='||SSHTBH||'；SSBZ=' from "
            "StockStorage"));
    }
};

std::unique_ptr<Env> g_env;
Env& env() {
    if (!g_env)
        g_env = std::make_unique<Env>();
    return *g_env;
}

// How commits reach the disk: as delivered (rollback journal, every commit synced), with a
// write-ahead log synced only at checkpoints, or not synced at all (the code's own cost).
const char* const kJournal[][2] = {{"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL"},
                                   {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"},
                                   {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=OFF"}};

// Args: 1 storage-in / 0 export-out; the journal set-up above. Each iteration records one
// movement through the data module and one through the bare statements, alternating, so both
// see the same file state.
void BM_InsertVsBare(benchmark::State& state) {
    Env& e = env();
    const bool storageIn = state.range(0) == 1;
    for (const char* pragma : kJournal[state.range(1)])
        sqlite3_exec(e.dm->ASQLite3DB.handle(), pragma, nullptr, nullptr, nullptr);
    TimeMovementsAgainstBare(state, *e.dm, e.items, CurrentProjectNo, storageIn);
    state.counters["ratio"] = state.counters["median_ms"] / state.counters["bare_median_ms"];
    for (const char* pragma : kJournal[0])
        sqlite3_exec(e.dm->ASQLite3DB.handle(), pragma, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_InsertVsBare)
    ->ArgsProduct({{1, 0}, {0, 1, 2}})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// Opening a list window on the project: the list read, the grid reset and its first paint.
// Arg 0: export-out list (100,000 rows), 1: storage-in list (1,000,000 rows).
void BM_OpenList(benchmark::State& state) {
    Env& e = env();
    std::unique_ptr<TFrmMovementList> window;
    if (state.range(0) == 1)
        window = std::make_unique<TFrmPrjStorage>();
    else
        window = std::make_unique<TFrmPrjExport>();
    TQuery& list = window->List();
    // Memory of the loaded list: resident size before its first load against after it (later
    // loads reuse the same blocks).
    malloc_trim(0);
    const double beforeMB = StatusMB("VmRSS:");
    double firstMB = 0;
    for (auto _ : state) {
        window->show(); // shows and reads the whole list of the project
        QPixmap shot = window->grab();
        benchmark::DoNotOptimize(shot);
        state.PauseTiming();
        if (firstMB == 0)
            firstMB = StatusMB("VmRSS:");
        window->hide();
        state.ResumeTiming();
    }
    const double cells = double(list.RecordCount()) * list.FieldCount();
    state.counters["rows"] = list.RecordCount();
    state.counters["peak_MB"] = StatusMB("VmHWM:");
    state.counters["bytes_per_cell"] = cells > 0 ? (firstMB - beforeMB) * 1024 * 1024 / cells : 0;
}
BENCHMARK(BM_OpenList)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The list read alone, without the window: what the data module and the engine cost.
void BM_ReadList(benchmark::State& state) {
    Env& e = env();
    TQuery list(e.dm->ASQLite3DB);
    for (auto _ : state) {
        if (state.range(0) == 1)
            e.dm->Read_XMRK_Info(list, CurrentProjectNo);
        else
            e.dm->Read_XMCK_Info(list, CurrentProjectNo);
    }
}
BENCHMARK(BM_ReadList)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The anchor of the list read: the list's statement without the 操作员 column (as it was
// before the log named who added each row), read the same way.
void BM_ReadListBare(benchmark::State& state) {
    Env& e = env();
    TQuery list(e.dm->ASQLite3DB);
    const bool in = state.range(0) == 1;
    list.setSQL(QStringLiteral("select * from %1 where %2=%3 order by %4 desc")
                    .arg(in ? QStringLiteral("V_StockStorage") : QStringLiteral("V_StockExport"),
                         in ? QStringLiteral("SSHTBH") : QStringLiteral("SEHTBH"),
                         QuotedStr(CurrentProjectNo),
                         in ? QStringLiteral("SSXH") : QStringLiteral("SEXH")));
    for (auto _ : state)
        list.Open();
}
BENCHMARK(BM_ReadListBare)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The log window's read of its (1,000,000-line) log: Arg 0 the whole log, 1 one user's
// storage-ins of March (a filter that keeps every line: the cost of the conditions).
void BM_ReadLog(benchmark::State& state) {
    Env& e = env();
    TQuery list(e.dm->ASQLite3DB);
    TOperationLogFilter filter;
    if (state.range(0) == 1) {
        filter.user = QStringLiteral("wang");
        filter.action = QStringLiteral("入库");
        filter.from = QDate(2024, 1, 1);
    }
    for (auto _ : state)
        Read_OperationLog(*e.dm, list, filter);
    state.counters["rows"] = list.RecordCount();
}
BENCHMARK(BM_ReadLog)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Its anchor: a bare select of the same lines.
void BM_ReadLogBare(benchmark::State& state) {
    Env& e = env();
    TQuery list(e.dm->ASQLite3DB);
    list.setSQL(QStringLiteral("select OLXH, OLSJ, OLYH, OLDZ, OLHTBH, OLJL, OLQ, OLH from "
                               "OperationLog order by OLXH desc"));
    for (auto _ : state)
        list.Open();
    state.counters["rows"] = list.RecordCount();
}
BENCHMARK(BM_ReadLogBare)->Iterations(3)->Unit(benchmark::kMillisecond);
// The anchor of a list's first paint: a bare read of the first rows the window shows, as a
// table browser reading its first chunk does.
void BM_FirstRows(benchmark::State& state) {
    Env& e = env();
    TQuery list(e.dm->ASQLite3DB);
    list.setSQL((state.range(0) == 1 ? QStringLiteral("select * from V_StockStorage where SSHTBH=%1 "
                                                      "order by SSXH desc limit 100")
                                     : QStringLiteral("select * from V_StockExport where SEHTBH=%1 "
                                                      "order by SEXH desc limit 100"))
                    .arg(QuotedStr(CurrentProjectNo)));
    for (auto _ : state)
        list.Open();
}
BENCHMARK(BM_FirstRows)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

// An export-out into an item's long history, dated before all of it (the stock is checked at
// every later day): Arg = the item's storage-ins in the project. Each iteration stores the
// export-out and deletes it again; the median of the store is reported.
void BM_ExportOutIntoLongHistory(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("XMDB.db"));
    GenerateDatabase(path, OneProject(10, 1));
    TDMProject dm(path, dir.path() + QStringLiteral("/"));
    const QString project = GeneratedProjectNo(0);
    const qint64 n = state.range(0);
    dm.ASQLite3DB.execScript(QStringLiteral(
        "delete from StockStorage; delete from StockExport; delete from StockList; "
        "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH) with recursive k(i) as (select 1 "
        "union all select i+1 from k where i<%1) select 1, '1.5', date('2020-01-01', '+' || ((i - 1) % 2000) "
        "|| ' days'), %2 from k; insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) "
        "values(1, %1 * 1.5, %1 * 1.5, 0, %2)")
                           .arg(n)
                           .arg(QuotedStr(project)));
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString error = dm.Insert_XMCK(QStringLiteral("1"), QStringLiteral("1"),
                                             QStringLiteral("2020-01-01"), project, QString());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        const qint64 last =
            dm.ASQLite3DB.scalarInt(QStringLiteral("select max(SEXH) from StockExport")).value_or(0);
        dm.Delete_XMCK(QString::number(last));
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
    }
}
BENCHMARK(BM_ExportOutIntoLongHistory)->Arg(1000)->Arg(100000)->Iterations(30)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv, [] { g_env.reset(); });
}
