// The report reads on the large movement file (100,000 items with balance rows, 1,000,000
// movements in one project, all dated 2026-03-01) plus one item given 100,000 movements of its
// own over March, and the printed pages of a 10,000-row list.
#include "WidgetBenchMain.h"
#include "DbGenerator.h"
#include "GridPrinter.h"
#include "UDM.h"
#include "UPublic.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr qint64 kLedgerItem = 7;

// The generated million-movement file plus 100,000 storage-ins for one item, built once and shared
// by both report benchmarks through the function-local static in env().
struct Env {
    QTemporaryDir dir;
    std::unique_ptr<TDMProject> dm;
    QString project = GeneratedProjectNo(0);

    Env() {
        const QString path = dir.filePath(QStringLiteral("XMDB.db"));
        GenerateDatabase(path, MillionMovements());
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8(), &db);
        // One transaction around all 100,000 inserts, so they commit once rather than one commit
        // per row.
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        // Prepared once, then reset and rebound per row; quantity and remark are fixed in the
        // statement.
        sqlite3_prepare_v2(db, "insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) "
                               "values(?1,'1.5',?2,?3,'基准')", -1, &s, nullptr);
        // The local shadows the member of the same name, hence this->; its bytes stay alive for
        // the whole loop.
        const QByteArray project = this->project.toUtf8();
        for (int i = 0; i < 100000; ++i) {
            sqlite3_reset(s);
            sqlite3_bind_int64(s, 1, kLedgerItem);
            // Days cycle through 1 to 28 and are zero-padded: i=0 gives 2026-03-01, i=27 gives
            // 2026-03-28, i=28 wraps to 2026-03-01, so every date falls inside the March range the
            // ledger reads.
            const QByteArray day = QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, since day is destroyed at the end of
            // each pass.
            sqlite3_bind_text(s, 2, day.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, project.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Opened only after the commit and close, so the data module sees the added rows.
        dm = std::make_unique<TDMProject>(path, dir.path() + QStringLiteral("/"));
    }
};

Env& env() {
    static Env e;
    return e;
}

void BM_ItemLedger100k(benchmark::State& state) {
    Env& e = env();
    TQuery list(e.dm->ASQLite3DB);
    for (auto _ : state) {
        const auto totals = e.dm->Read_ItemLedger(list, e.project, QString::number(kLedgerItem),
                                                  QStringLiteral("2026-03-01"),
                                                  QStringLiteral("2026-03-31"));
        // An empty result marks the run as failed rather than timing a broken read.
        if (!totals)
            state.SkipWithError("ledger failed");
        benchmark::DoNotOptimize(list.RecordCount());
    }
    state.counters["rows"] = list.RecordCount();
}
BENCHMARK(BM_ItemLedger100k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PeriodSummary1M(benchmark::State& state) {
    Env& e = env();
    TQuery list(e.dm->ASQLite3DB);
    for (auto _ : state) {
        const auto totals = e.dm->Read_PeriodSummary(list, e.project, QStringLiteral("2026-03-01"),
                                                     QStringLiteral("2026-03-31"));
        if (!totals)
            state.SkipWithError("summary failed");
    }
    state.counters["rows"] = list.RecordCount();
}
BENCHMARK(BM_PeriodSummary1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every page of a 10,000-row, seven-column list painted into a PDF: an upper bound of what the
// preview does before it shows its first page.
void BM_Print10kRows(benchmark::State& state) {
    QTemporaryDir dir;
    TPrintTable table;
    table.subject = QStringLiteral("库存总览");
    table.titleLines = {QStringLiteral("项目：HT-2026-001 基准工地")};
    for (const char* title : {"序号", "物品名称", "规格型号", "单位", "库存量", "总入库量", "总出库量"})
        table.columns.push_back({QString::fromUtf8(title), 100});
    table.rowCount = 10000;
    // Column 1 gets a name, the others a number: row 2, column 3 gives 2*7+3 = 17.
    table.cell = [](int row, int column) {
        return column == 1 ? QStringLiteral("物品名称%1").arg(row) : QString::number(row * 7 + column);
    };
    table.footer = {QStringLiteral("共计："), QStringLiteral("10000")};
    int pages = 0;
    for (auto _ : state) {
        // A new printer each iteration, so every pass writes a fresh PDF to the same path.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("list.pdf")));
        PaintTable(printer, table);
        // Pages are counted after painting; the reported figure is the last iteration's.
        pages = CountPages(printer, table);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Print10kRows)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    // The teardown callback is empty: Env lives in a function-local static and ends with the
    // program.
    return RunWidgetBenchmarks(argc, argv, [] {});
}
