/*
 * Wraps Direct2D, DirectWrite and WIC for the UI. A TextSystem resolves font families, caches text
 * formats and measurements, and builds layouts. A Graphics record holds the factory, a device
 * context made on demand, one solid brush and a round stroke style. The solid-colour draw calls
 * recolour that shared brush and draw into whatever target the device context has, so they run
 * between BeginDraw and EndDraw after ensure_device has succeeded. drop_device releases the device
 * after a loss, and the next ensure_device rebuilds it. render_offscreen draws into a bitmap and
 * reads it back as straight RGBA, and save_image encodes such an image and replaces the target
 * file in one rename.
 */
#include "ui/win/graphics.h"

#include "ui/win/windows_include.h"
#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/utf8.h"
#include "base/win/utf16.h"
#include "ui/win/win_errors.h"

namespace velmora::ui {
namespace {

// The default face and the faces tried after it. The system UI face first;
// under Wine it is usually missing, and the Linux faces stand in.
constexpr const wchar_t* kDefaultFamilies[] = {
    L"Segoe UI", L"Tahoma", L"Arial", L"DejaVu Sans", L"Liberation Sans", L"Noto Sans",
};

// Builds a cache key from the text, a 0x1f separator, the family, then size, line height, weight,
// wrap flag, alignment and width printed with %g, for example "Hi\x1fX|14|20|400|1|0|120". With
// empty text and width 0 it keys the text formats, which depend on neither.
std::string text_key(std::string_view text, const TextParams& p, float width) {
    std::string key;
    key.reserve(text.size() + p.family.size() + 48);
    key.append(text);
    key.push_back('\x1f');
    key.append(p.family);
    char nums[96];
    std::snprintf(nums, sizeof nums, "|%g|%g|%g|%d|%d|%g", p.size, p.line_height, p.weight, p.wrap ? 1 : 0,
                  static_cast<int>(p.align), width);
    key.append(nums);
    return key;
}

// The defaults, 0.8 and 0.2 of the em, stand whenever the face cannot be looked up.
struct FaceMetrics {
    float ascent = 0.8f;   // of the em
    float descent = 0.2f;  // of the em
};

// Finds the family, takes its first font at this weight with normal stretch and style, and divides
// the design-unit ascent and descent by designUnitsPerEm. For example, 1900 and 500 over 2048 give
// 0.928 and 0.244. Any failed step returns the defaults.
FaceMetrics face_metrics(IDWriteFontCollection* fonts, const std::wstring& family, int weight) {
    FaceMetrics m;
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (FAILED(fonts->FindFamilyName(family.c_str(), &index, &exists)) || !exists)
        return m;
    ComPtr<IDWriteFontFamily> fam;
    if (FAILED(fonts->GetFontFamily(index, fam.put())))
        return m;
    ComPtr<IDWriteFont> font;
    if (FAILED(fam->GetFirstMatchingFont(static_cast<DWRITE_FONT_WEIGHT>(weight), DWRITE_FONT_STRETCH_NORMAL,
                                         DWRITE_FONT_STYLE_NORMAL, font.put())))
        return m;
    DWRITE_FONT_METRICS fm{};
    font->GetMetrics(&fm);
    // A zero em size would divide by zero, so the defaults are kept.
    if (fm.designUnitsPerEm == 0)
        return m;
    m.ascent = static_cast<float>(fm.ascent) / fm.designUnitsPerEm;
    m.descent = static_cast<float>(fm.descent) / fm.designUnitsPerEm;
    return m;
}

// Rounds and clamps to 1..999, the range DirectWrite weights take: 400.6 gives 401, 0 gives 1 and
// 1200 gives 999.
int weight_of(float weight) { return std::clamp(static_cast<int>(std::lround(weight)), 1, 999); }

// Grows the rectangle by `by` on every side, and a negative value shrinks it. Size never drops
// below zero: {10,10,20,20} grown by 5 is {5,5,30,30}, and grown by -15 it is {25,25,0,0}.
Rect inflate(const Rect& r, float by) {
    return Rect{r.x - by, r.y - by, std::max(0.0f, r.width + 2 * by), std::max(0.0f, r.height + 2 * by)};
}

// Only rounded corners grow, and never below zero. A radius of 0 stays 0, so a spread shadow of a
// square box keeps square corners.
Corners grow(const Corners& c, float by) {
    auto g = [by](float r) { return r > 0 ? std::max(0.0f, r + by) : 0.0f; };
    return Corners{g(c.top_left), g(c.top_right), g(c.bottom_right), g(c.bottom_left)};
}

// CSS: radii that do not fit are all scaled down by one factor.
Corners fit_radii(const Rect& r, Corners c) {
    // The smallest factor over the four sides wins. For example, with width 100 and top radii 80
    // and 40, f is 100/120, about 0.833, and all four radii shrink by it, making those two 66.7
    // and 33.3.
    float f = 1.0f;
    auto check = [&f](float side, float a, float b) {
        // The a + b > 0 test keeps a zero or negative side with zero radii from dividing by zero.
        if (a + b > side && a + b > 0)
            f = std::min(f, side / (a + b));
    };
    check(r.width, c.top_left, c.top_right);
    check(r.width, c.bottom_left, c.bottom_right);
    check(r.height, c.top_left, c.bottom_left);
    check(r.height, c.top_right, c.bottom_right);
    c.top_left *= f;
    c.top_right *= f;
    c.bottom_right *= f;
    c.bottom_left *= f;
    return c;
}

// Appends a quarter circle around (cx, cy) from from_deg to from_deg + 90 in y-down coordinates,
// so 180 starts at the left and 270 at the top. It uses n segments and n + 1 points, where n is
// ceil(r / 1.5) + 2 clamped to 3..16. For example, r = 6 gives 6 segments and r = 30 gives 16. A
// zero radius adds only the sharp corner point.
void add_corner(std::vector<D2D1_POINT_2F>& pts, float cx, float cy, float r, float from_deg) {
    if (r <= 0) {
        pts.push_back({cx, cy});
        return;
    }
    int n = std::clamp(static_cast<int>(std::ceil(r / 1.5f)) + 2, 3, 16);
    for (int i = 0; i <= n; ++i) {
        float a = (from_deg + 90.0f * i / n) * std::numbers::pi_v<float> / 180.0f;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
}

// A path geometry whose figures `add` writes into its open sink; none when
// Direct2D refuses (the shape is then not drawn).
template <class AddFigures>
ComPtr<ID2D1PathGeometry> make_geometry(Graphics& g, AddFigures&& add) {
    ComPtr<ID2D1PathGeometry> geo;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(g.d2d->CreatePathGeometry(geo.put())) || FAILED(geo->Open(sink.put())))
        return {};
    // `add` writes between Open and Close, and a failed Close discards the whole geometry.
    add(sink.get());
    if (FAILED(sink->Close()))
        return {};
    return geo;
}

// Every solid draw shares g.brush, so the colour must be set just before each draw.
void set_color(Graphics& g, Color c) { g.brush->SetColor(to_d2d(c)); }

// Horizontal DPI over 96: 144 DPI gives 1.5.
float dc_scale(Graphics& g) {
    float dx = 96, dy = 96;
    g.dc->GetDpi(&dx, &dy);
    return dx / 96.0f;
}

}  // namespace

// --- text ---

Result<void, UiError> init_text_system(TextSystem& text) {
    // Creates a shared DirectWrite factory and the system font collection, without checking for
    // font updates. Either failure is reported as a Direct2D error.
    HRESULT hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                     reinterpret_cast<IUnknown**>(text.factory.put()));
    if (FAILED(hr))
        return fail(com_error(hr, "Direct2D"));
    hr = text.factory->GetSystemFontCollection(text.fonts.put(), FALSE);
    if (FAILED(hr))
        return fail(com_error(hr, "Direct2D"));
    return {};
}

