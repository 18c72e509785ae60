/*
 * Serves the 48 icons from one X-macro list that expands into name, variant-name and asset-path
 * tables. All of them are in Icon order, which a compile-time check enforces, and they line up by
 * index with detail::kIconDocuments. Lookups by Icon clamp the index and read the tables directly.
 * IconAssets::load works the other way, from a path to a document: a compile-time index buckets
 * the paths by byte length, so only paths of the requested length are compared. Every returned
 * view and SharedString points into static storage.
 */
#include "kit/icons.h"

#include "kit/icon_documents.h"

namespace velmora::kit {
namespace {

// Each entry pairs an enumerator with its name. The order here must match the Icon enumeration and
// kIconDocuments, since all the tables are indexed by the enum value.
#define VELMORA_KIT_ICONS(ENTRY)              \
    ENTRY(Activity, "activity")               \
    ENTRY(ArrowLeft, "arrow-left")            \
    ENTRY(Check, "check")                     \
    ENTRY(ChevronDown, "chevron-down")        \
    ENTRY(ChevronRight, "chevron-right")      \
    ENTRY(ChevronUp, "chevron-up")            \
    ENTRY(CircleCheck, "circle-check")        \
    ENTRY(Clock, "clock")                     \
    ENTRY(Copy, "copy")                       \
    ENTRY(Cpu, "cpu")                         \
    ENTRY(Crown, "crown")                     \
    ENTRY(Download, "download")               \
    ENTRY(Ellipsis, "ellipsis")               \
    ENTRY(Eye, "eye")                         \
    ENTRY(Globe, "globe")                     \
    ENTRY(HeadphoneOff, "headphone-off")      \
    ENTRY(Headphones, "headphones")           \
    ENTRY(House, "house")                     \
    ENTRY(Info, "info")                       \
    ENTRY(Laptop, "laptop")                   \
    ENTRY(LoaderCircle, "loader-circle")      \
    ENTRY(Lock, "lock")                       \
    ENTRY(LogOut, "log-out")                  \
    ENTRY(Mic, "mic")                         \
    ENTRY(MicOff, "mic-off")                  \
    ENTRY(Monitor, "monitor")                 \
    ENTRY(Package, "package")                 \
    ENTRY(Pencil, "pencil")                   \
    ENTRY(Play, "play")                       \
    ENTRY(Plus, "plus")                       \
    ENTRY(RefreshCw, "refresh-cw")            \
    ENTRY(Search, "search")                   \
    ENTRY(Send, "send")                       \
    ENTRY(Settings, "settings")               \
    ENTRY(Signal, "signal")                   \
    ENTRY(SignalLow, "signal-low")            \
    ENTRY(SignalMedium, "signal-medium")      \
    ENTRY(Ticket, "ticket")                   \
    ENTRY(Trash2, "trash-2")                  \
    ENTRY(TriangleAlert, "triangle-alert")    \
    ENTRY(UserPlus, "user-plus")              \
    ENTRY(UserRound, "user-round")            \
    ENTRY(UserX, "user-x")                    \
    ENTRY(Users, "users")                     \
    ENTRY(Volume2, "volume-2")                \
    ENTRY(VolumeX, "volume-x")                \
    ENTRY(WifiOff, "wifi-off")                \
    ENTRY(X, "x")

#define VELMORA_KIT_NAME(variant, name) name,
// Stringizing gives the enumerator's spelling, for example Trash2 gives "Trash2".
#define VELMORA_KIT_VARIANT(variant, name) #variant,
// Adjacent literals join at compile time, for example "icons/" "trash-2" ".svg" becomes
// "icons/trash-2.svg".
#define VELMORA_KIT_PATH(variant, name) "icons/" name ".svg",
#define VELMORA_KIT_VALUE(variant, name) Icon::variant,

constexpr std::array<std::string_view, kIconCount> kNames = {VELMORA_KIT_ICONS(VELMORA_KIT_NAME)};
constexpr std::array<std::string_view, kIconCount> kVariants = {VELMORA_KIT_ICONS(VELMORA_KIT_VARIANT)};
constexpr std::array<std::string_view, kIconCount> kPaths = {VELMORA_KIT_ICONS(VELMORA_KIT_PATH)};

// The table above lists the icons in the enumeration's order.
constexpr bool in_enum_order() {
    // Each enumerator must equal its position in the list, so an entry out of place fails the
    // static_assert below.
    constexpr Icon values[] = {VELMORA_KIT_ICONS(VELMORA_KIT_VALUE)};
    for (std::size_t i = 0; i < kIconCount; ++i) {
        if (static_cast<std::size_t>(values[i]) != i) return false;
    }
    return std::size(values) == kIconCount;
}
static_assert(in_enum_order());

#undef VELMORA_KIT_VALUE
#undef VELMORA_KIT_PATH
#undef VELMORA_KIT_VARIANT
#undef VELMORA_KIT_NAME
#undef VELMORA_KIT_ICONS

// Asset paths are 11 ("icons/x.svg") to 24 ("icons/triangle-alert.svg")
// bytes long; a path of any other length is a miss without a comparison.
constexpr std::size_t kShortestPath = 11;
constexpr std::size_t kLongestPath = 24;

// For each length, the first and one-past-last index into kByLength.
struct LengthIndex {
    // begin has one extra slot, so begin[len + 1] exists even for len 24. icons holds the icon
    // indices grouped by path length.
    std::array<std::uint8_t, kLongestPath + 2> begin{};
    std::array<std::uint8_t, kIconCount> icons{};
};

// A counting pass: for each length from 0 to 24, begin[len] records how many paths came before,
// then the icons of that length are appended in Icon order. "icons/x.svg" is the only 11-byte
// path, so begin[11] is 0 and begin[12] is 1.
constexpr LengthIndex make_length_index() {
    LengthIndex index;
    std::size_t k = 0;
    for (std::size_t len = 0; len <= kLongestPath; ++len) {
        index.begin[len] = static_cast<std::uint8_t>(k);
        for (std::size_t i = 0; i < kIconCount; ++i) {
            if (kPaths[i].size() == len) index.icons[k++] = static_cast<std::uint8_t>(i);
        }
    }
    index.begin[kLongestPath + 1] = static_cast<std::uint8_t>(k);
    return index;
}

constexpr LengthIndex kByLength = make_length_index();
// A path longer than 24 bytes would be left out of the index and could never be loaded.
static_assert(kByLength.begin[kLongestPath + 1] == kIconCount, "every asset path is 11 to 24 bytes long");
static_assert(kByLength.begin[kShortestPath] == 0, "no asset path is shorter than 11 bytes");

std::size_t index_of(Icon icon) {
    // Out-of-range values (a cast from a stored byte) fall back to the first icon
    // rather than reading past the tables.
    const auto i = static_cast<std::size_t>(icon);
    return i < kIconCount ? i : 0;
}

}  // namespace

std::string_view icon_name(Icon icon) { return kNames[index_of(icon)]; }
std::string_view icon_variant_name(Icon icon) { return kVariants[index_of(icon)]; }
std::string_view icon_asset_path(Icon icon) { return kPaths[index_of(icon)]; }
std::string_view icon_document(Icon icon) { return detail::kIconDocuments[index_of(icon)]; }
std::string_view icon_license_text() { return detail::kIconLicenseText; }

// The element names the icon by asset path, which IconAssets::load maps back to the embedded
// document.
ui::Element icon(Icon which, float size, ui::Color color) {
    return ui::svg(ui::SharedString::from_static(icon_asset_path(which)))
        .w(size)
        .h(size)
        .flex_none()
        .text_color(color);
}

Result<std::optional<ui::SharedString>, ui::UiError> IconAssets::load(std::string_view path) {
    // A length outside the range returns an empty optional rather than an error.
    if (path.size() < kShortestPath || path.size() > kLongestPath) return std::optional<ui::SharedString>();
    // Only the bucket for this length is scanned; "icons/x.svg" is checked against a single entry.
    for (std::size_t k = kByLength.begin[path.size()]; k < kByLength.begin[path.size() + 1]; ++k) {
        const std::size_t i = kByLength.icons[k];
        if (kPaths[i] == path) return std::optional(ui::SharedString::from_static(detail::kIconDocuments[i]));
    }
    return std::optional<ui::SharedString>();
}

// A linear pass over all paths. An empty prefix or "icons/" returns all 48; a prefix that matches
// nothing returns an empty vector.
Result<std::vector<ui::SharedString>, ui::UiError> IconAssets::list(std::string_view prefix) {
    std::vector<ui::SharedString> paths;
    for (std::string_view p : kPaths) {
        if (p.starts_with(prefix)) paths.push_back(ui::SharedString::from_static(p));
    }
    return paths;
}

// Two plain function pointers with no state, which is why the operations are static.
ui::AssetSource IconAssets::source() {
    return ui::AssetSource{&IconAssets::load, &IconAssets::list};
}

}  // namespace velmora::kit
