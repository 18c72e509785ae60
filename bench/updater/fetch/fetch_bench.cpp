// Throughput of a body pulled through Fetcher::fetch in 64 KiB reads, against
// the curl command-line tool fetching the same file from the same local
// server in the same run; and the peak resident size of this process.
// Run through scripts/with-server (bench/updater/fetch/run does).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../server_bench.h"
#include "updater/transport.h"

namespace {

using namespace velmora::updater;
using velmora::bench::env;

// Both the expected body length and the size main asks make_server_file for, so the two always
// match.
constexpr std::size_t kBodySize = 256u << 20;
constexpr char kName[] = "bench-256m.bin";

// The file name is appended to the update URL with no separator.
std::string file_url() { return env("VELMORA_SERVER_UPDATE_URL") + kName; }

void FetchPull(benchmark::State& state) {
    // An empty or unparsable pin means the server settings are absent, so the benchmark is skipped
    // rather than failed.
    const auto pin = parse_pin(env("VELMORA_SERVER_PIN_HEX"));
    if (!pin) {
        state.SkipWithError("run through scripts/with-server");
        return;
    }
    // The agent is built once, pinned to the server's key. Each iteration times only the fetch and
    // the body reads.
    const Agent agent = build_agent({*pin});
    const Fetcher fetcher = agent.fetcher();
    // A single 64 KiB buffer, overwritten by every read; no body bytes are kept.
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (auto _ : state) {
        auto r = fetcher.fetch(file_url(), 0);
        if (!r.has_value()) {
            state.SkipWithError(r.error().display().c_str());
            return;
        }
        std::size_t total = 0;
        // Reads until a read returns 0, which ends the body. A read error skips the benchmark with
        // its text.
        for (;;) {
            auto n = r.value().body.read(buffer);
            if (!n.has_value()) {
                state.SkipWithError(n.error().text.c_str());
                return;
            }
            if (n.value() == 0) break;
            total += n.value();
        }
        // Any total other than exactly kBodySize, longer ones included, is reported as "short
        // body".
        if (total != kBodySize) {
            state.SkipWithError("short body");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
    // getrusage reports the largest resident size of the process so far. Because FetchPull runs
    // first, this is its own peak.
    state.counters["peak_rss_MiB"] = velmora::bench::peak_rss_mib();
}

// The same URL, pin, TLS 1.3 and HTTP/1.1, with the body discarded to /dev/null. --insecure drops
// certificate chain checks, while --pinnedpubkey still requires the server's key to match.
void CurlTool(benchmark::State& state) {
    const std::string pinned = "sha256//" + env("VELMORA_SERVER_PIN_B64");
    const std::string url = file_url();
    std::vector<std::string> args = {"curl", "--silent", "--show-error", "--fail", "--insecure", "--tlsv1.3",
                                     "--http1.1", "--noproxy", "*", "--pinnedpubkey", pinned,
                                     "--output", "/dev/null", url};
    for (auto _ : state) {
        // Each iteration starts a curl process found on PATH and waits for it, so process start-up
        // is part of the timing. A failed start or a nonzero exit skips the benchmark.
        if (const std::string error = velmora::bench::run_command(args); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}

// Ours first, so that the peak resident size is its own.
BENCHMARK(FetchPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

}  // namespace

// Before any benchmark runs, creates or reuses the 256 MiB file in the server root. It exits with
// 2 when VELMORA_SERVER_ROOT is unset or the file cannot be written.
int main(int argc, char** argv) {
    return velmora::bench::server_bench_main(argc, argv, "bench_fetch", [] {
        return velmora::bench::make_server_file(std::filesystem::path(env("VELMORA_SERVER_ROOT")) / kName, kBodySize);
    });
}