bool TextSystem::has_family(std::wstring_view family) const {
    UINT32 index = 0;
    BOOL exists = FALSE;
    // Copied because FindFamilyName needs a null-terminated string.
    std::wstring name(family);
    return SUCCEEDED(fonts->FindFamilyName(name.c_str(), &index, &exists)) && exists;
}

// Maps a requested UTF-8 family to one that is installed. It tries the request first, then
// kDefaultFamilies in order, then the first family of the collection. The answer is cached per
// requested name, so each name is looked up once, even when nothing is found and the cached result
// is empty.
const std::wstring& TextSystem::resolve_family(std::string_view family) {
    std::string key(family);
    if (auto it = families.find(key); it != families.end())
        return it->second;
    std::wstring chosen;
    if (!family.empty() && has_family(utf8_to_utf16(family)))
        chosen = utf8_to_utf16(family);
    for (const wchar_t* f : kDefaultFamilies) {
        if (!chosen.empty())
            break;
        if (has_family(f))
            chosen = f;
    }
    // Last resort: the first localized name of the first family. GetStringLength excludes the
    // terminator, so the buffer gets length + 1 and is trimmed afterwards.
    if (chosen.empty() && fonts->GetFontFamilyCount() > 0) {
        ComPtr<IDWriteFontFamily> first;
        ComPtr<IDWriteLocalizedStrings> names;
        if (SUCCEEDED(fonts->GetFontFamily(0, first.put())) && SUCCEEDED(first->GetFamilyNames(names.put()))) {
            UINT32 length = 0;
            if (SUCCEEDED(names->GetStringLength(0, &length))) {
                chosen.resize(length + 1);
                if (SUCCEEDED(names->GetString(0, chosen.data(), length + 1)))
                    chosen.resize(length);
                else
                    chosen.clear();
            }
        }
    }
    return families.emplace(std::move(key), std::move(chosen)).first->second;
}

