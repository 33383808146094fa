// The catalogue import of a large workbook into a 10,000-item catalogue: read, checks,
// inserts and commit. The same file is imported by bench/import_reference.py (xlrd + sqlite3)
// in the same run; its time and our speed-up are reported as counters. The preview (read,
// heading, every row's fate, the window shown) of the same rows as .xls and as .xlsx, and the
// confirmed import of a preview.
#include "DbGenerator.h"
#include "UDM.h"
#include "UFrmImportPreview.h"
#include "WidgetBenchMain.h"
#include "XlsReader.h"

#include <QCoreApplication>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <unistd.h>
#include <benchmark/benchmark.h>
#include <map>
#include <stdexcept>

namespace {

constexpr int kCatalogue = 10000;

// The benchmark lives in build/bench, not beside the helper that reads workbooks.
[[maybe_unused]] const bool helperNamed =
    (TXlsReader::setHelperPath(QStringLiteral(TALLYVANE_XLSREAD)), true);

struct Prepared {
    QTemporaryDir dir;
    QString baseDb;
    QString workbook;
    QString xlsx; // the same rows written by openpyxl
    double pythonSeconds = 0;
    int pythonAdded = 0;
};

QString freshCopy(const Prepared& p) {
    const QString work = p.dir.filePath(QStringLiteral("work.db"));
    QFile::remove(work);
    if (!QFile::copy(p.baseDb, work))
        throw std::runtime_error("cannot copy the database");
    // Flushed here, so the import's commit does not pay for writing out the copy.
    QFile copy(work);
    if (copy.open(QIODevice::ReadWrite))
        ::fsync(copy.handle());
    return work;
}

QByteArray runReference(const QStringList& args) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(TALLYVANE_IMPORT_REFERENCE)} + args);
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        throw std::runtime_error("import_reference.py failed: " +
                                 python.readAllStandardError().toStdString());
    return python.readAllStandardOutput();
}

// Catalogue, workbook and the reference's time, made once per workbook size.
const Prepared& prepared(int rows) {
    static std::map<int, std::unique_ptr<Prepared>> cache;
    auto& p = cache[rows];
    if (p)
        return *p;
    p = std::make_unique<Prepared>();
    p->baseDb = p->dir.filePath(QStringLiteral("base.db"));
    GenOptions o = OneProject(kCatalogue, 0);
    o.gapAt = kCatalogue / 2; // the first free number lies inside the catalogue
    GenerateDatabase(p->baseDb, o);
    p->workbook = p->dir.filePath(QStringLiteral("import.xls"));
    runReference({QStringLiteral("make"), p->baseDb, p->workbook, QString::number(rows)});
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> out =
            runReference({QStringLiteral("run"), freshCopy(*p), p->workbook}).split(' ');
        best = std::min(best, out.value(0).toDouble());
        p->pythonAdded = out.value(1).trimmed().toInt();
    }
    p->pythonSeconds = best;
    p->xlsx = p->dir.filePath(QStringLiteral("import.xlsx"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xlrd, openpyxl\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "b = openpyxl.Workbook(); t = b.active\n"
                                 "for r in range(s.nrows): t.append(s.row_values(r))\n"
                                 "b.save(sys.argv[2])\n"),
                  p->workbook, p->xlsx});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        p->xlsx.clear();
    return *p;
}

void BM_ImportWorkbook(benchmark::State& state) {
    const int rows = int(state.range(0));
    const Prepared& p = prepared(rows);
    int added = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dm = std::make_unique<TDMProject>(freshCopy(p), p.dir.path() + QStringLiteral("/"));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        TXlsReader reader;
        if (!reader.open(p.workbook))
            state.SkipWithError(reader.errorText().toStdString().c_str());
        const QString failure = dm->Import_JCKPL(
            [&](int row, int column) { return reader.cell(row, column); }, added);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!failure.isEmpty())
            state.SkipWithError(failure.toStdString().c_str());
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
    }
    const double ours = seconds / double(state.iterations());
    state.counters["added"] = added;
    state.counters["python_added"] = p.pythonAdded;
    state.counters["python_ms"] = p.pythonSeconds * 1000;
    state.counters["speedup"] = p.pythonSeconds / ours;
    state.SetLabel("speedup = python time / ours");
}
BENCHMARK(BM_ImportWorkbook)->Arg(10000)->Arg(20000)->Arg(65000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace



namespace {

// The reading part alone: open the workbook and take the four columns of every row as text.
void BM_ReadWorkbook(benchmark::State& state) {
    const Prepared& p = prepared(int(state.range(0)));
    for (auto _ : state) {
        TXlsReader reader;
        if (!reader.open(p.workbook))
            state.SkipWithError(reader.errorText().toStdString().c_str());
        qsizetype characters = 0;
        for (int row = 2; row <= reader.rowCount(); ++row)
            for (int column = 1; column <= 4; ++column)
                characters += reader.cell(row, column).size();
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(BM_ReadWorkbook)->Arg(10000)->Arg(65000)->Unit(benchmark::kMillisecond);

// What happens between the file chosen and the preview on screen: read, heading, every row's
// fate against the catalogue, the window shown and painted. Argument: rows; 0 .xls, 1 .xlsx.
void BM_PreviewWorkbook(benchmark::State& state) {
    const Prepared& p = prepared(int(state.range(0)));
    const QString file = state.range(1) ? p.xlsx : p.workbook;
    if (file.isEmpty()) {
        state.SkipWithError("python3-openpyxl is not installed");
        return;
    }
    auto dm = std::make_unique<TDMProject>(freshCopy(p), p.dir.path() + QStringLiteral("/"));
    int toAdd = 0;
    for (auto _ : state) {
        TXlsReader reader;
        if (!reader.open(file))
            state.SkipWithError(reader.errorText().toStdString().c_str());
        TImportPlan plan;
        const QString failure = dm->Preview_JCKPL(
            [&](int row, int column) { return reader.cell(row, column); }, reader.rowCount(),
            reader.columnCount(), plan);
        if (!failure.isEmpty())
            state.SkipWithError(failure.toStdString().c_str());
        TFrmImportPreview window(plan, file);
        window.show();
        QCoreApplication::processEvents();
        toAdd = plan.toAdd;
    }
    state.counters["to_add"] = toAdd;
    state.SetLabel(state.range(1) ? ".xlsx" : ".xls");
}
BENCHMARK(BM_PreviewWorkbook)->Args({20000, 0})->Args({20000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The confirmed import of a previewed workbook: checks, inserts, the undo's records, commit.
void BM_ConfirmImport(benchmark::State& state) {
    const Prepared& p = prepared(int(state.range(0)));
    TImportPlan plan;
    {
        auto dm = std::make_unique<TDMProject>(freshCopy(p), p.dir.path() + QStringLiteral("/"));
        TXlsReader reader;
        if (!reader.open(p.workbook) ||
            !dm->Preview_JCKPL([&](int row, int column) { return reader.cell(row, column); },
                               reader.rowCount(), reader.columnCount(), plan)
                 .isEmpty()) {
            state.SkipWithError("no preview");
            return;
        }
    }
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dm = std::make_unique<TDMProject>(freshCopy(p), p.dir.path() + QStringLiteral("/"));
        state.ResumeTiming();
        const QString failure = dm->Import_JCKPL(plan, p.workbook, added);
        if (!failure.isEmpty())
            state.SkipWithError(failure.toStdString().c_str());
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
    }
    state.counters["added"] = added;
}
BENCHMARK(BM_ConfirmImport)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
