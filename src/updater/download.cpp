#include "updater/download.h"

#include <algorithm>
#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

#include "release/digest.h"
#include "updater/file_ops.h"
#include "updater/state.h"

namespace velmora::updater {
namespace {

constexpr std::uint32_t kMaxRequests = 4;
constexpr std::size_t kChunk = 65536;

UpdateError io_error(const IoError& error) { return UpdateError::Io{error.text()}; }
UpdateError io_error(const std::error_code& error) { return UpdateError::from_io(error); }

// Joins texts; also keeps g++ 12 from a false -Wrestrict on "x" + string.
std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts)
        out += part;
    return out;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A read that keeps failing (the same entry again and again) must not hold
// the download up: after this many failed reads in a row the listing ends.
constexpr int kMaxFailedReadsInARow = 16;

// Removes the partial file before a size or digest failure is reported; a
// failing removal is reported instead.
UpdateError remove_then(const std::filesystem::path& partial, UpdateError error) {
    auto removed = remove_if_exists(partial);
    if (!removed.has_value())
        return io_error(removed.error());
    return error;
}

}  // namespace

namespace detail {

void remove_stale_partials(const std::filesystem::path& target, const std::filesystem::path& current,
                           const NextListedEntry& next) {
    const std::string prefix = concat({".", lenient_file_name(target), "."});
    int failed_in_a_row = 0;
    while (std::optional<ListedEntry> entry = next()) {
        if (!entry->has_value()) {
            // An entry that cannot be read is skipped; the listing goes on.
            if (++failed_in_a_row == kMaxFailedReadsInARow)
                return;
            continue;
        }
        failed_in_a_row = 0;
        const std::filesystem::path& path = entry->value();
        const std::string name = lenient_file_name(path);
        if (starts_with(name, prefix) && ends_with(name, ".part") && path != current)
            (void)remove_file(path);
    }
}

}  // namespace detail

std::filesystem::path sibling_with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path out = path;
    out.replace_filename(detail::path_from_utf8(detail::lenient_file_name(path) + std::string(suffix)));
    return out;
}

std::filesystem::path staged_manifest_path(const std::filesystem::path& state_dir) {
    return state_dir / "staged-manifest.v1.json";
}

std::filesystem::path staged_signature_path(const std::filesystem::path& state_dir) {
    return state_dir / "staged-manifest.v1.json.sig";
}

DownloadClock real_download_clock() {
    return DownloadClock{
        [] { return std::chrono::steady_clock::now(); },
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
    };
}

Result<StagedUpdate, UpdateError> download_and_stage(const UpdaterConfig& config, const Fetcher& fetcher,
                                                     const UpdateCandidate& candidate, const ProgressFn& progress) {
    return download_and_stage(config, fetcher, candidate, progress, real_download_clock());
}