// Text formats are cached per family, size, line height, weight, wrap and alignment. The layout is
// then built at the given width (at least 1) and a height of 1e6, so it is never cut off
// vertically. The result is empty if the format cannot be made or CreateTextLayout fails, and
// callers check is_valid.
ComPtr<IDWriteTextLayout> TextSystem::layout(std::string_view text, const TextParams& p, float width) {
    const std::wstring& family = resolve_family(p.family);
    int weight = weight_of(p.weight);
    // The key uses the requested family name, and resolve_family maps that name to the same face
    // every time.
    std::string format_key = text_key({}, p, 0);
    auto it = formats.find(format_key);
    if (it == formats.end()) {
        ComPtr<IDWriteTextFormat> format;
        if (FAILED(factory->CreateTextFormat(family.c_str(), nullptr, static_cast<DWRITE_FONT_WEIGHT>(weight),
                                             DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                             std::max(p.size, 0.1f), L"ru-ru", format.put())))
            return {};
        // One line every line_height, the glyphs centred in it as CSS does
        // (half the leading above, half below).
        FaceMetrics fm = face_metrics(fonts.get(), family, weight);
        // For example, with size 16, line_height 24, ascent 0.9 and descent 0.25: content is 18.4
        // and the baseline is (24 - 18.4) / 2 + 14.4 = 17.2 from the line top.
        float content = (fm.ascent + fm.descent) * p.size;
        float baseline = (p.line_height - content) / 2 + fm.ascent * p.size;
        format->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, std::max(p.line_height, 0.1f), baseline);
        // Whole words: a word wider than the box stays whole, as the layout expects.
        if (!p.wrap)
            format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
        else if (FAILED(format->SetWordWrapping(DWRITE_WORD_WRAPPING_WHOLE_WORD)))
            format->SetWordWrapping(DWRITE_WORD_WRAPPING_WRAP);
        switch (p.align) {
        case TextParams::Align::Left:
            format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING);
            break;
        case TextParams::Align::Center:
            format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
            break;
        case TextParams::Align::Right:
            format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);
            break;
        }
        // Past 256 entries the whole cache is emptied rather than evicted entry by entry.
        if (formats.size() > 256)
            formats.clear();
        it = formats.emplace(format_key, std::move(format)).first;
    }
    std::wstring wide = utf8_to_utf16(text);
    ComPtr<IDWriteTextLayout> layout;
    factory->CreateTextLayout(wide.c_str(), static_cast<UINT32>(wide.size()), it->second.get(),
                              std::max(width, 1.0f), 1e6f, layout.put());
    return layout;
}

// Measures at Left alignment, since alignment moves lines but not their size. A negative max_width
// means unbounded and is laid out at 1e6. When no layout or metrics come back, the
// default-constructed result is returned and cached too.
TextMetrics TextSystem::measure(std::string_view text, const TextParams& params, float max_width) {
    std::string key = text_key(text, params, max_width);
    if (auto it = measures.find(key); it != measures.end())
        return it->second;
    TextParams p = params;
    p.align = TextParams::Align::Left;
    TextMetrics result;
    auto l = layout(text, p, max_width < 0 ? 1e6f : max_width);
    if (l.is_valid()) {
        DWRITE_TEXT_METRICS m{};
        if (SUCCEEDED(l->GetMetrics(&m))) {
            // Rounded up, so that a box exactly this wide never wraps its own text.
            result.width = std::ceil(m.widthIncludingTrailingWhitespace - 0.001f);
            result.height = m.height;
        }
    }
    // Same whole-cache reset as the formats, at 8192 entries.
    if (measures.size() > 8192)
        measures.clear();
    measures.emplace(std::move(key), result);
    return result;
}

// --- device ---

Result<std::unique_ptr<Graphics>, UiError> make_graphics() {
    // Makes only the single-threaded factory and the text system; the device comes later from
    // ensure_device.
    auto g = std::make_unique<Graphics>();
    D2D1_FACTORY_OPTIONS options{};
    HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                   g->d2d.put_void());
    if (FAILED(hr))
        return fail(com_error(hr, "Direct2D"));
    VELMORA_TRY(init_text_system(g->text));
    return g;
}

