// AssetSource: where the application's assets (the icon documents) come from,
// and SvgCache: the window's parsed SVG documents by asset path.
//
// The source is a table of operations given to the application when it is
// created; its operations may be called from any thread, so an implementation
// must be safe for that (constant tables are). The cache belongs to one window
// and is used on the UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "ui/error.h"
#include "ui/shared_string.h"
#include "ui/svg.h"

namespace velmora::ui {

struct AssetSource {
    // The bytes stored under path (constant bytes lent through
    // SharedString::from_static, or an owned copy), no data (nullopt, not an
    // error), or an error.
    std::function<Result<std::optional<SharedString>, UiError>(std::string_view path)> load;
    // Every asset path that starts with prefix.
    std::function<Result<std::vector<SharedString>, UiError>(std::string_view prefix)> list;
};

struct SvgCache {
    AssetSource source;
    // One entry per path asked for, success or failure, so a broken or missing
    // asset is looked at once, not on every frame.
    std::unordered_map<std::string, Result<std::shared_ptr<const SvgDocument>, UiError>> entries;
};

// The parsed document under path: loaded and parsed on first use, then kept.
// No data is UiError::AssetMissing.
Result<std::shared_ptr<const SvgDocument>, UiError> load_svg(SvgCache& cache, std::string_view path);

}  // namespace velmora::ui
