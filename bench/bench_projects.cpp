// Removing a project with a million movements, and reading a large project's stock count.
#include "DbGenerator.h"
#include "UDM.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The whole cascade in one transaction: 100,000 balance rows, 900,000 storage-ins and
// 100,000 export-outs. Each run deletes from a fresh copy of the generated file.
void BM_DeleteProjectMillionMovements(benchmark::State& state) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.db"));
    GenerateDatabase(source, MillionMovements());
    const QString path = dir.filePath(QStringLiteral("XMDB.db"));
    QString error;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(source, path);
        auto dm = std::make_unique<TDMProject>(path, dir.path() + QStringLiteral("/"));
        state.ResumeTiming();
        error = dm->Delete_XM(GeneratedProjectNo(0));
        benchmark::DoNotOptimize(error);
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
    }
    state.SetLabel(error.isEmpty() ? "deleted" : error.toStdString());
}
BENCHMARK(BM_DeleteProjectMillionMovements)->Iterations(3)->Unit(benchmark::kMillisecond);

// The count list of a 100,000-item project, every item in stock.
void BM_ReadStockCount(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("XMDB.db"));
    GenerateDatabase(path, OneProject(100000, 100000));
    TDMProject dm(path, dir.path() + QStringLiteral("/"));
    TQuery list(dm.ASQLite3DB);
    for (auto _ : state) {
        dm.Read_KCZLPD_Info(list, GeneratedProjectNo(0));
        benchmark::DoNotOptimize(list.RecordCount());
    }
    state.SetLabel(std::to_string(list.RecordCount()) + " rows");
}
BENCHMARK(BM_ReadStockCount)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