// Does nothing while a device context exists. Otherwise it tries a hardware device, then WARP, at
// feature levels 11.1 down to 10.0, with BGRA support, which Direct2D needs for interop.
Result<void, UiError> ensure_device(Graphics& g) {
    if (g.dc.is_valid())
        return {};
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                        D3D_FEATURE_LEVEL_10_0};
    HRESULT hr = E_FAIL;
    // The hardware device first; WARP (software) where there is none.
    for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
        hr = D3D11CreateDevice(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                               static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION, g.d3d.put(), nullptr,
                               nullptr);
        if (SUCCEEDED(hr))
            break;
    }
    if (FAILED(hr))
        return fail(com_error(hr, "Direct2D"));
    // Any failure in this chain releases what was made, so the next call starts from nothing.
    if (FAILED(hr = g.d3d.query(g.dxgi)) || FAILED(hr = g.d2d->CreateDevice(g.dxgi.get(), g.device.put())) ||
        FAILED(hr = g.device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, g.dc.put())) ||
        FAILED(hr = g.dc->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), g.brush.put()))) {
        drop_device(g);
        return fail(com_error(hr, "Direct2D"));
    }
    // Round caps, dashes and joins with a miter limit of 10; used by stroke_polyline.
    D2D1_STROKE_STYLE_PROPERTIES stroke{D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                        D2D1_LINE_JOIN_ROUND, 10.0f, D2D1_DASH_STYLE_SOLID, 0.0f};
    if (FAILED(hr = g.d2d->CreateStrokeStyle(&stroke, nullptr, 0, g.round_stroke.put()))) {
        drop_device(g);
        return fail(com_error(hr, "Direct2D"));
    }
    g.dc->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    // Counts successful creations, so a higher value means a new device.
    ++g.device_generation;
    return {};
}

// Releases device-dependent objects in reverse order of creation. The factory, text system and WIC
// factory are kept.
void drop_device(Graphics& g) {
    g.round_stroke.reset();
    g.brush.reset();
    g.dc.reset();
    g.device.reset();
    g.dxgi.reset();
    g.d3d.reset();
}

// --- primitives ---

D2D1_COLOR_F to_d2d(Color c) { return D2D1::ColorF(c.red(), c.green(), c.blue(), c.alpha()); }

// Fits the radii, then appends the top-left, top-right, bottom-right and bottom-left arcs in turn.
// The closed figure's joining lines form the straight edges. Each corner adds at most 17 points,
// so 72 covers all four.
void add_rounded_figure(ID2D1GeometrySink* sink, const Rect& r, const Corners& radii) {
    Corners c = fit_radii(r, radii);
    std::vector<D2D1_POINT_2F> pts;
    pts.reserve(72);
    add_corner(pts, r.x + c.top_left, r.y + c.top_left, c.top_left, 180);
    add_corner(pts, r.right() - c.top_right, r.y + c.top_right, c.top_right, 270);
    add_corner(pts, r.right() - c.bottom_right, r.bottom() - c.bottom_right, c.bottom_right, 0);
    add_corner(pts, r.x + c.bottom_left, r.bottom() - c.bottom_left, c.bottom_left, 90);
    sink->BeginFigure(pts.front(), D2D1_FIGURE_BEGIN_FILLED);
    sink->AddLines(pts.data() + 1, static_cast<UINT32>(pts.size() - 1));
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
}

namespace {

// Empty rectangles are skipped, a box without radii is one FillRectangle, and rounded boxes go
// through a path geometry. The brush is a parameter so gradients reuse this path.
void fill_shape(Graphics& g, const Rect& r, const Corners& radii, ID2D1Brush* brush) {
    if (r.width <= 0 || r.height <= 0)
        return;
    if (!radii.any()) {
        g.dc->FillRectangle(D2D1::RectF(r.x, r.y, r.right(), r.bottom()), brush);
        return;
    }
    auto geo = make_geometry(g, [&](ID2D1GeometrySink* sink) { add_rounded_figure(sink, r, radii); });
    if (!geo.is_valid())
        return;
    g.dc->FillGeometry(geo.get(), brush, nullptr);
}

}  // namespace

void fill_rounded(Graphics& g, const Rect& r, const Corners& radii, Color c) {
    // Fully transparent colours draw nothing.
    if (c.a == 0)
        return;
    set_color(g, c);
    fill_shape(g, r, radii, g.brush.get());
}

