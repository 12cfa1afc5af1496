// Loading a store file of n keys, against parsing the same text with the JSON
// library into its plain (sorted, unordered-output) object: the ratio of the
// two stays the same as n grows when the load is linear in its keys.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/plugins/store_plugin.hpp"

namespace {

namespace fs = std::filesystem;

struct StoreText {
    fs::path folder;
    fs::path file;
    std::string text;
};

const StoreText& store_of(long keys) {
    static std::map<long, StoreText> made;
    auto& entry = made[keys];
    if (entry.text.empty()) {
        char tmpl[] = "/tmp/orvanta-store-bench-XXXXXX";
        entry.folder = mkdtemp(tmpl);
        entry.file = entry.folder / "big.json";
        std::ostringstream text;
        text << "{";
        for (long i = 0; i < keys; ++i)
            text << (i ? ",\n" : "\n") << "  \"key-" << i << "\": {\"text\": \"value " << i << "\", \"n\": " << i << "}";
        text << "\n}";
        entry.text = text.str();
        std::ofstream(entry.file) << entry.text;
        std::atexit([] {
            for (auto& [n, store] : made) fs::remove_all(store.folder);
        });
    }
    return entry;
}

void BM_StoreLoad(benchmark::State& state) {
    auto& store = store_of(state.range(0));
    for (auto _ : state) {
        orvanta::framework::StoreFile file(store.file, orvanta::framework::Json::object(), false);
        if (!file.load()) state.SkipWithError("the store did not load");
        benchmark::DoNotOptimize(file.values().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LibraryParse(benchmark::State& state) {
    auto& store = store_of(state.range(0));
    for (auto _ : state) {
        std::ifstream in(store.file);
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = nlohmann::json::parse(text.str());
        benchmark::DoNotOptimize(parsed.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_StoreLoad)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryParse)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
