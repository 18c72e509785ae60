#include "updater/state.h"

#include <atomic>
#include <utility>

#include "base/os_error.h"
#include "release/json_reader.h"
#include "updater/file_ops.h"

namespace velmora::updater {
namespace {

using release::JsonField;
using release::JsonReader;
using release::JsonResult;

// Process-wide, so that two writes in one process never share a temporary
// name; the process id in the name separates processes.
std::atomic<std::uint64_t> TMP_COUNTER{0};

constexpr std::string_view kSeenFile = "seen.json";
constexpr std::string_view kFailuresFile = "failed-attempts.json";
// The failure window in seconds, seven days; a record stays only while now minus its last failure
// is less than this.
constexpr std::int64_t kFailureWindowSeconds = 604800;

// Every read error, a missing file included, becomes nullopt, so callers fall back to empty state.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    auto bytes = detail::read_file(path);
    if (!bytes.has_value())
        return std::nullopt;
    return std::move(bytes).value();
}

// A field whose value is null (absent) or read by `read`.
template <class T, class ReadFn>
std::function<JsonResult<void>(JsonReader&)> optional_field(std::optional<T>& out, ReadFn read) {
    // out is captured by reference, so the returned function must run while that object lives;
    // parse_seen uses it only inside its own call.
    return [&out, read](JsonReader& reader) -> JsonResult<void> {
        auto is_null = reader.skip_null();
        if (!is_null.has_value())
            return fail(std::move(is_null).error());
        // A JSON null leaves the field empty; any other value goes to read, whose error ends the
        // record.
        if (is_null.value()) {
            out.reset();
            return {};
        }
        auto value = read(reader);
        if (!value.has_value())
            return fail(std::move(value).error());
        out = std::move(value).value();
        return {};
    };
}

std::optional<Seen> parse_seen(std::string_view text) {
    Seen seen;
    JsonReader reader(text);
    auto version = [](JsonReader& r) { return r.read_version(); };
    auto datetime = [](JsonReader& r) { return r.read_datetime(); };
    const JsonField fields[] = {
        {"max_version", false, optional_field(seen.max_version, version)},
        {"max_published_at", false, optional_field(seen.max_published_at, datetime)},
        {"max_min_supported", false, optional_field(seen.max_min_supported, version)},
    };
    // A failure in the record or in finish discards the whole text, and load_seen then starts from
    // an empty Seen.
    if (!reader.read_record("struct Seen", fields).has_value() || !reader.finish().has_value())
        return std::nullopt;
    return seen;
}

std::optional<std::vector<FailureRecord>> parse_failures(std::string_view text) {
    std::vector<FailureRecord> records;
    JsonReader reader(text);
    // Called once per array element; each element fills a fresh FailureRecord, which is pushed
    // only after all its fields were read.
    auto element = [&records](JsonReader& r) -> JsonResult<void> {
        FailureRecord record;
        const JsonField fields[] = {
            {"version", true,
             [&record](JsonReader& rr) -> JsonResult<void> {
                 record.version = VELMORA_TRY(rr.read_version());
                 return {};
             }},
            {"sha256", true,
             [&record](JsonReader& rr) -> JsonResult<void> {
                 record.sha256 = VELMORA_TRY(rr.read_string());
                 return {};
             }},
            {"failures", true,
             [&record](JsonReader& rr) -> JsonResult<void> {
                 record.failures = VELMORA_TRY(rr.read_u32());
                 return {};
             }},
            {"last_failure", true,
             [&record](JsonReader& rr) -> JsonResult<void> {
                 record.last_failure = VELMORA_TRY(rr.read_datetime());
                 return {};
             }},
        };
        VELMORA_TRY(r.read_record("struct FailureRecord", fields));
        records.push_back(std::move(record));
        return {};
    };
    // An error in any single element discards the whole list, not just that element.
    if (!reader.read_sequence(element).has_value() || !reader.finish().has_value())
        return std::nullopt;
    return records;
}

// A JSON string; the texts written here are versions and RFC 3339 times, so
// escaping is a formality.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

template <class T>
bool is_greater(const T& candidate, const std::optional<T>& stored);

template <>
bool is_greater(const release::Version& candidate, const std::optional<release::Version>& stored) {
    // An empty stored value is always exceeded, so the first save sets every field.
    return !stored.has_value() || candidate > *stored;
}

template <>
bool is_greater(const release::DateTime& candidate, const std::optional<release::DateTime>& stored) {
    return !stored.has_value() || release::compare_instants(candidate, *stored) > 0;
}

}  // namespace

std::string IoError::text() const {
    // A non-empty message wins over the code's system text.
    if (!message.empty())
        return message;
    return os_error_text(code);
}

Seen load_seen(const std::filesystem::path& state_dir) {
    auto bytes = read_whole_file(state_dir / kSeenFile);
    if (!bytes.has_value())
        return {};
    auto seen = parse_seen(*bytes);
    if (!seen.has_value())
        return {};
    return std::move(*seen);
}

