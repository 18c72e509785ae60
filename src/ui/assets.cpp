/*
 * Loads SVG documents through a per-window cache. On the first request for a path it reads the
 * bytes through the source's load operation and parses them. It then stores the outcome under that
 * path, whether a document or an error. Later requests return that stored Result, so a missing or
 * broken asset is never loaded again.
 */
#include "ui/assets.h"

namespace velmora::ui {

namespace {
UiError missing(std::string_view path) {
    UiError e;
    e.kind = UiError::Kind::AssetMissing;
    e.path = std::string(path);
    return e;
}
}  // namespace

Result<std::shared_ptr<const SvgDocument>, UiError> load_svg(SvgCache& cache, std::string_view path) {
    auto it = cache.entries.find(std::string(path));
    if (it != cache.entries.end()) return it->second;

    auto make = [&]() -> Result<std::shared_ptr<const SvgDocument>, UiError> {
        // A source without a load operation treats every asset as missing.
        if (!cache.source.load) return fail(missing(path));
        auto bytes = cache.source.load(path);
        if (!bytes.has_value()) {
            UiError e = bytes.error();
            // A source error keeps its own path if it has one; otherwise it takes the path that
            // was requested.
            if (e.path.empty()) e.path = std::string(path);
            return fail(std::move(e));
        }
        // nullopt means the source has no data for this path, which is reported as AssetMissing.
        if (!bytes.value()) return fail(missing(path));
        auto doc = parse_svg(bytes.value()->view());
        if (!doc.has_value()) {
            UiError e = doc.error();
            e.path = std::string(path);
            return fail(std::move(e));
        }
        return std::make_shared<const SvgDocument>(std::move(doc).value());
    };
    // make() runs only after the lookup missed and reads only cache.source, so this emplace always
    // inserts a new entry.
    auto [pos, inserted] = cache.entries.emplace(std::string(path), make());
    (void)inserted;
    return pos->second;
}

}  // namespace velmora::ui
