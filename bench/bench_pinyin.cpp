// Pinyin on a 100,000-item catalogue: making every name's pinyin, searching by pinyin after
// the list is loaded, and sorting the names for the editors' drop-downs.
#include "DbGenerator.h"
#include "Pinyin.h"
#include "UDM.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kItems = 100000;

struct Catalogue {
    QTemporaryDir dir;
    std::unique_ptr<TDMProject> dm;
    QStringList names;
    Catalogue() {
        const QString path = dir.filePath(QStringLiteral("XMDB.db"));
        GenerateDatabase(path, OneProject(kItems, kItems));
        dm = std::make_unique<TDMProject>(path, dir.path() + QStringLiteral("/"));
        dm->UseListToComBobox(names, QStringLiteral("StockBase"), QStringLiteral("SBMC"), QString(),
                              QStringLiteral("SBXH"), QStringLiteral("SBMC"));
    }
};

Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

// Every name once, as the first pinyin search over the catalogue does it. Arg 1: the first
// use in a run, with ICU's transliterator made and every character read from ICU.
void BM_TransliterateNames(benchmark::State& state) {
    const QStringList& names = catalogue().names;
    std::vector<QByteArray> utf8;
    for (const QString& n : names)
        utf8.push_back(n.toUtf8());
    for (auto _ : state) {
        Pinyin::ClearCache();
        int found = 0;
        for (const QByteArray& n : utf8)
            found += Pinyin::MatchesUtf8(std::string_view(n.constData(), std::size_t(n.size())), "sn");
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(std::to_string(names.size()) + " names, " +
                   std::to_string(Pinyin::CachedNames()) + " kept");
}
BENCHMARK(BM_TransliterateNames)->Name("BM_TransliterateNames/first")->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransliterateNames)->Name("BM_TransliterateNames/again")->Unit(benchmark::kMillisecond);

// The catalogue window's search for a text, its pinyin known from the list already loaded.
void searchCatalogue(benchmark::State& state, const QString& text) {
    TDMProject& dm = *catalogue().dm;
    const TListSearch search{QStringLiteral("SBMC"), text};
    TQuery list(dm.ASQLite3DB);
    dm.Read_JCK_Info(list, search); // the names' pinyin made
    for (auto _ : state) {
        dm.Read_JCK_Info(list, search);
        benchmark::DoNotOptimize(list.RecordCount());
    }
    state.SetLabel(std::to_string(list.RecordCount()) + " rows");
}
void BM_SearchInitials(benchmark::State& state) { searchCatalogue(state, QStringLiteral("sn")); }
void BM_SearchWholePinyin(benchmark::State& state) { searchCatalogue(state, QStringLiteral("gangjin")); }
void BM_SearchNothingFound(benchmark::State& state) { searchCatalogue(state, QStringLiteral("qqqx")); }
void BM_SearchChinese(benchmark::State& state) { searchCatalogue(state, QStringLiteral("水泥")); }
BENCHMARK(BM_SearchInitials)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWholePinyin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNothingFound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchChinese)->Unit(benchmark::kMillisecond);

// The editors' name drop-down over every name in pinyin order.
void BM_SortNames(benchmark::State& state) {
    for (auto _ : state) {
        QStringList names = catalogue().names;
        Pinyin::SortByPinyin(names);
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_SortNames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
