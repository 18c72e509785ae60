// Throughput of a body pulled through Fetcher::fetch in 64 KiB reads, against
// the curl command-line tool fetching the same file from the same local
// server in the same run; and the peak resident size of this process.
// Run through scripts/with-server (bench/updater/fetch/run does).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "updater/transport.h"

extern char** environ;

namespace {

using namespace velmora::updater;

constexpr std::size_t kBodySize = 256u << 20;
constexpr char kName[] = "bench-256m.bin";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

std::string file_url() { return env("VELMORA_SERVER_UPDATE_URL") + kName; }

bool make_body() {
    const std::filesystem::path path = std::filesystem::path(env("VELMORA_SERVER_ROOT")) / kName;
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == kBodySize) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> chunk(1 << 20);
    std::uint32_t x = 12345;
    for (std::size_t done = 0; done < kBodySize; done += chunk.size()) {
        for (auto& c : chunk) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    return out.good();
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void FetchPull(benchmark::State& state) {
    const auto pin = parse_pin(env("VELMORA_SERVER_PIN_HEX"));
    if (!pin) {
        state.SkipWithError("run through scripts/with-server");
        return;
    }
    const Agent agent = build_agent({*pin});
    const Fetcher fetcher = agent.fetcher();
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (auto _ : state) {
        auto r = fetcher.fetch(file_url(), 0);
        if (!r.has_value()) {
            state.SkipWithError(r.error().display().c_str());
            return;
        }
        std::size_t total = 0;
        for (;;) {
            auto n = r.value().body.read(buffer);
            if (!n.has_value()) {
                state.SkipWithError(n.error().text.c_str());
                return;
            }
            if (n.value() == 0) break;
            total += n.value();
        }
        if (total != kBodySize) {
            state.SkipWithError("short body");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void CurlTool(benchmark::State& state) {
    const std::string pinned = "sha256//" + env("VELMORA_SERVER_PIN_B64");
    const std::string url = file_url();
    std::vector<std::string> args = {"curl", "--silent", "--show-error", "--fail", "--insecure", "--tlsv1.3",
                                     "--http1.1", "--noproxy", "*", "--pinnedpubkey", pinned,
                                     "--output", "/dev/null", url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start curl");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}

// Ours first, so that the peak resident size is its own.
BENCHMARK(FetchPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    if (env("VELMORA_SERVER_ROOT").empty() || !make_body()) {
        std::fprintf(stderr, "bench_fetch: run through scripts/with-server\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
