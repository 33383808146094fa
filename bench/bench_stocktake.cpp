// Posting a stock count whose 10,000 rows all differ from the books: half surplus (storage-ins),
// half shortage (export-outs), each with its balance upkeep, in one transaction. Each run
// counts again from the books as the previous post left them.
#include "DbGenerator.h"
#include "UDM.h"
#include "UPublic.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kRows = 10000;

struct Env {
    QTemporaryDir dir;
    std::unique_ptr<TDMProject> dm;
    QString project;

    Env() {
        const QString path = dir.filePath(QStringLiteral("XMDB.db"));
        GenerateDatabase(path, OneProject(kRows, kRows));
        dm = std::make_unique<TDMProject>(path, dir.path() + QStringLiteral("/"));
        project = GeneratedProjectNo(0);
    }
    // Every item of the project counted one more or one less than its stock (more where the
    // stock is below one); the parity turns each round so the stocks stay where they were.
    void count(int round) {
        dm->ASQLite3DB.exec(QStringLiteral("delete from StockCountRow; delete from StockCount;"));
        dm->ASQLite3DB.exec(QStringLiteral("insert into StockCount(PDHTBH,PDRQ) values(%1,'2026-06-30')")
                                .arg(QuotedStr(project)));
        dm->ASQLite3DB.exec(
            QStringLiteral("insert into StockCountRow(PDMPDXH,PDMJCKXH,PDMSPSL) select "
                           "(select PDXH from StockCount), SLJCKXH, case when ((SLJCKXH+%1)&1)=0 or "
                           "SLKCL<1 then SLKCL+1 else SLKCL-1 end from StockList where SLHTBH=%2")
                .arg(round)
                .arg(QuotedStr(project)));
    }
};

void BM_PostCountOfDifferingRows(benchmark::State& state) {
    static Env env;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env.count(round++);
        state.ResumeTiming();
        TDMProject::TStockTakeResult result;
        const QString error = env.dm->Post_StockTake(env.project, &result);
        if (!error.isEmpty() || result.surplus + result.shortage != kRows) {
            state.SkipWithError(error.isEmpty() ? "not every row differed" : error.toStdString().c_str());
            break;
        }
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_PostCountOfDifferingRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
