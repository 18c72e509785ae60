// Direct2D, DirectWrite and WIC resources of one application, and the drawing
// primitives the draw-list renderer is made of.
//
// Ownership: AppCore owns one Graphics (made with its first window or image);
// windows hold their own swap chains made from its device. UI thread only.
//
// Everything is drawn in logical pixels: the device context's DPI carries the
// window's scale. Shapes are drawn as polygons and polylines only, because
// Wine's Direct2D draws a cubic Bezier as one quadratic (an S-curve becomes a
// chord) and draws nothing for arcs, layers with masks and effects.
#pragma once

#include "ui/win/windows_include.h"

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <dxgi1_2.h>
#include <wincodec.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "base/win/unique_handle.h"
#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/style.h"
#include "ui/error.h"

namespace velmora::ui {

// What a text is laid out with. The same record serves measuring (layout)
// and drawing, so a text is drawn exactly as it was measured.
struct TextParams {
    std::string_view family;  // empty: the default face
    float size = 14;
    float line_height = 20;
    float weight = 400;
    bool wrap = true;
    enum class Align : std::uint8_t { Left, Center, Right } align = Align::Left;
};

struct TextMetrics {
    float width = 0;
    float height = 0;
};

// DirectWrite behind a cache: the layout rebuilds its tree on every frame, and
// creating a text layout costs tens of microseconds (more under Wine).
struct TextSystem {
    ComPtr<IDWriteFactory> factory;
    ComPtr<IDWriteFontCollection> fonts;
    std::unordered_map<std::string, std::wstring> families;  // requested -> installed
    std::unordered_map<std::string, ComPtr<IDWriteTextFormat>> formats;
    std::unordered_map<std::string, TextMetrics> measures;

    // The installed family used for `family`: itself if installed, else the
    // first installed of the default list, else the collection's first family.
    // DirectWrite has no automatic fallback for a missing family: it draws
    // nothing (seen under Wine).
    const std::wstring& resolve_family(std::string_view family);
    bool has_family(std::wstring_view family) const;

    // Width and height of `text` laid out with `params`; `max_width` < 0 means
    // no limit (and a wrapping text then stays on its natural lines).
    TextMetrics measure(std::string_view text, const TextParams& params, float max_width);

    // A layout of `text` in a box of `width`: the one used for drawing.
    ComPtr<IDWriteTextLayout> layout(std::string_view text, const TextParams& params, float width);
};

Result<void, UiError> init_text_system(TextSystem& text);

struct Graphics {
    ComPtr<ID2D1Factory1> d2d;
    ComPtr<IWICImagingFactory> wic;
    TextSystem text;

    // Device resources; dropped and made again after a device loss.
    ComPtr<ID3D11Device> d3d;
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<ID2D1Device> device;
    ComPtr<ID2D1DeviceContext> dc;
    ComPtr<ID2D1SolidColorBrush> brush;
    ComPtr<ID2D1StrokeStyle> round_stroke;
    std::uint64_t device_generation = 0;
};

Result<std::unique_ptr<Graphics>, UiError> make_graphics();
// Makes the device resources if they are missing (first use, after a loss).
Result<void, UiError> ensure_device(Graphics& g);
void drop_device(Graphics& g);

// An 8-bit RGBA image, rows top to bottom, not premultiplied.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// --- drawing primitives (between BeginDraw and EndDraw on g.dc) ---

D2D1_COLOR_F to_d2d(Color c);

// A rounded rectangle as a closed polygon: corner arcs flattened here.
void add_rounded_figure(ID2D1GeometrySink* sink, const Rect& r, const Corners& radii);

void fill_rounded(Graphics& g, const Rect& r, const Corners& radii, Color c);
// The ring between the outer shape and the inner shape (the inner inset by
// `widths`): borders, the focus band and spread shadows.
void fill_ring(Graphics& g, const Rect& outer, const Corners& outer_radii, const Edges& widths, Color c);

// A CSS linear gradient: `angle_degrees` 0 runs bottom to top, 90 left to
// right; interpolated in sRGB; clamped beyond the first and last stop.
void fill_linear_gradient(Graphics& g, const Rect& r, const Corners& radii, float angle_degrees,
                          std::span<const GradientStop> stops);

// A box shadow drawn as plain geometry (Wine draws no shadow effect): the
// element's shape grown by `spread`, moved by the offset; a blur is drawn as a
// few fading bands. Nothing is drawn inside the element's own shape when the
// offset is zero.
void draw_box_shadow(Graphics& g, const Rect& element, const Corners& radii, Point offset, float blur,
                     float spread, Color c);

// Open or closed polylines stroked with round caps and joins.
void stroke_polyline(Graphics& g, std::span<const Point> points, bool closed, float width, Color c);

void draw_text(Graphics& g, std::string_view text, const TextParams& params, const Rect& box, Color c);

// The caption-button glyphs of "Segoe MDL2 Assets" (minimise, maximise,
// restore, close) as 1-pixel lines, for systems without that font (Wine).
// Returns false when `text` is not one of those glyphs.
bool draw_caption_glyph_fallback(Graphics& g, std::string_view text, float size, const Rect& box, Color c);

void push_clip(Graphics& g, const Rect& r);
void pop_clip(Graphics& g);

// --- targets ---

// Draws with `draw` into an offscreen bitmap of `pixel_width` x `pixel_height`
// at `scale` (device pixels per logical pixel) and reads it back.
Result<Image, UiError> render_offscreen(Graphics& g, int pixel_width, int pixel_height, float scale,
                                              const std::function<void(Graphics&)>& draw);

// Encodes `image` in the format that `path`'s extension names (.png, .bmp,
// .jpg/.jpeg, .tif/.tiff) and writes it in one replace; a failure leaves no
// file behind.
Result<void, UiError> save_image(Graphics& g, const Image& image, const std::wstring& path);

}  // namespace velmora::ui