Result<StagedUpdate, UpdateError> download_and_stage(const UpdaterConfig& config, const Fetcher& fetcher,
                                                     const UpdateCandidate& candidate, const ProgressFn& progress,
                                                     const DownloadClock& clock) {
    const release::Artifact& artifact = candidate.artifact;
    const std::uint64_t size = artifact.size;
    if (size > config.max_artifact_size)
        return fail(UpdateError::TooLarge{"артефакт", size, config.max_artifact_size});

    const std::string url = concat({config.update_url, artifact.url});
    const std::filesystem::path& target = config.target_path;
    // The release library accepts only 64 hexadecimal digits, so 16 are there.
    const std::string part_suffix = concat({".", std::string_view(artifact.sha256).substr(0, 16), ".part"});
    std::filesystem::path partial = target;
    partial.replace_filename(detail::path_from_utf8(concat({".", detail::lenient_file_name(target), part_suffix})));
    // Partial files of the same target for another digest, left by an
    // earlier call. Failures are ignored: a stale file costs only disk space.
    if (target.has_parent_path() && target.has_filename()) {
        auto listing = detail::FolderListing::open(target.parent_path());
        if (listing.has_value())
            detail::remove_stale_partials(target, partial, [&] { return listing.value().next(); });
    }

    const auto started = clock.now();
    std::uint32_t requests = 0;
    for (;;) {
        std::uint64_t offset = 0;
        std::error_code ec;
        const std::uint64_t on_disk = std::filesystem::file_size(partial, ec);
        if (!ec) {
            if (on_disk > size) {
                auto removed = remove_if_exists(partial);
                if (!removed.has_value())
                    return fail(io_error(removed.error()));
                continue;
            }
            offset = on_disk;
        }
        // A complete partial file is verified even after the deadline.
        if (offset == size)
            break;
        if (clock.now() - started >= config.download_deadline)
            return fail(UpdateError::TimedOut{static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(config.download_deadline).count())});
        if (requests == 0) {
            requests = 1;
        } else {
            clock.sleep(config.retry_backoff * (1u << std::min<std::uint32_t>(requests - 1, 4)));
            ++requests;
            if (requests > kMaxRequests)
                return fail(UpdateError::Interrupted{kMaxRequests});
        }

        auto fetched = fetcher.fetch(url, offset);
        if (!fetched.has_value()) {
            const NetError& error = fetched.error();
            const auto* status = std::get_if<NetError::Status>(&error.data);
            // The server knows no bytes past our partial file: it is not a
            // prefix of this artefact.
            if (status != nullptr && status->code == 416 && offset > 0)
                return fail(remove_then(partial, UpdateError::SizeMismatch{size, offset}));
            return fail(UpdateError{error});
        }
        FetchResponse response = std::move(fetched).value();

        const bool restart = response.status == 200;
        if (!restart && !(response.status == 206 && offset > 0))
            return fail(NetError{NetError::Status{response.status}});
        // A 200 brings the whole artefact again, also when a range was asked
        // for; a 206 continues the existing partial file, which must be there.
        auto opened = restart ? detail::OutFile::create_truncate(partial) : detail::OutFile::open_append(partial);
        if (restart)
            offset = 0;
        if (!opened.has_value())
            return fail(io_error(opened.error()));
        detail::OutFile file = std::move(opened).value();

        // Each read is checked, written and reported by itself: the read
        // that passes the size is never written, and the size mismatch
        // reports the total including it.
        std::vector<std::uint8_t> buffer(kChunk);
        std::uint64_t total = offset;
        bool broken = false;
        for (;;) {
            auto got = response.body.read(buffer);
            if (!got.has_value()) {
                if (got.error().kind == ReadError::Kind::Interrupted)
                    continue;
                broken = true;  // what arrived is on disk; the next pass resumes after it
                break;
            }
            const std::size_t n = got.value();
            if (n == 0)
                break;
            total += n;
            if (total > size) {
                file.close();
                return fail(remove_then(partial, UpdateError::SizeMismatch{size, total}));
            }
            auto written = file.write_all(std::as_bytes(std::span<const std::uint8_t>(buffer.data(), n)));
            if (!written.has_value())
                return fail(io_error(written.error()));
            if (progress)
                progress(total, size);
        }
        if (auto synced = file.sync(); !synced.has_value())
            return fail(io_error(synced.error()));
        file.close();
        response.body.reset();
        if (!broken && total < size)
            return fail(remove_then(partial, UpdateError::SizeMismatch{size, total}));
    }

    auto digest = release::sha256_file(partial);
    if (!digest.has_value())
        return fail(io_error(digest.error()));
    if (digest.value().size != size)
        return fail(remove_then(partial, UpdateError::SizeMismatch{size, digest.value().size}));
    if (digest.value().sha256 != artifact.sha256)
        return fail(remove_then(partial, UpdateError::HashMismatch{}));

    const std::filesystem::path staged = sibling_with_suffix(target, ".new");
    if (auto renamed = detail::rename_replace(partial, staged); !renamed.has_value())
        return fail(io_error(renamed.error()));

    if (auto made = detail::create_directories(config.state_dir); !made.has_value())
        return fail(io_error(made.error()));
    if (auto r = write_atomic(staged_signature_path(config.state_dir), candidate.signature); !r.has_value())
        return fail(io_error(r.error()));
    const auto& bytes = candidate.manifest_bytes;
    if (auto r = write_atomic(staged_manifest_path(config.state_dir),
                              std::as_bytes(std::span<const std::uint8_t>(bytes.data(), bytes.size())));
        !r.has_value())
        return fail(io_error(r.error()));

    return StagedUpdate{
        candidate.manifest.notes, staged, artifact.sha256, candidate.manifest.version, candidate.required,
    };
}

}  // namespace velmora::updater