// Fills the band between `outer` and the box shrunk by the edge widths. Widths that swallow the
// box leave a zero-size inner box, and the whole outer shape is filled.
void fill_ring(Graphics& g, const Rect& outer, const Corners& outer_radii, const Edges& w, Color c) {
    if (c.a == 0 || outer.width <= 0 || outer.height <= 0)
        return;
    set_color(g, c);
    Rect inner{outer.x + w.left, outer.y + w.top, std::max(0.0f, outer.width - w.horizontal()),
               std::max(0.0f, outer.height - w.vertical())};
    if (!outer_radii.any()) {
        auto rect = [&](float x0, float y0, float x1, float y1) {
            if (x1 > x0 && y1 > y0)
                g.dc->FillRectangle(D2D1::RectF(x0, y0, x1, y1), g.brush.get());
        };
        // The top and bottom span the full width, and the sides fit between them, so no pixel is
        // painted twice and translucent borders keep an even alpha.
        rect(outer.x, outer.y, outer.right(), inner.y);                   // top
        rect(outer.x, inner.bottom(), outer.right(), outer.bottom());     // bottom
        rect(outer.x, inner.y, inner.x, inner.bottom());                  // left
        rect(inner.right(), inner.y, outer.right(), inner.bottom());      // right
        return;
    }
    Corners o = fit_radii(outer, outer_radii);
    // Each inner radius is the outer one minus the wider adjacent edge: radius 10 with left 2 and
    // top 4 gives 6.
    Corners in{std::max(0.0f, o.top_left - std::max(w.left, w.top)),
               std::max(0.0f, o.top_right - std::max(w.right, w.top)),
               std::max(0.0f, o.bottom_right - std::max(w.right, w.bottom)),
               std::max(0.0f, o.bottom_left - std::max(w.left, w.bottom))};
    auto geo = make_geometry(g, [&](ID2D1GeometrySink* sink) {
        // Alternate fill makes the inner figure a hole in the outer one.
        sink->SetFillMode(D2D1_FILL_MODE_ALTERNATE);
        add_rounded_figure(sink, outer, o);
        if (inner.width > 0 && inner.height > 0)
            add_rounded_figure(sink, inner, in);
    });
    if (!geo.is_valid())
        return;
    g.dc->FillGeometry(geo.get(), g.brush.get(), nullptr);
}

void fill_linear_gradient(Graphics& g, const Rect& r, const Corners& radii, float angle_degrees,
                          std::span<const GradientStop> stops) {
    // No stops, no gradient; positions are clamped to 0..1.
    if (stops.empty())
        return;
    std::vector<D2D1_GRADIENT_STOP> d2d_stops;
    for (const auto& s : stops)
        d2d_stops.push_back({std::clamp(s.position, 0.0f, 1.0f), to_d2d(s.color)});
    ComPtr<ID2D1GradientStopCollection> collection;
    // GAMMA_2_2: interpolation between the sRGB values, as CSS does.
    if (FAILED(g.dc->CreateGradientStopCollection(d2d_stops.data(), static_cast<UINT32>(d2d_stops.size()),
                                                  D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, collection.put())))
        return;
    // The CSS gradient line: through the centre at the angle, long enough
    // that the corners get the end colours.
    float a = angle_degrees * std::numbers::pi_v<float> / 180.0f;
    // A CSS angle: 0 points up and 90 points right. The length is |w·sin| + |h·cos|. A 200×100 box
    // at 90 degrees gives length 200 from the left edge to the right edge. A 100×100 box at 45
    // degrees gives 141.4, with the ends on the corners.
    float dx = std::sin(a), dy = -std::cos(a);
    float length = std::abs(r.width * dx) + std::abs(r.height * dy);
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES line{{cx - dx * length / 2, cy - dy * length / 2},
                                               {cx + dx * length / 2, cy + dy * length / 2}};
    ComPtr<ID2D1LinearGradientBrush> brush;
    if (FAILED(g.dc->CreateLinearGradientBrush(line, collection.get(), brush.put())))
        return;
    fill_shape(g, r, radii, brush.get());
}

// Handles three cases. Without blur or offset, it draws only the spread band, and nothing when
// spread is zero or less. Without blur but with an offset, it draws one solid offset shape. With
// blur, it uses fading bands.
void draw_box_shadow(Graphics& g, const Rect& element, const Corners& radii, Point offset, float blur,
                     float spread, Color c) {
    if (c.a == 0)
        return;
    if (blur <= 0 && offset.x == 0 && offset.y == 0) {
        // The hard-edged band around the element, nothing inside it (an
        // element without a background must not show it).
        if (spread > 0)
            fill_ring(g, inflate(element, spread), grow(radii, spread), Edges::all(spread), c);
        return;
    }
    Rect shape = inflate(element, spread);
    shape.x += offset.x;
    shape.y += offset.y;
    Corners shape_radii = grow(radii, spread);
    if (blur <= 0) {
        fill_rounded(g, shape, shape_radii, c);
        return;
    }
    // A blur approximated by bands that fade outwards.
    constexpr int kBands = 4;
    Color band = c;
    // Each band gets a quarter of the alpha, at least 1; where bands overlap the alpha adds up,
    // darkest over the shape itself.
    band.a = static_cast<std::uint8_t>(std::max(1, c.a / kBands));
    for (int i = 0; i < kBands; ++i) {
        // The bands grow by blur/2, blur/4, 0 and -blur/4: blur 8 gives 4, 2, 0 and -2.
        float grow_by = blur / 2 * (1.0f - 2.0f * i / kBands);
        fill_rounded(g, inflate(shape, grow_by), grow(shape_radii, grow_by), band);
    }
}

