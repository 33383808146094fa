// Documents and costing on a file of 1,000 items with a balance row each (the generator's
// default project): a 100-line 入库单 and 领料单 through Save_Document beside the floor of 100
// bare movement inserts with their balance updates in one transaction; and a price set on the
// first receipt of an item with 10,000 later issues, beside reading those movements alone.
#include "DbGenerator.h"
#include "UDM.h"
#include "UDM_Costs.h"
#include "UPublic.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kLines = 100;
constexpr int kIssues = 10000;

struct Env {
    QTemporaryDir dir;
    std::unique_ptr<TDMProject> dm;
    QString project;

    Env() {
        const QString path = dir.filePath(QStringLiteral("XMDB.db"));
        GenerateDatabase(path, GenOptions{});
        dm = std::make_unique<TDMProject>(path, dir.path() + QStringLiteral("/"));
        project = GeneratedProjectNo(0);
    }
    TDocument document(TDocumentKind kind, int day) {
        TDocument d;
        d.kind = kind;
        d.projectNo = project;
        d.date = QStringLiteral("2026-07-%1").arg(1 + day % 28, 2, 10, QLatin1Char('0'));
        d.supplier = QStringLiteral("华新建材");
        for (int line = 0; line < kLines; ++line)
            d.lines.push_back({QString::number(1 + line), QStringLiteral("1.5"),
                               kind == TDocumentKind::Receipt ? QStringLiteral("12.35") : QString(),
                               {}, 0, 0});
        return d;
    }
};

Env& env() {
    static Env e;
    return e;
}

// Arg 1: a 入库单, 0: a 领料单 of the same lines (the receipts before it keep stock there).
void BM_Save100LineDocument(benchmark::State& state) {
    Env& e = env();
    const bool receipt = state.range(0) == 1;
    int day = 0;
    for (auto _ : state) {
        if (!receipt) {
            state.PauseTiming();
            TDocument in = e.document(TDocumentKind::Receipt, day);
            e.dm->Save_Document(in);
            state.ResumeTiming();
        }
        TDocument d = e.document(receipt ? TDocumentKind::Receipt : TDocumentKind::Issue, day++);
        if (!e.dm->Save_Document(d)) {
            state.SkipWithError("the document was refused");
            break;
        }
    }
    state.counters["lines"] = kLines;
}
BENCHMARK(BM_Save100LineDocument)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The floor: the same 100 storage-ins and balance updates as bare statements, one transaction.
void BM_Bare100Movements(benchmark::State& state) {
    Env& e = env();
    TConnection& db = e.dm->ASQLite3DB;
    TStatement insert(db, QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,"
                                         "SSBZ)values(?1,'1.5','2026-07-01',?2,'')"));
    TStatement update(db, QStringLiteral("update StockList set SLKCL=SLKCL+1.5,SLZRKL=SLZRKL+1.5 "
                                         "where SLJCKXH=?1 and SLHTBH=?2"));
    for (auto _ : state) {
        db.exec(QStringLiteral("begin"));
        for (int line = 0; line < kLines; ++line) {
            for (TStatement* s : {&insert, &update}) {
                s->reset();
                s->bind(1, qint64(1 + line));
                s->bind(2, e.project);
                s->step();
            }
        }
        db.exec(QStringLiteral("commit"));
    }
}
BENCHMARK(BM_Bare100Movements)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// An item of its own with one unpriced receipt and 10,000 issues after it, costed once.
struct Issues {
    QString item = QStringLiteral("999");
    qint64 receipt = 0;
    Issues() {
        Env& e = env();
        TConnection& db = e.dm->ASQLite3DB;
        db.exec(QStringLiteral("begin"));
        db.exec(QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,SSHTBH,SSBZ) "
                               "values(999,'20000','2026-01-01',%1,'')").arg(QuotedStr(e.project)));
        receipt = db.lastInsertId();
        TStatement issue(db, QStringLiteral("insert into StockExport(SEJCKXH,SECKSL,SECKRQ,SEHTBH,"
                                            "SEBZ)values(999,'1.5',?1,?2,'')"));
        for (int i = 0; i < kIssues; ++i) {
            issue.reset();
            issue.bind(1, QStringLiteral("2026-%1-%2")
                              .arg(2 + i / 1000, 2, 10, QLatin1Char('0'))
                              .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            issue.bind(2, e.project);
            issue.step();
        }
        Costs::Recost(*e.dm, e.project, item, QString());
        db.exec(QStringLiteral("commit"));
    }
};

Issues& issues() {
    static Issues i;
    return i;
}

// Each run changes the price, so every one of the 10,000 issues gets a new cost.
void BM_RecostAfterPriceChange(benchmark::State& state) {
    Env& e = env();
    const qint64 receipt = issues().receipt;
    int round = 0;
    for (auto _ : state) {
        const QString price = (round++ % 2) ? QStringLiteral("3.17") : QStringLiteral("2.93");
        if (!e.dm->Set_ReceiptPrice(receipt, price)) {
            state.SkipWithError("the price was refused");
            break;
        }
    }
    state.counters["issues"] = kIssues;
}
BENCHMARK(BM_RecostAfterPriceChange)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The floor: reading the item's movements as costing reads them, nothing written.
void BM_ReadMovesOfRecostedItem(benchmark::State& state) {
    Env& e = env();
    const QString item = issues().item;
    for (auto _ : state)
        benchmark::DoNotOptimize(Costs::ReadMoves(*e.dm, e.project, item).size());
}
BENCHMARK(BM_ReadMovesOfRecostedItem)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
