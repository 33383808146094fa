// Safety stock: what the main window reads for its overview with limits (the limits, the rows,
// the count for the status bar) against the overview alone in the same run; and the warning
// list over the 1,000,000-movement file.
#include "DbGenerator.h"
#include "UDM.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// One generated file per shape for the whole run: making it takes longer than the reads.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TDMProject> dm;
    Fixture(const GenOptions& options) {
        const QString path = dir.filePath(QStringLiteral("XMDB.db"));
        GenerateDatabase(path, options);
        dm = std::make_unique<TDMProject>(path, dir.path() + QStringLiteral("/"));
    }
    // The first `count` balance rows get a minimum above any stock: all of them warn.
    void limit(int count) {
        dm->ASQLite3DB.exec(QStringLiteral("delete from StockLimit"));
        dm->ASQLite3DB.exec(QStringLiteral("insert into StockLimit(YJHTBH,YJJCKXH,YJZD) select "
                                           "SLHTBH, SLJCKXH, '1000000' from StockList where "
                                           "SLHTBH=%1 order by SLXH limit %2")
                                .arg(QuotedStr(GeneratedProjectNo(0)))
                                .arg(count));
    }
};

Fixture& overviewFile() {
    static Fixture f(OneProject(100000, 100000));
    return f;
}
Fixture& millionFile() {
    static Fixture f(MillionMovements());
    return f;
}

// The anchor: today's overview of 100,000 rows.
void BM_Overview(benchmark::State& state) {
    Fixture& f = overviewFile();
    TQuery list(f.dm->ASQLite3DB);
    for (auto _ : state) {
        f.dm->Read_KCZL_Info(list, GeneratedProjectNo(0));
        benchmark::DoNotOptimize(list.RecordCount());
    }
}
BENCHMARK(BM_Overview)->Unit(benchmark::kMillisecond);

// The main window's read with limits on arg rows of the 100,000.
void BM_OverviewWithLimits(benchmark::State& state) {
    Fixture& f = overviewFile();
    f.limit(int(state.range(0)));
    TQuery list(f.dm->ASQLite3DB);
    for (auto _ : state) {
        int below = 0;
        auto limits = f.dm->Read_StockLimits(GeneratedProjectNo(0), &below);
        f.dm->Read_KCZL_Info(list, GeneratedProjectNo(0));
        benchmark::DoNotOptimize(limits);
        benchmark::DoNotOptimize(below);
    }
    f.limit(0);
}
BENCHMARK(BM_OverviewWithLimits)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The 库存预警 list over 1,000,000 movements with arg items below their minimum; "today" puts
// every export-out of the file within the 30 days of use.
void BM_WarningList(benchmark::State& state) {
    Fixture& f = millionFile();
    f.limit(int(state.range(0)));
    TQuery list(f.dm->ASQLite3DB);
    for (auto _ : state) {
        f.dm->Read_StockWarnings(list, GeneratedProjectNo(0), {}, QDate(2026, 4, 15));
        benchmark::DoNotOptimize(list.RecordCount());
    }
    state.SetLabel(std::to_string(list.RecordCount()) + " rows");
}
BENCHMARK(BM_WarningList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