// Fewer than two points or a transparent colour draw nothing. The figure is hollow, and `closed`
// joins the last point back to the first. Needs round_stroke, which ensure_device makes.
void stroke_polyline(Graphics& g, std::span<const Point> points, bool closed, float width, Color c) {
    if (points.size() < 2 || c.a == 0)
        return;
    auto geo = make_geometry(g, [&](ID2D1GeometrySink* sink) {
        sink->BeginFigure({points[0].x, points[0].y}, D2D1_FIGURE_BEGIN_HOLLOW);
        for (std::size_t i = 1; i < points.size(); ++i)
            sink->AddLine({points[i].x, points[i].y});
        sink->EndFigure(closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
    });
    if (!geo.is_valid())
        return;
    set_color(g, c);
    g.dc->DrawGeometry(geo.get(), g.brush.get(), width, g.round_stroke.get());
}

void draw_text(Graphics& g, std::string_view text, const TextParams& params, const Rect& box, Color c) {
    if (text.empty() || c.a == 0)
        return;
    // A hair wider than the box: the measured width was rounded, and the text
    // must break where it broke when measured.
    auto layout = g.text.layout(text, params, box.width + 0.5f);
    if (!layout.is_valid())
        return;
    // For centred or right text the width goes back to the box, so alignment is measured against
    // the real box while line breaks stay as laid out.
    if (params.align != TextParams::Align::Left)
        layout->SetMaxWidth(std::max(box.width, 1.0f));
    set_color(g, c);
    // The layout's top-left corner is placed at the box origin.
    g.dc->DrawTextLayout({box.x, box.y}, layout.get(), g.brush.get(), D2D1_DRAW_TEXT_OPTIONS_NONE);
}

// Draws the minimise, maximise, restore and close caption glyphs with one-device-pixel lines, but
// only when `text` is exactly one of those four code points. Otherwise it returns false and draws
// nothing.
bool draw_caption_glyph_fallback(Graphics& g, std::string_view text, float size, const Rect& box, Color c) {
    if (text.empty())
        return false;
    const Utf8Step step = decode_utf8(text, 0);
    const char32_t cp = step.code_point;
    if (!step.valid || step.length != text.size() || (cp != 0xE921 && cp != 0xE922 && cp != 0xE923 && cp != 0xE8BB))
        return false;
    float scale = dc_scale(g);
    float px = 1.0f / scale;  // one device pixel
    // Snap to device pixel centres so that the 1-pixel lines stay sharp.
    auto snap = [scale](float v) { return (std::floor(v * scale) + 0.5f) / scale; };
    // The side is rounded to whole device pixels.
    float side = std::round(size * scale) / scale;
    float left = snap(box.x + (box.width - side) / 2);
    float top = snap(box.y + (box.height - side) / 2);
    // Right and bottom lie one device pixel inside, so the square's stroke covers exactly `side`
    // pixels.
    float right = left + side - px;
    float bottom = top + side - px;
    set_color(g, c);
    auto line = [&](float x0, float y0, float x1, float y1) {
        g.dc->DrawLine({x0, y0}, {x1, y1}, g.brush.get(), px);
    };
    auto square = [&](float l, float t, float r, float b) {
        g.dc->DrawRectangle(D2D1::RectF(l, t, r, b), g.brush.get(), px);
    };
    switch (cp) {
    case 0xE921: {  // minimise: one horizontal line through the middle
        float y = snap(box.y + box.height / 2);
        line(left, y, left + side, y);
        break;
    }
    case 0xE922:  // maximise: a square
        square(left, top, right, bottom);
        break;
    case 0xE923: {  // restore: a square with a second one behind it
        // The offset of the back square is 2 DIPs rounded to device pixels: at scale 1.25 it is 3
        // pixels, or 2.4 DIPs.
        float d = std::round(2 * scale) / scale;
        square(left, top + d, right - d, bottom);
        line(left + d, top, right, top);
        line(right, top, right, bottom - d);
        break;
    }
    case 0xE8BB: {  // close: a cross over the square of the maximise glyph
        // From corner to corner of its outer pixels, so that each diagonal
        // runs through the centres of exactly side pixels.
        float l = left - px / 2, t = top - px / 2, r = right + px / 2, b = bottom + px / 2;
        line(l, t, r, b);
        line(l, b, r, t);
        break;
    }
    }
    return true;
}

void push_clip(Graphics& g, const Rect& r) {
    // An aliased clip cuts on whole pixels; each push needs a matching pop_clip before EndDraw.
    g.dc->PushAxisAlignedClip(D2D1::RectF(r.x, r.y, r.right(), r.bottom()), D2D1_ANTIALIAS_MODE_ALIASED);
}

void pop_clip(Graphics& g) { g.dc->PopAxisAlignedClip(); }

// --- targets ---

Result<Image, UiError> render_offscreen(Graphics& g, int pixel_width, int pixel_height, float scale,
                                              const std::function<void(Graphics&)>& draw) {
    // Draws into a fresh bitmap of at least 1×1 pixels at 96 × scale DPI, so `draw` works in DIPs,
    // then copies it out as straight RGBA.
    VELMORA_TRY(ensure_device(g));
    auto graphics_error = [&g](HRESULT hr) {
        // On device-loss errors the device is dropped, so the next ensure_device rebuilds it.
        if (hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET) || hr == static_cast<HRESULT>(DXGI_ERROR_DEVICE_REMOVED) ||
               hr == static_cast<HRESULT>(DXGI_ERROR_DEVICE_RESET))
            drop_device(g);
        return fail(com_error(hr, "Direct2D"));
    };
    D2D1_SIZE_U size{static_cast<UINT32>(std::max(1, pixel_width)), static_cast<UINT32>(std::max(1, pixel_height))};
    float dpi = 96.0f * scale;
    D2D1_BITMAP_PROPERTIES1 target_props{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, dpi, dpi,
                                         D2D1_BITMAP_OPTIONS_TARGET, nullptr};
    ComPtr<ID2D1Bitmap1> target;
    HRESULT hr = g.dc->CreateBitmap(size, nullptr, 0, &target_props, target.put());
    if (FAILED(hr))
        return graphics_error(hr);
    // Replaces whatever target the context had; it is set back to none after drawing.
    g.dc->SetTarget(target.get());
    g.dc->SetDpi(dpi, dpi);
    g.dc->BeginDraw();
    g.dc->Clear(D2D1::ColorF(0, 0, 0, 0));
    draw(g);
    hr = g.dc->EndDraw();
    g.dc->SetTarget(nullptr);
    if (FAILED(hr))
        return graphics_error(hr);

    // Read back through a CPU-readable copy: a target bitmap cannot be mapped.
    D2D1_BITMAP_PROPERTIES1 read_props{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, dpi, dpi,
                                       D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, nullptr};
    ComPtr<ID2D1Bitmap1> readable;
    if (FAILED(hr = g.dc->CreateBitmap(size, nullptr, 0, &read_props, readable.put())))
        return graphics_error(hr);
    D2D1_POINT_2U origin{0, 0};
    D2D1_RECT_U all{0, 0, size.width, size.height};
    if (FAILED(hr = readable->CopyFromBitmap(&origin, target.get(), &all)))
        return graphics_error(hr);
    D2D1_MAPPED_RECT mapped{};
    if (FAILED(hr = readable->Map(D2D1_MAP_OPTIONS_READ, &mapped)))
        return graphics_error(hr);
    Image image;
    image.width = static_cast<int>(size.width);
    image.height = static_cast<int>(size.height);
    image.rgba.resize(static_cast<std::size_t>(size.width) * size.height * 4);
    for (UINT32 y = 0; y < size.height; ++y) {
        // Mapped rows may be longer than width × 4, so each row starts at its own pitch.
        const BYTE* src = mapped.bits + static_cast<std::size_t>(y) * mapped.pitch;
        std::uint8_t* dst = image.rgba.data() + static_cast<std::size_t>(y) * size.width * 4;
        for (UINT32 x = 0; x < size.width; ++x, src += 4, dst += 4) {
            std::uint8_t b = src[0], gr = src[1], r = src[2], a = src[3];
            // Rounded division: r = 64 at a = 128 gives (16320 + 64) / 128 = 128. Alpha 0 and 255
            // pass unchanged.
            if (a != 0 && a != 255) {  // premultiplied to straight
                r = static_cast<std::uint8_t>(std::min(255, (r * 255 + a / 2) / a));
                gr = static_cast<std::uint8_t>(std::min(255, (gr * 255 + a / 2) / a));
                b = static_cast<std::uint8_t>(std::min(255, (b * 255 + a / 2) / a));
            }
            dst[0] = r;
            dst[1] = gr;
            dst[2] = b;
            dst[3] = a;
        }
    }
    readable->Unmap();
    return image;
}

