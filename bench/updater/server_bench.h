// What the transport and download benchmarks share: the settings that
// scripts/with-server hands them, a large pseudo-random file on the server,
// the process's peak memory, a child command run to completion, and main.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace velmora::bench {

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

// `size` bytes of xorshift output at `path`, kept when it already has that size.
inline bool make_server_file(const std::filesystem::path& path, std::uint64_t size) {
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == size)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> chunk(1 << 20);
    std::uint32_t x = 2463534242u;
    for (std::uint64_t done = 0; done < size; done += chunk.size()) {
        for (auto& c : chunk) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    return out.good();
}

inline double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Runs `args` (looked up on PATH) and waits for it; an error text, or empty
// when it exited with 0.
inline std::string run_command(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return "cannot start " + args[0];
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return args[0] + " failed";
    return {};
}

// main of a benchmark that needs the local update server and the file
// `prepare` puts on it.
template <typename Prepare>
int server_bench_main(int argc, char** argv, const char* program, Prepare prepare) {
    if (env("VELMORA_SERVER_ROOT").empty() || !prepare()) {
        std::fprintf(stderr, "%s: run through scripts/with-server\n", program);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace velmora::bench
