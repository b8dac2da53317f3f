// Figures for the host core: serving the page's files (one decompression per request) and
// rewriting the store file. Reports only; nothing here passes or fails on time.
#include <benchmark/benchmark.h>
#include <regex>

#include "core/assets.hpp"
#include "core/json_limits.hpp"
#include "core/store.hpp"
#include "support.hpp"

namespace {

using namespace lumra;

std::string script_path() {
    const auto doc = assets::lookup(assets::embedded(), "/index.html").value_or("");
    std::smatch m;
    const std::regex re("\\./(assets/[^\"]+\\.js)\"");
    return std::regex_search(doc, m, re) ? "/" + m[1].str() : "/index.html";
}

void serve(benchmark::State& state, const std::string& path) {
    const auto& table = assets::embedded();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto r = assets::serve(table, path, "lumra://localhost");
        bytes = r.body.size();
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["served_bytes"] = static_cast<double>(bytes);
}

void BM_ServeDocument(benchmark::State& state) {
    serve(state, "/");
}
void BM_ServeScript(benchmark::State& state) {
    serve(state, script_path());
}
void BM_ServeUnknownPathFallsBackToDocument(benchmark::State& state) {
    serve(state, "/schedule");
}

// One store_set on a store of N entries: the change plus the atomic rewrite with fsync.
void BM_StoreSet(benchmark::State& state) {
    test::TempDir dir;
    Store store = Store::load(dir.path() / "lumrafm-storage.json");
    const auto n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        store.set("lumrafm_key_" + std::to_string(i), std::string(40, 'v'));
    }
    int round = 0;
    for (auto _ : state) {
        store.set("lumrafm_key_0", std::to_string(++round));
    }
    state.counters["file_bytes"] =
        static_cast<double>(std::filesystem::file_size(dir.path() / "lumrafm-storage.json"));
}

void BM_StoreSerialize(benchmark::State& state) {
    Store::Map map;
    for (int i = 0; i < state.range(0); ++i) {
        map.emplace("lumrafm_key_" + std::to_string(i), std::string(40, 'v'));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Store::serialize(map));
    }
}

// The document the page's fetch_json benchmark asks the local station for: an object holding
// an array of short strings, `bytes` long.
std::string json_of_size(std::size_t bytes) {
    const std::string head = "{\"bytes\":" + std::to_string(bytes) + ",\"items\":[";
    const std::string tail = "]}";
    const std::string item = "\"lumra-fm-0123456789\",";
    const std::size_t room = bytes - head.size() - tail.size();
    const std::size_t n = (room - 2) / item.size();
    std::string text = head;
    for (std::size_t i = 0; i < n; ++i) {
        text += item;
    }
    return text + "\"" + std::string(room - n * item.size() - 2, 'x') + "\"" + tail;
}

// What fetch_json does with a response body once it has arrived, for a 100 kB document.
void BM_FetchJsonBody(benchmark::State& state) {
    const std::string body = json_of_size(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto reply = json_limits::checked_body(body);
        if (!reply) {
            state.SkipWithError("the document was refused");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

} // namespace

BENCHMARK(BM_ServeDocument);
BENCHMARK(BM_ServeScript);
BENCHMARK(BM_ServeUnknownPathFallsBackToDocument);
BENCHMARK(BM_StoreSet)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchJsonBody)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreSerialize)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