std::optional<std::string> seen_json_text(const Seen& seen) {
    std::string out = "{";
    // Writes one "key": value line, the value a quoted string or null, with a comma after every
    // key but the last.
    auto put = [&out](std::string_view key, const std::optional<std::string>& value, bool last) {
        out += "\n  ";
        append_json_string(out, key);
        out += ": ";
        if (value.has_value())
            append_json_string(out, *value);
        else
            out += "null";
        if (!last)
            out += ',';
    };
    auto version_text = [](const std::optional<release::Version>& v) -> std::optional<std::string> {
        if (!v.has_value())
            return std::nullopt;
        return release::to_string(*v);
    };
    std::optional<std::string> published;
    if (seen.max_published_at.has_value()) {
        published = release::format_rfc3339(*seen.max_published_at);
        // An empty result means the time cannot be written as RFC 3339; the whole text is then
        // refused rather than stored without it.
        if (published->empty())
            return std::nullopt;
    }
    put("max_version", version_text(seen.max_version), false);
    put("max_published_at", published, false);
    put("max_min_supported", version_text(seen.max_min_supported), true);
    out += "\n}";
    return out;
}

IoResult save_seen(const std::filesystem::path& state_dir, const release::Version& version,
                   const release::DateTime& published_at, const release::Version& min_supported) {
    // Each field is raised on its own, so the stored maxima may come from different releases; e.g.
    // a stored 2.0 and a new 1.9 with a later publish time keep 2.0 together with the later time.
    Seen seen = load_seen(state_dir);
    if (is_greater(version, seen.max_version))
        seen.max_version = version;
    if (is_greater(published_at, seen.max_published_at))
        seen.max_published_at = published_at;
    if (is_greater(min_supported, seen.max_min_supported))
        seen.max_min_supported = min_supported;

    // The folder is made before writing because the temporary file is created next to seen.json.
    auto made = detail::create_directories(state_dir);
    if (!made.has_value())
        return fail(IoError{made.error(), {}});
    auto text = seen_json_text(seen);
    if (!text.has_value())
        return fail(IoError{std::make_error_code(std::errc::invalid_argument),
                            "seen.json: max_published_at is not expressible as an RFC 3339 date-time"});
    return write_atomic(state_dir / kSeenFile, *text);
}

std::vector<FailureRecord> retain_recent_failures(std::vector<FailureRecord> records, const release::DateTime& now) {
    const release::Instant at = now.instant();
    const release::Duration window{kFailureWindowSeconds, 0};
    std::vector<FailureRecord> kept;
    for (auto& record : records) {
        // Strict less-than: a failure exactly 604800 seconds old is dropped, while one 259200
        // seconds old is kept. A last_failure later than now gives a negative difference and is
        // kept.
        if (at - record.last_failure.instant() < window)
            kept.push_back(std::move(record));
    }
    return kept;
}

std::vector<FailureRecord> load_failures(const std::filesystem::path& state_dir, const release::DateTime& now) {
    auto bytes = read_whole_file(state_dir / kFailuresFile);
    if (!bytes.has_value())
        return {};
    auto records = parse_failures(*bytes);
    if (!records.has_value())
        return {};
    return retain_recent_failures(std::move(*records), now);
}

bool previously_failed(const std::filesystem::path& state_dir, const release::Version& version,
                       std::string_view sha256) {
    for (const auto& record : load_failures(state_dir, release::now_utc())) {
        // A record counts only with at least two failures for the same version and sha256 within
        // the window; a single failure does not block.
        if (record.version == version && record.sha256 == sha256 && record.failures > 1)
            return true;
    }
    return false;
}

IoResult write_atomic(const std::filesystem::path& target, std::span<const std::byte> bytes) {
    // For target seen.json, process 4242 and counter 0 the name is .seen.json.4242.0.tmp, placed
    // in the target's folder so the rename stays within one file system.
    std::string name = ".";
    name += detail::lenient_file_name(target);
    name += '.';
    name += std::to_string(detail::current_process_id());
    name += '.';
    name += std::to_string(TMP_COUNTER.fetch_add(1, std::memory_order_seq_cst));
    name += ".tmp";
    std::filesystem::path temp = target;
    temp.replace_filename(detail::path_from_utf8(name));

    // The temporary file is removed on any failure, and the remove's own error is ignored so the
    // first error is the one reported.
    auto failed = [&temp](std::error_code code) -> IoResult {
        (void)detail::remove_file(temp);
        return fail(IoError{code, {}});
    };

    auto opened = detail::OutFile::create_truncate(temp);
    if (!opened.has_value())
        return failed(opened.error());
    detail::OutFile file = std::move(opened).value();
    if (auto r = file.write_all(bytes); !r.has_value()) {
        file.close();
        return failed(r.error());
    }
    if (auto r = file.sync(); !r.has_value()) {
        file.close();
        return failed(r.error());
    }
    // After a successful rename the temporary name no longer exists; on failure it still does, and
    // failed removes it.
    if (auto r = file.rename_over(target); !r.has_value()) {
        file.close();
        return failed(r.error());
    }
    file.close();
    return {};
}

IoResult write_atomic(const std::filesystem::path& target, std::string_view text) {
    return write_atomic(target, std::as_bytes(std::span<const char>(text.data(), text.size())));
}

IoResult remove_if_exists(const std::filesystem::path& path) {
    auto removed = detail::remove_file(path);
    // A missing file counts as success; any other error is returned.
    if (!removed.has_value() && !detail::is_not_found(removed.error()))
        return fail(IoError{removed.error(), {}});
    return {};
}

}  // namespace velmora::updater
