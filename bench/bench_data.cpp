// Data-module benchmarks on generated catalogues.
#include "DbGenerator.h"
#include "UDM.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// GetID on a 100,000-item catalogue: arg 0 = no gap, 1 = one gap in the middle.
void BM_GetID(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("XMDB.db"));
    GenOptions o = OneProject(100000, 10);
    o.gapAt = state.range(0) ? 50000 : -1;
    GenerateDatabase(path, o);
    TDMProject dm(path, dir.path() + QStringLiteral("/"));
    QString id;
    for (auto _ : state) {
        id = dm.GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"), QString());
        benchmark::DoNotOptimize(id);
    }
    state.SetLabel(("result " + id).toStdString());
}
BENCHMARK(BM_GetID)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace



namespace {

// Loading a 100,000-row overview into memory (the statement the main window runs).
void BM_OpenOverview(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("XMDB.db"));
    GenerateDatabase(path, OneProject(100000, 100000));
    TDMProject dm(path, dir.path() + QStringLiteral("/"));
    TQuery list(dm.ASQLite3DB);
    for (auto _ : state) {
        dm.Read_KCZL_Info(list, GeneratedProjectNo(0));
        benchmark::DoNotOptimize(list.RecordCount());
    }
    state.SetLabel(std::to_string(list.RecordCount()) + " rows");
}
BENCHMARK(BM_OpenOverview)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
