// sha256_file of a large file (VELMORA_BENCH_FILE, or a 256 MiB file made in
// the temporary folder) and parse_manifest of a manifest of about 64 KiB with
// many artefacts. Both report bytes per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "release/digest.h"
#include "release/manifest.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora::release;

// Returns the path in VELMORA_BENCH_FILE unchanged whenever that variable is set. Otherwise it
// makes the file once per process: the static lambda runs only on the first call, and later calls
// return the cached path.
fs::path bench_file() {
    if (const char* given = std::getenv("VELMORA_BENCH_FILE"))
        return given;
    static const fs::path made = [] {
        fs::path path = fs::temp_directory_path() / "velmora-release-bench-256m.bin";
        // 256 << 20 = 268,435,456 bytes.
        constexpr std::uintmax_t kSize = 256u << 20;
        std::error_code ec;
        // The error_code overloads keep a missing file from throwing. A failed exists check, or a
        // size that differs from kSize, makes the file be written again from the start, so an
        // existing file of exactly the right size is reused.
        if (!fs::exists(path, ec) || fs::file_size(path, ec) != kSize) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            // The standard fixes the output of mt19937_64, so seed 1 gives the same bytes on every
            // run and machine.
            std::mt19937_64 rng(1);
            std::vector<std::uint64_t> block(1 << 16);
            // Each pass writes 65,536 words × 8 = 512 KiB, so 512 passes fill 256 MiB exactly and
            // the last write does not overshoot.
            for (std::uintmax_t written = 0; written < kSize; written += block.size() * 8) {
                for (auto& word : block)
                    word = rng();
                out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
            }
        }
        return path;
    }();
    return made;
}

// Hashes the whole file on each iteration. The byte count comes from the size the digest reports,
// not from the file system.
void BM_Sha256File(benchmark::State& state) {
    fs::path path = bench_file();
    std::uint64_t size = 0;
    for (auto _ : state) {
        auto digest = sha256_file(path);
        if (!digest.has_value()) {
            state.SkipWithError("sha256_file failed");
            return;
        }
        size = digest.value().size;
        benchmark::DoNotOptimize(digest.value().sha256.data());
    }
    // Throughput is the last iteration's size times the iteration count, for example 268,435,456 ×
    // 4 = 1 GiB over four iterations.
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
    state.counters["MiB"] = static_cast<double>(size) / (1 << 20);
}
// MinTime(3.0) keeps iterating for at least three seconds, and UseRealTime times by wall clock, so
// time spent blocked on reads is counted.
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Adds one artefact per pass and rebuilds the whole text each time. It stops at the first size of
// at least 65,336 bytes (65,536 − 200), so the result can run past that by up to one entry. The
// do-while guarantees at least one artefact. Entries differ only in their index and in size
// 100000000 + i.
std::string big_manifest() {
    std::string artifacts;
    int i = 0;
    std::string text;
    do {
        // Puts a separator before every entry except the first.
        if (i != 0)
            artifacts += ",\n    ";
        artifacts += "{\"platform\": \"platform-" + std::to_string(i) + "\", \"url\": \"1.4.2/build-" + std::to_string(i) +
                     "/kx-desktop.exe\", \"size\": " + std::to_string(100000000 + i) +
                     ", \"sha256\": \"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\"}";
        ++i;
        // The size test needs the full document, header and closing brackets included, so the text
        // is rebuilt after each entry.
        text = "{\n  \"format\": 1,\n  \"channel\": \"stable\",\n  \"version\": \"1.4.2\",\n"
               "  \"published_at\": \"2026-12-01T09:30:00+03:00\",\n  \"expires_at\": \"2027-01-01T00:00:00Z\",\n"
               "  \"min_supported\": \"1.2.0\",\n  \"notes\": \"Исправлено подключение к голосовым комнатам.\",\n"
               "  \"artifacts\": [\n    " + artifacts + "\n  ]\n}\n";
    } while (text.size() < 65536 - 200);
    return text;
}

void BM_ParseManifest64KiB(benchmark::State& state) {
    // Built once, outside the loop, so only parse_manifest is timed.
    const std::string text = big_manifest();
    std::size_t artifacts = 0;
    for (auto _ : state) {
        auto manifest = parse_manifest(text);
        if (!manifest.has_value()) {
            state.SkipWithError(manifest.error().display().c_str());
            return;
        }
        artifacts = manifest.value().artifacts.size();
        benchmark::DoNotOptimize(manifest.value().artifacts.data());
    }
    // Bytes per second of manifest text parsed.
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["artifacts"] = static_cast<double>(artifacts);
}
BENCHMARK(BM_ParseManifest64KiB)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, which runs both registered benchmarks.
BENCHMARK_MAIN();