// The extension is taken after the last dot, but only if no slash follows it, and is lowercased.
// For example, "C:\out.v2\pic" has none and is refused.
Result<void, UiError> save_image(Graphics& g, const Image& image, const std::wstring& path) {
    std::wstring ext;
    if (auto dot = path.find_last_of(L'.'); dot != std::wstring::npos && path.find_first_of(L"\\/", dot) == std::wstring::npos)
        ext = path.substr(dot + 1);
    for (auto& ch : ext)
        ch = static_cast<wchar_t>(towlower(ch));
    GUID container;
    if (ext == L"png")
        container = GUID_ContainerFormatPng;
    else if (ext == L"bmp")
        container = GUID_ContainerFormatBmp;
    else if (ext == L"jpg" || ext == L"jpeg")
        container = GUID_ContainerFormatJpeg;
    else if (ext == L"tif" || ext == L"tiff")
        container = GUID_ContainerFormatTiff;
    else
        return fail(image_format_error(utf16_to_utf8_lossy(path)));
    // The buffer must hold exactly width × height × 4 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return fail(com_error(E_INVALIDARG, "image size", utf16_to_utf8_lossy(path)));

    auto write_error = [&path](HRESULT hr) { return fail(com_error(hr, "WIC image encoding", utf16_to_utf8_lossy(path))); };
    HRESULT hr = S_OK;
    // Made once and kept in g. CoCreateInstance needs COM on this thread.
    if (!g.wic.is_valid() && FAILED(hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                                          IID_IWICImagingFactory, g.wic.put_void())))
        return write_error(hr);

    // Encoded in memory first, so that a failure leaves no file.
    ComPtr<IStream> memory;
    if (FAILED(hr = CreateStreamOnHGlobal(nullptr, TRUE, memory.put())))
        return write_error(hr);
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(hr = g.wic->CreateEncoder(container, nullptr, encoder.put())) ||
        FAILED(hr = encoder->Initialize(memory.get(), WICBitmapEncoderNoCache)) ||
        FAILED(hr = encoder->CreateNewFrame(frame.put(), options.put())) ||
        FAILED(hr = frame->Initialize(options.get())) ||
        FAILED(hr = frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height))))
        return write_error(hr);
    // The encoder may answer with another format than asked (Wine's PNG
    // encoder gives 32bppBGRA for 32bppRGBA): write what it chose.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppRGBA;
    if (FAILED(hr = frame->SetPixelFormat(&format)))
        return write_error(hr);
    int channels;
    bool swap_red_blue;
    if (IsEqualGUID(format, GUID_WICPixelFormat32bppRGBA)) {
        channels = 4;
        swap_red_blue = false;
    } else if (IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
        channels = 4;
        swap_red_blue = true;
    } else if (IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        channels = 3;
        swap_red_blue = true;
    } else if (IsEqualGUID(format, GUID_WICPixelFormat24bppRGB)) {
        channels = 3;
        swap_red_blue = false;
    } else {
        return write_error(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
    }
    std::size_t stride = static_cast<std::size_t>(image.width) * channels;
    // Rows padded to 4 bytes, as WIC expects for 24-bit formats.
    stride = (stride + 3) & ~std::size_t{3};
    std::vector<BYTE> pixels(stride * image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
        BYTE* dst = pixels.data() + y * stride;
        for (int x = 0; x < image.width; ++x, src += 4, dst += channels) {
            dst[0] = swap_red_blue ? src[2] : src[0];
            dst[1] = src[1];
            dst[2] = swap_red_blue ? src[0] : src[2];
            if (channels == 4)
                dst[3] = src[3];
        }
    }
    if (FAILED(hr = frame->WritePixels(static_cast<UINT>(image.height), static_cast<UINT>(stride),
                                       static_cast<UINT>(pixels.size()), pixels.data())) ||
        FAILED(hr = frame->Commit()) || FAILED(hr = encoder->Commit()))
        return write_error(hr);

    HGLOBAL global = nullptr;
    if (FAILED(hr = GetHGlobalFromStream(memory.get(), &global)))
        return write_error(hr);
    STATSTG stat{};
    if (FAILED(hr = memory->Stat(&stat, STATFLAG_NONAME)))
        return write_error(hr);
    // Uses the stream size, since the HGLOBAL behind it may be larger.
    std::size_t length = static_cast<std::size_t>(stat.cbSize.QuadPart);

    // Written beside the target under a name of its own (never over a file
    // that is already there), then moved over the target in one rename.
    std::wstring temp;
    UniqueFile file;
    // CREATE_NEW fails on an existing name, so the attempt number is raised until a free one
    // opens. Any other error, or 100 attempts, fails the save.
    for (unsigned attempt = 0; !file.is_valid(); ++attempt) {
        temp = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".partial";
        file = UniqueFile(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD error = file.is_valid() ? 0 : GetLastError();
        if (!file.is_valid() && (error != ERROR_FILE_EXISTS || attempt == 99))
            return write_error(HRESULT_FROM_WIN32(error));
    }
    const void* bytes = GlobalLock(global);
    DWORD written = 0;
    // `written == length` also catches short writes.
    BOOL ok = bytes && WriteFile(file.get(), bytes, static_cast<DWORD>(length), &written, nullptr) && written == length;
    DWORD error = ok ? 0 : GetLastError();
    if (bytes)
        GlobalUnlock(global);
    // Flushed before the rename, so the data is on disk before it replaces the target.
    if (ok && !FlushFileBuffers(file.get())) {
        ok = FALSE;
        error = GetLastError();
    }
    // The handle was opened without sharing and is closed before the move.
    file.reset();
    if (ok && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = FALSE;
        error = GetLastError();
    }
    if (!ok) {
        // On any failure the temporary file is removed and the target is left as it was. A failure
        // with no recorded error reports ERROR_WRITE_FAULT.
        DeleteFileW(temp.c_str());
        return write_error(HRESULT_FROM_WIN32(error == 0 ? ERROR_WRITE_FAULT : error));
    }
    return {};
}

}  // namespace velmora::ui
