// The kit's 48 line icons: the `Icon` enumeration, their names and asset
// paths, the built-in SVG documents, the `icon` builder, and `IconAssets`, the
// application's asset source that serves the documents.
//
// The documents are constant bytes generated from the Lucide icon set (ISC
// licence) by tools/icons/generate.mjs; icon_license_text() is that licence as
// the program prints it. Everything here is constant: IconAssets may be called
// from any thread; `icon` runs on the UI thread during a render.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "ui/assets.h"
#include "ui/color.h"
#include "ui/element.h"
#include "ui/error.h"
#include "ui/shared_string.h"

namespace velmora::kit {

// In ascending byte order of the icon names.
enum class Icon : std::uint8_t {
    Activity,
    ArrowLeft,
    Check,
    ChevronDown,
    ChevronRight,
    ChevronUp,
    CircleCheck,
    Clock,
    Copy,
    Cpu,
    Crown,
    Download,
    Ellipsis,
    Eye,
    Globe,
    HeadphoneOff,
    Headphones,
    House,
    Info,
    Laptop,
    LoaderCircle,
    Lock,
    LogOut,
    Mic,
    MicOff,
    Monitor,
    Package,
    Pencil,
    Play,
    Plus,
    RefreshCw,
    Search,
    Send,
    Settings,
    Signal,
    SignalLow,
    SignalMedium,
    Ticket,
    Trash2,
    TriangleAlert,
    UserPlus,
    UserRound,
    UserX,
    Users,
    Volume2,
    VolumeX,
    WifiOff,
    X,
};

inline constexpr std::size_t kIconCount = 48;

// An optional icon in one byte: 255 is none.
struct MaybeIcon {
    std::uint8_t value = 255;

    constexpr MaybeIcon() = default;
    constexpr MaybeIcon(Icon icon) : value(static_cast<std::uint8_t>(icon)) {}
    constexpr MaybeIcon(std::nullopt_t) {}

    constexpr bool has_value() const { return value < kIconCount; }
    constexpr Icon operator*() const { return static_cast<Icon>(value); }
    constexpr bool operator==(const MaybeIcon&) const = default;
};

// "trash-2".
std::string_view icon_name(Icon icon);
// "Trash2": the name in upper camel case.
std::string_view icon_variant_name(Icon icon);
// "icons/trash-2.svg".
std::string_view icon_asset_path(Icon icon);
// The icon's SVG document (constant bytes).
std::string_view icon_document(Icon icon);

// The icon set's licence text as --icon-license prints it: a heading line,
// an empty line and the ISC licence, every line ending in CR LF.
std::string_view icon_license_text();

// An SVG element of the icon, size × size, flex none, drawn in `color`.
ui::Element icon(Icon icon, float size, ui::Color color);

// The application's asset source: the 48 documents under their asset paths.
struct IconAssets {
    // The document whose asset path equals `path` byte for byte, lent as
    // constant bytes; no data for any other path. Never an error.
    static Result<std::optional<ui::SharedString>, ui::UiError> load(std::string_view path);
    // The asset paths starting with `prefix`, in Icon order. Never an error.
    static Result<std::vector<ui::SharedString>, ui::UiError> list(std::string_view prefix);
    // Both, as the framework's table of operations.
    static ui::AssetSource source();
};

}  // namespace velmora::kit
