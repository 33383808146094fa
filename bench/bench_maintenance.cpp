// The balance check, the rebuild and the backup on the file with 1,000,000 movements and
// 100,000 balance rows; and the time to the login dialog with and without the daily backup.
#include "WidgetBenchMain.h"
#include "DbGenerator.h"
#include "DialogService.h"
#include "Startup.h"
#include "UDM.h"
#include "UDM_Maintenance.h"
#include "UPublic.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// One generated file for every benchmark: making it takes longer than all of them.
struct Env {
    QTemporaryDir dir;
    QString path;
    Env() {
        path = dir.filePath(QStringLiteral("XMDB.db"));
        GenerateDatabase(path, MillionMovements());
    }
};

Env& env() {
    static Env e;
    return e;
}

// arg 0: the consistent file; arg 1: every balance row drifted, so all 100,000 are listed.
void BM_Check(benchmark::State& state) {
    TDMProject dm(env().path, env().dir.path() + QStringLiteral("/"));
    if (state.range(0))
        dm.ASQLite3DB.exec(QStringLiteral("update StockList set SLKCL=SLKCL+1"));
    std::optional<int> differences;
    TQuery list(dm.ASQLite3DB);
    for (auto _ : state) {
        differences = dm.Check_KCHD(list);
        benchmark::DoNotOptimize(differences);
    }
    state.SetLabel(std::to_string(differences.value_or(-1)) + " differences");
    if (state.range(0))
        dm.ASQLite3DB.exec(QStringLiteral("update StockList set SLKCL=SLKCL-1"));
}
BENCHMARK(BM_Check)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// Every balance row drifted by hand, rebuilt and checked again.
void BM_Rebuild(benchmark::State& state) {
    TDMProject dm(env().path, env().dir.path() + QStringLiteral("/"));
    int changed = 0;
    TQuery list(dm.ASQLite3DB);
    for (auto _ : state) {
        state.PauseTiming();
        dm.ASQLite3DB.exec(QStringLiteral("update StockList set SLKCL=SLKCL+1"));
        state.ResumeTiming();
        dm.Rebuild_KCHD(&changed, &list);
    }
    state.SetLabel(std::to_string(changed) + " rows rebuilt");
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Backup(benchmark::State& state) {
    TDMProject dm(env().path, env().dir.path() + QStringLiteral("/"));
    const QString target = env().dir.filePath(QStringLiteral("copy.db"));
    for (auto _ : state) {
        const QString error = dm.Backup_Database(target);
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    state.SetLabel(std::to_string(QFile(target).size() / (1024 * 1024)) + " MB");
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(5);

// The restore's test of the large backup (within its budget) and the restore itself: the rows
// copied into the delivered schema, indexes made after them.
void BM_TestAndRestore(benchmark::State& state) {
    TDMProject dm(env().path, env().dir.path() + QStringLiteral("/"));
    const QString copy = env().dir.filePath(QStringLiteral("restore-from.db"));
    if (!dm.Backup_Database(copy).isEmpty())
        state.SkipWithError("no copy");
    QString error;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            const auto listed = Maintenance::InspectDatabaseFile(copy, false);
            error = listed.problem;
        } else if (state.range(0) == 1) {
            error = dm.Test_RestoreFile(copy).problem;
        } else {
            error = dm.Restore_Database(copy, env().dir.filePath(QStringLiteral("Backup")));
        }
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    state.SetLabel(state.range(0) == 0 ? "list line" : state.range(0) == 1 ? "full test" : "restore");
}
BENCHMARK(BM_TestAndRestore)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

// Notes when the login dialog is on the screen and declines the login.
class LoginTimer : public QtDialogService {
public:
    QElapsedTimer clock;
    qint64 shownAfter = -1;
    int runModal(QDialog* dialog) override {
        dialog->show();
        QApplication::processEvents();
        shownAfter = clock.nsecsElapsed();
        return QDialog::Rejected;
    }
};

// arg 0: no daily backup; arg 1: the day's first start, so the backup runs.
void BM_LoginShown(benchmark::State& state) {
    QTemporaryDir run;
    TStartupOptions options;
    options.dbFile = env().path;
    options.lockFolder = run.filePath(QStringLiteral("lock"));
    options.settingsFile = run.filePath(QStringLiteral("settings.ini"));
    options.logFolder = run.filePath(QStringLiteral("Log"));
    options.backupFolder = run.filePath(QStringLiteral("Backup"));
    options.dailyBackup = state.range(0) != 0;
    LoginTimer timer;
    SetDialogs(&timer);
    for (auto _ : state) {
        QDir(options.backupFolder).removeRecursively();
        timer.clock.start();
        RunProgram(options); // waits for the backup only after the login has gone
        state.SetIterationTime(double(timer.shownAfter) / 1e9);
        ResetRunGlobals();
    }
    SetDialogs(nullptr);
    state.SetLabel(options.dailyBackup ? "with the daily backup" : "without");
}
BENCHMARK(BM_LoginShown)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv);
}
