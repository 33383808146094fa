// The stock overview grid on a 100,000-row project: opening and first paint, sorting by a
// column, and exporting to .xls and .xlsx.
#include "WidgetBenchMain.h"
#include "DataGrid.h"
#include "GridExport.h"
#include "DbGenerator.h"
#include "SqlQuery.h"
#include "UMain.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const QString kOverview =
    QStringLiteral("select * from V_StockList where SLHTBH='HT-2026-001'  order by SLXH");

// One generated database, query and grid for every benchmark, as in the running program.
struct Env {
    QTemporaryDir dir;
    TConnection db;
    std::unique_ptr<TQuery> query;
    std::unique_ptr<DataGrid> grid;

    Env() {
        const QString path = dir.filePath(QStringLiteral("XMDB.db"));
        GenerateDatabase(path, OneProject(100000, 100000));
        db.open(path);
        query = std::make_unique<TQuery>(db);
        grid = std::make_unique<DataGrid>();
        grid->setObjectName(QStringLiteral("DBGridEh_StockList"));
        grid->setColumns(TFrmMain::StockListColumns());
        grid->setRowIndicator(true);
        grid->setQuery(query.get());
        grid->resize(1320, 640);
        grid->show();
        QApplication::processEvents();
    }
    void open(const QString& sql) {
        query->setSQL(sql);
        query->Open();
    }
};

std::unique_ptr<Env> g_env;

Env& env() {
    if (!g_env)
        g_env = std::make_unique<Env>();
    return *g_env;
}

// Peak resident memory of the process so far, in MB.
double PeakResidentMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void BM_OpenAndFirstPaint(benchmark::State& state) {
    Env& e = env();
    for (auto _ : state) {
        e.open(kOverview);
        QPixmap shot = e.grid->grab();
        benchmark::DoNotOptimize(shot);
    }
    state.counters["rows"] = e.grid->rowCount();
    state.counters["peak_MB"] = PeakResidentMB();
}
BENCHMARK(BM_OpenAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// Arg: the column sorted by (1 name, 2 model, 4 stock); ascending and descending alternate.
void BM_SortByColumn(benchmark::State& state) {
    Env& e = env();
    if (e.grid->rowCount() != 100000 || e.grid->sortColumn() != -1)
        e.open(kOverview);
    const int column = int(state.range(0));
    bool descending = false;
    for (auto _ : state) {
        e.grid->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QPixmap shot = e.grid->grab();
        benchmark::DoNotOptimize(shot);
        descending = !descending;
    }
    state.counters["rows"] = e.grid->rowCount();
    state.counters["peak_MB"] = PeakResidentMB();
}
BENCHMARK(BM_SortByColumn)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(6);

// Arg: rows exported; the largest list the file can take and a quarter of it.
void BM_Export(benchmark::State& state) {
    Env& e = env();
    e.open(kOverview + QStringLiteral(" limit %1").arg(state.range(0)));
    const QString target = e.dir.filePath(QStringLiteral("export.xls"));
    for (auto _ : state)
        e.grid->exportToXls(target);
    state.counters["rows"] = e.grid->rowCount();
    state.counters["file_MB"] = double(QFile(target).size()) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = PeakResidentMB();
    e.open(kOverview);
}
BENCHMARK(BM_Export)->Arg(16384)->Arg(65534)->Unit(benchmark::kMillisecond)->Iterations(5);

// Resident memory now and its peak since the last reset, in MB.
double StatusMB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
// Sets the peak back to what is resident now (Linux: "5" to clear_refs).
void ResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Arg: rows exported. extra_peak_MB is what the export needed beyond the loaded list: it must
// not grow with the rows (the workbook goes to disk row by row).
void BM_ExportXlsx(benchmark::State& state) {
    Env& e = env();
    e.open(kOverview + QStringLiteral(" limit %1").arg(state.range(0)));
    const QString target = e.dir.filePath(QStringLiteral("export.xlsx"));
    double extra = 0;
    for (auto _ : state) {
        ResetPeak();
        const double before = StatusMB("VmRSS:");
        ExportGridToXlsx(e.grid.get(), target, QStringLiteral("库存总览"),
                         {QStringLiteral("项目：HT-2026-001")});
        extra = std::max(extra, StatusMB("VmHWM:") - before);
    }
    state.counters["rows"] = e.grid->rowCount();
    state.counters["file_MB"] = double(QFile(target).size()) / (1024.0 * 1024.0);
    state.counters["extra_peak_MB"] = extra;
    state.counters["peak_MB"] = StatusMB("VmHWM:"); // since the last export began
    e.open(kOverview);
}
BENCHMARK(BM_ExportXlsx)->Arg(16384)->Arg(65534)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv, [] { g_env.reset(); });
}
