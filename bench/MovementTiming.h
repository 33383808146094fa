#pragma once
// One movement through the data module against the same change written bare, alternating so
// both see the same data: the benchmarks of a recorded movement on a file and on a server.
#include "SqlQuery.h"
#include "UDM.h"

#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>
#include <vector>

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The same change as Insert_XMRK / Insert_XMCK written directly with prepared statements on
// the data module's own connection: the floor a recorded movement is measured against (on a
// server four round trips: begin, insert, update, commit).
struct BareInsert {
    TConnection& db;
    TStatement insert, update;
    BareInsert(TConnection& db, bool storageIn)
        : db(db),
          insert(db, storageIn ? QStringLiteral("insert into StockStorage(SSJCKXH,SSRKSL,SSRKRQ,"
                                                "SSHTBH,SSBZ)values(?1,?2,?3,?4,?5)")
                               : QStringLiteral("insert into StockExport(SEJCKXH,SECKSL,SECKRQ,"
                                                "SEHTBH,SEBZ)values(?1,?2,?3,?4,?5)")),
          update(db, storageIn ? QStringLiteral("update StockList set SLKCL=SLKCL+?2,"
                                                "SLZRKL=SLZRKL+?2 where SLJCKXH=?1 and SLHTBH=?3")
                               : QStringLiteral("update StockList set SLKCL=SLKCL-?2,"
                                                "SLZCKL=SLZCKL+?2 where SLJCKXH=?1 and SLHTBH=?3")) {}
    void run(int item, const QString& project) {
        db.exec(QStringLiteral("begin"));
        insert.reset();
        insert.bind(1, qint64(item));
        insert.bind(2, QStringLiteral("1.5"));
        insert.bind(3, QStringLiteral("2026-12-12"));
        insert.bind(4, project);
        insert.bind(5, QStringLiteral("bench"));
        insert.step();
        update.reset();
        update.bind(1, qint64(item));
        update.bind(2, 1.5);
        update.bind(3, project);
        update.step();
        db.exec(QStringLiteral("commit"));
    }
};

// Each iteration records one movement of a random item through the data module and one
// through BareInsert; their medians become the counters median_ms and bare_median_ms.
inline void TimeMovementsAgainstBare(benchmark::State& state, TDMProject& dm, int items,
                                     const QString& project, bool storageIn) {
    BareInsert bare(dm.ASQLite3DB, storageIn);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> item(1, items);
    std::vector<double> ours, floor;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const int a = item(rng), b = item(rng);
        const auto t0 = Clock::now();
        const QString error =
            storageIn ? dm.Insert_XMRK(QString::number(a), QStringLiteral("1.5"),
                                       QStringLiteral("2026-12-12"), project, QStringLiteral("bench"))
                      : dm.Insert_XMCK(QString::number(a), QStringLiteral("1.5"),
                                       QStringLiteral("2026-12-12"), project, QStringLiteral("bench"));
        const auto t1 = Clock::now();
        bare.run(b, project);
        const auto t2 = Clock::now();
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        floor.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    state.counters["median_ms"] = Median(ours);
    state.counters["bare_median_ms"] = Median(floor);
}
