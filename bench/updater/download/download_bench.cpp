// Wall-clock throughput of download_and_stage for a 256 MiB artefact from the
// local update server, verification and staging included, against
// `curl -o FILE` followed by `sha256sum FILE` on the same file in the same
// run; and the peak resident size of this process, with the number of
// progress calls per body read (one per chunk written) and per 64 KiB of the
// artefact. Run through scripts/with-server (bench/updater/download/run does).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "../server_bench.h"
#include "release/digest.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/transport.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::updater;
using velmora::bench::env;

constexpr std::uint64_t kSize = 256u << 20;
constexpr char kName[] = "bench-download-256m.bin";

fs::path work_dir() { return fs::temp_directory_path() / ("velmora-bench-download-" + std::to_string(getpid())); }

// Counts the reads that brought body bytes, so that progress calls can be
// set against the chunks they report.
struct CountingBody {
    BodyReader inner;
    std::uint64_t* reads;

    Result<std::size_t, ReadError> read(std::span<std::uint8_t> buffer) {
        auto got = inner.read(buffer);
        if (got.has_value() && got.value() > 0)
            ++*reads;
        return got;
    }
};

void DownloadAndStage(benchmark::State& state) {
    const auto pin = parse_pin(env("VELMORA_SERVER_PIN_HEX"));
    if (!pin) {
        state.SkipWithError("run through scripts/with-server");
        return;
    }
    auto digest = release::sha256_file(fs::path(env("VELMORA_SERVER_ROOT")) / kName);
    if (!digest.has_value()) {
        state.SkipWithError("cannot hash the artefact");
        return;
    }
    const Agent agent = build_agent({*pin});
    const Fetcher agent_fetcher = agent.fetcher();
    std::uint64_t reads = 0;
    const Fetcher fetcher{[&agent_fetcher, &reads](std::string_view url,
                                                   std::uint64_t from) -> Result<FetchResponse, NetError> {
        auto fetched = agent_fetcher.fetch(url, from);
        if (!fetched.has_value())
            return fetched;
        FetchResponse response = std::move(fetched).value();
        response.body = BodyReader::from(CountingBody{std::move(response.body), &reads});
        return response;
    }};
    UpdaterConfig config;
    config.update_url = env("VELMORA_SERVER_UPDATE_URL");
    config.platform = "linux-x86_64";
    config.target_path = work_dir() / "app.bin";
    config.state_dir = work_dir() / "state";
    config.current_version = release::Version{};
    UpdateCandidate candidate;
    candidate.artifact = release::Artifact{"linux-x86_64", kName, kSize, digest.value().sha256};
    candidate.manifest_bytes = {'{', '}'};
    candidate.signature = "signature";
    fs::create_directories(work_dir());

    std::uint64_t calls = 0;
    const ProgressFn progress = [&calls](std::uint64_t, std::uint64_t) { ++calls; };
    for (auto _ : state) {
        auto staged = download_and_stage(config, fetcher, candidate, progress);
        if (!staged.has_value()) {
            state.SkipWithError(staged.error().display().c_str());
            return;
        }
        state.PauseTiming();
        fs::remove(staged.value().path);
        state.ResumeTiming();
    }
    fs::remove_all(work_dir());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    state.counters["peak_rss_MiB"] = velmora::bench::peak_rss_mib();
    state.counters["progress_per_read"] = reads == 0 ? 0.0 : static_cast<double>(calls) / static_cast<double>(reads);
    state.counters["progress_per_64KiB"] =
        static_cast<double>(calls) / static_cast<double>(state.iterations() * (kSize / 65536));
}

void CurlThenSha256sum(benchmark::State& state) {
    fs::create_directories(work_dir());
    const std::string out = (work_dir() / "curl.bin").string();
    const std::string command = "curl --silent --show-error --fail --insecure --tlsv1.3 --http1.1 --noproxy '*' "
                                "--pinnedpubkey 'sha256//" + env("VELMORA_SERVER_PIN_B64") + "' --output '" + out +
                                "' '" + env("VELMORA_SERVER_UPDATE_URL") + kName + "' && sha256sum '" + out +
                                "' >/dev/null";
    for (auto _ : state) {
        if (!velmora::bench::run_command({"sh", "-c", command}).empty()) {
            state.SkipWithError("curl or sha256sum failed");
            return;
        }
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
    fs::remove_all(work_dir());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// Ours first, so that the peak resident size is its own.
BENCHMARK(DownloadAndStage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
BENCHMARK(CurlThenSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    return velmora::bench::server_bench_main(argc, argv, "bench_download", [] {
        return velmora::bench::make_server_file(fs::path(env("VELMORA_SERVER_ROOT")) / kName, kSize);
    });
}
