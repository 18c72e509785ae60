/*
 * Parses a strict subset of SVG icon markup into an SvgDocument and flattens it into pixel-space
 * polylines. A Reader walks the bytes one tag at a time, keeping only its position and whether a
 * declaration has been seen. parse_svg pulls tags from it in a fixed order: the root svg, one
 * translating g, then paths and at most one level of plain g, then the closing svg. Each path goes
 * to parse_path and parse_path_data, which append subpaths with the group translation already
 * added. Every failure is returned as a UiError, syntax or unsupported, carrying the byte offset
 * where it was found, and flatten_svg later maps the subpaths into a destination rectangle,
 * replacing cubics with chords counted by cubic_segments.
 */
#include "ui/svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace velmora::ui {

namespace {

// Builds an SvgSyntax error for malformed input; offset is a byte index into the whole document,
// so callers working inside an attribute value add that value's offset.
UiError syntax(std::size_t offset, std::string detail) {
    UiError e;
    e.kind = UiError::Kind::SvgSyntax;
    e.offset = offset;
    e.detail = std::move(detail);
    return e;
}

// Same shape as syntax, but for well-formed input that falls outside the accepted subset.
UiError unsupported(std::size_t offset, std::string detail) {
    UiError e;
    e.kind = UiError::Kind::SvgUnsupported;
    e.offset = offset;
    e.detail = std::move(detail);
    return e;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Characters allowed in element and attribute names; ':' lets prefixed names such as xmlns:x be
// read, and the callers then reject any name they don't list.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '_' || c == ':' ||
           c == '.';
}

// An SVG number at s[pos..]: sign, digits with an optional fraction, optional
// exponent. Advances pos; nullopt when there is none or it is not finite.
std::optional<float> scan_number(std::string_view s, std::size_t& pos) {
    // Works on a local cursor so that pos moves only on success; the sign is consumed here and
    // applied after conversion, and start marks the first character after it.
    std::size_t p = pos;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
    std::size_t start = p;
    bool digits = false;
    while (p < s.size() && is_digit(s[p])) ++p, digits = true;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && is_digit(s[p])) ++p, digits = true;
    }
    // A lone sign or '.' has no digits and is not a number, e.g. "-." fails while "-.5" gives
    // -0.5.
    if (!digits) return std::nullopt;
    // The exponent is taken only when at least one digit follows, so in "2e" or "2e+" the number
    // ends at 2 and the 'e' is left for the caller.
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
        if (q < s.size() && is_digit(s[q])) {
            while (q < s.size() && is_digit(s[q])) ++q;
            p = q;
        }
    }
    double value = 0;
    // from_chars rejects a leading '+' and needs a digit before '.'; give it a clean copy.
    std::string text(s.substr(start, p - start));
    // digits is true here, so text has at least one character; ".5" becomes "0.5".
    if (text[0] == '.') text.insert(text.begin(), '0');
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole copy must convert, and results that are not finite or exceed 1e6 in magnitude are
    // rejected with pos unchanged.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        std::fabs(value) > 1e6) {
        return std::nullopt;
    }
    pos = p;
    return static_cast<float>(negative ? -value : value);
}

// Allows white space, at most one comma, then more white space: "1 , 2" moves to the 2, while
// "1,,2" stops at the second comma, which then fails as a number.
void skip_separators(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && is_space(s[pos])) ++pos;
    if (pos < s.size() && s[pos] == ',') {
        ++pos;
        while (pos < s.size() && is_space(s[pos])) ++pos;
    }
}

// Name and value are views into the document bytes, which must outlive them; value_offset is the
// byte index of the value's first character, used to place errors found inside the value.
struct Attribute {
    std::string_view name;
    std::string_view value;
    std::size_t value_offset = 0;
};

// One start, end or empty-element tag; offset is the byte index of its '<'.
struct Tag {
    std::size_t offset = 0;
    bool closing = false;      // </name>
    bool self_closing = false; // <name ... />
    std::string_view name;
    std::vector<Attribute> attributes;
};

// Pull reader over the document bytes: each next_tag call skips misc content and consumes exactly
// one tag, leaving pos_ just after its closing '>'.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    // Skips white space, comments and (at the very start) an XML declaration.
    Result<void, UiError> skip_misc() {
        // Loops so that comments and white space may alternate any number of times; the
        // declaration is taken only at the very first byte of content, so a later "<?xml" falls
        // through to next_tag and is refused there as a markup declaration.
        for (;;) {
            while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
            if (s_.substr(pos_, 4) == "<!--") {
                std::size_t end = s_.find("-->", pos_ + 4);
                if (end == std::string_view::npos) return fail(syntax(pos_, "unterminated comment"));
                pos_ = end + 3;
            } else if (s_.substr(pos_, 5) == "<?xml" && !declaration_seen_ && pos_ == start_of_content()) {
                std::size_t end = s_.find("?>", pos_);
                if (end == std::string_view::npos) return fail(syntax(pos_, "unterminated declaration"));
                pos_ = end + 2;
                declaration_seen_ = true;
            } else {
                return {};
            }
        }
    }

    bool at_end() const { return pos_ >= s_.size(); }
    std::size_t pos() const { return pos_; }

    // Returns the next tag or an error; any non-tag character, including text between elements, is
    // reported as unsupported rather than skipped.
    Result<Tag, UiError> next_tag() {
        VELMORA_TRY(skip_misc());
        Tag tag;
        tag.offset = pos_;
        if (pos_ >= s_.size()) return fail(syntax(pos_, "unexpected end of document"));
        if (s_[pos_] != '<') return fail(unsupported(pos_, "text content"));
        ++pos_;
        // A closing tag takes no attributes and no "/>" ending, which the attribute loop below
        // enforces.
        if (pos_ < s_.size() && s_[pos_] == '/') {
            tag.closing = true;
            ++pos_;
        } else if (pos_ < s_.size() && (s_[pos_] == '!' || s_[pos_] == '?')) {
            return fail(unsupported(tag.offset, "markup declaration"));
        }
        std::size_t name_start = pos_;
        while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
        tag.name = s_.substr(name_start, pos_ - name_start);
        // An empty name catches inputs such as "< g" or "<>".
        if (tag.name.empty()) return fail(syntax(pos_, "element name expected"));
        // Each pass reads one attribute or the tag's end; spaced records whether white space came
        // before, since an attribute must be separated from what precedes it.
        for (;;) {
            bool spaced = false;
            while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_, spaced = true;
            if (pos_ >= s_.size()) return fail(syntax(pos_, "unterminated tag"));
            char c = s_[pos_];
            if (c == '>') {
                ++pos_;
                return tag;
            }
            if (c == '/' && !tag.closing) {
                if (pos_ + 1 >= s_.size() || s_[pos_ + 1] != '>') return fail(syntax(pos_, "'>' expected"));
                pos_ += 2;
                tag.self_closing = true;
                return tag;
            }
            if (tag.closing) return fail(syntax(pos_, "'>' expected"));
            // E.g. <path d="M0 0"fill="none"/> fails here at the 'f'.
            if (!spaced) return fail(syntax(pos_, "white space expected"));
            Attribute a;
            std::size_t attr_start = pos_;
            while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
            a.name = s_.substr(attr_start, pos_ - attr_start);
            if (a.name.empty()) return fail(syntax(pos_, "attribute name expected"));
            while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
            if (pos_ >= s_.size() || s_[pos_] != '=') return fail(syntax(pos_, "'=' expected"));
            ++pos_;
            while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
                return fail(syntax(pos_, "quoted value expected"));
            }
            // Either quote may delimit, and the value runs to the next identical quote, so a '
            // inside double quotes is kept as part of the value.
            char quote = s_[pos_++];
            std::size_t end = s_.find(quote, pos_);
            if (end == std::string_view::npos) return fail(syntax(pos_, "unterminated value"));
            a.value = s_.substr(pos_, end - pos_);
            a.value_offset = pos_;
            // A raw '<' is malformed and entities are not expanded, so later code uses values byte
            // for byte.
            if (a.value.find('<') != std::string_view::npos) return fail(syntax(pos_, "'<' in a value"));
            if (a.value.find('&') != std::string_view::npos) return fail(unsupported(pos_, "entity in a value"));
            // A linear scan suffices for the few attributes of a tag; the error points at the
            // start of the second occurrence's name.
            for (const Attribute& other : tag.attributes) {
                if (other.name == a.name) return fail(syntax(attr_start, "duplicate attribute"));
            }
            pos_ = end + 1;
            tag.attributes.push_back(a);
        }
    }

private:
    std::size_t start_of_content() const {
        // A UTF-8 byte order mark may precede the declaration.
        return s_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    }

    // The whole document; every Tag and Attribute view points into it.
    std::string_view s_;
    std::size_t pos_ = 0;
    bool declaration_seen_ = false;
};

// Numbers of a list ("0 0 24 24", "1, 2"): exactly `count`.
Result<std::vector<float>, UiError> number_list(std::string_view value, std::size_t offset, std::size_t count) {
    // Leading spaces are skipped here because skip_separators only runs after each number, which
    // also absorbs trailing spaces and one trailing comma, e.g. "0 0 24 24," still gives four
    // values.
    std::vector<float> out;
    std::size_t pos = 0;
    while (pos < value.size() && is_space(value[pos])) ++pos;
    while (pos < value.size()) {
        auto n = scan_number(value, pos);
        if (!n) return fail(syntax(offset + pos, "number expected"));
        out.push_back(*n);
        skip_separators(value, pos);
    }
    // Checked only after the loop, so too few and too many values both report the value's first
    // byte.
    if (out.size() != count) return fail(syntax(offset, "wrong number of values"));
    return out;
}

// Accepts exactly one translate(tx [ty]) with optional white space and an optional comma between
// the numbers; error offsets are the value's offset plus the position within v.
Result<Point, UiError> parse_translate(std::string_view v, std::size_t offset) {
    std::size_t pos = 0;
    while (pos < v.size() && is_space(v[pos])) ++pos;
    // Compares the next nine characters with "translate", so scale, rotate or matrix come back as
    // unsupported rather than as syntax errors.
    if (v.substr(pos, 9) != "translate") return fail(unsupported(offset + pos, "transform other than translate"));
    pos += 9;
    while (pos < v.size() && is_space(v[pos])) ++pos;
    if (pos >= v.size() || v[pos] != '(') return fail(syntax(offset + pos, "'(' expected"));
    ++pos;
    while (pos < v.size() && is_space(v[pos])) ++pos;
    auto tx = scan_number(v, pos);
    if (!tx) return fail(syntax(offset + pos, "number expected"));
    skip_separators(v, pos);
    float ty = 0;  // translate(tx) leaves y alone
    // A second number is read only when something other than ')' follows; "translate(2,)" has the
    // comma skipped and reaches ')' directly, giving (2, 0).
    if (pos < v.size() && v[pos] != ')') {
        auto n = scan_number(v, pos);
        if (!n) return fail(syntax(offset + pos, "number expected"));
        ty = *n;
        while (pos < v.size() && is_space(v[pos])) ++pos;
    }
    if (pos >= v.size() || v[pos] != ')') return fail(syntax(offset + pos, "')' expected"));
    ++pos;
    while (pos < v.size() && is_space(v[pos])) ++pos;
    // Anything after ')', such as a second transform in the list, is refused.
    if (pos != v.size()) return fail(unsupported(offset + pos, "more than one transform"));
    return Point{*tx, ty};
}

// Reads path data with a current-command state: a letter sets the command, and coordinates without
// a letter repeat it. Each M appends a new SvgSubpath carrying stroke_width to out, and every
// point is returned with shift already added.
Result<void, UiError> parse_path_data(std::string_view d, std::size_t offset, Point shift, float stroke_width,
                                      std::vector<SvgSubpath>& out) {
    std::size_t pos = 0;
    // 0 until the first letter; after M it becomes the internal 'm', which input cannot produce
    // because lowercase letters are refused below.
    char command = 0;
    bool have_subpath = false;
    // Start of the latest subpath, where drawing after Z begins again.
    Point start;
    // Reads one x,y pair, allowing white space and a comma before each number; "3,4" and " 3 4"
    // both give (3 + shift.x, 4 + shift.y).
    auto point = [&]() -> Result<Point, UiError> {
        skip_separators(d, pos);
        auto x = scan_number(d, pos);
        if (!x) return fail(syntax(offset + pos, "coordinate expected"));
        skip_separators(d, pos);
        auto y = scan_number(d, pos);
        if (!y) return fail(syntax(offset + pos, "coordinate expected"));
        return Point{*x + shift.x, *y + shift.y};
    };
    auto begin_subpath = [&](Point p) {
        SvgSubpath sp;
        sp.start = p;
        sp.stroke_width = stroke_width;
        out.push_back(std::move(sp));
        start = p;
        have_subpath = true;
    };
    for (;;) {
        while (pos < d.size() && (is_space(d[pos]) || d[pos] == ',')) ++pos;
        if (pos >= d.size()) break;
        char c = d[pos];
        bool explicit_command = false;
        // Only absolute M, L, C and Z are accepted; relative lowercase forms and any other command
        // letter are reported as unsupported, naming the letter.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            if (c != 'M' && c != 'L' && c != 'C' && c != 'Z') {
                return fail(unsupported(offset + pos, std::string("path command ") + c));
            }
            command = c;
            explicit_command = true;
            ++pos;
        } else if (command == 0 || command == 'Z') {
            return fail(syntax(offset + pos, "path command expected"));
        }
        // Any drawing before the first M fails, e.g. "L1 1".
        if (command != 'M' && !have_subpath) return fail(syntax(offset + pos, "path must start with M"));
        switch (command) {
            case 'M': {
                auto p = point();
                if (!p.has_value()) return fail(p.error());
                begin_subpath(p.value());
                // E.g. "M1 2 3 4 5 6" gives a start at (1,2) and lines to (3,4) and (5,6).
                command = 'm';  // further coordinate pairs after M are lines
                break;
            }
            case 'm':  // an implicit L after M
            case 'L': {
                // Drawing after Z leaves the closed subpath as it is and continues in a new
                // subpath from the same start point.
                if (out.back().closed) begin_subpath(start);
                auto p = point();
                if (!p.has_value()) return fail(p.error());
                out.back().segments.push_back(SvgSegment{false, {}, {}, p.value()});
                break;
            }
            case 'C': {
                if (out.back().closed) begin_subpath(start);
                auto c1 = point();
                if (!c1.has_value()) return fail(c1.error());
                auto c2 = point();
                if (!c2.has_value()) return fail(c2.error());
                auto to = point();
                if (!to.has_value()) return fail(to.error());
                out.back().segments.push_back(SvgSegment{true, c1.value(), c2.value(), to.value()});
                break;
            }
            case 'Z':
                if (!explicit_command) return fail(syntax(offset + pos, "path command expected"));
                // A repeated Z just sets the flag again; out.back() exists because have_subpath
                // was checked above.
                out.back().closed = true;
                break;
            default:
                return fail(syntax(offset + pos, "path command expected"));
        }
    }
    // Data of only white space or commas is an error, while an empty d succeeds and adds nothing.
    if (!have_subpath && !d.empty()) return fail(syntax(offset, "empty path data"));
    return {};
}

// Checks one path tag: it must be self-closing, every attribute must be known and d is required;
// attributes are all checked before the data is parsed, so a refused attribute leaves out
// unchanged.
Result<void, UiError> parse_path(const Tag& tag, Point shift, std::vector<SvgSubpath>& out) {
    if (tag.closing) return fail(syntax(tag.offset, "unexpected end tag"));
    if (!tag.self_closing) return fail(unsupported(tag.offset, "path with content"));
    const Attribute* d = nullptr;
    // Default when stroke-width is absent; d is parsed after the loop, so stroke-width applies in
    // whichever order the attributes come.
    float stroke_width = 1;
    for (const Attribute& a : tag.attributes) {
        if (a.name == "d") {
            d = &a;
        } else if (a.name == "fill") {
            if (a.value != "none") return fail(unsupported(a.value_offset, "filled path"));
        } else if (a.name == "stroke") {
            // The element's text colour is drawn instead.
        } else if (a.name == "stroke-width") {
            // Exactly one number, e.g. "1.5"; a unit such as "2px" fails as a syntax error at the
            // 'p'.
            auto v = number_list(a.value, a.value_offset, 1);
            if (!v.has_value()) return fail(v.error());
            // Zero is accepted and carried through as a zero width.
            if (v.value()[0] < 0) return fail(syntax(a.value_offset, "negative stroke width"));
            stroke_width = v.value()[0];
        } else if (a.name == "stroke-linecap" || a.name == "stroke-linejoin") {
            if (a.value != "round") return fail(unsupported(a.value_offset, "caps and joins other than round"));
        } else {
            return fail(unsupported(tag.offset, "path attribute " + std::string(a.name)));
        }
    }
    if (!d) return fail(syntax(tag.offset, "path without d"));
    return parse_path_data(d->value, d->value_offset, shift, stroke_width, out);
}

}  // namespace

// Consumes the document in a fixed order and stops at the first deviation; on success every path
// has been read, the reader is at the end, and doc holds the viewBox and the subpaths in document
// order.
Result<SvgDocument, UiError> parse_svg(std::string_view bytes) {
    Reader r(bytes);
    SvgDocument doc;

    VELMORA_TRY(r.skip_misc());
    auto root = r.next_tag();
    if (!root.has_value()) return fail(root.error());
    const Tag& svg = root.value();
    if (svg.name != "svg" || svg.closing) return fail(unsupported(svg.offset, "root element is not svg"));
    // A self-closing root has no room for the required group.
    if (svg.self_closing) return fail(unsupported(svg.offset, "empty svg"));
    bool have_view_box = false;
    for (const Attribute& a : svg.attributes) {
        if (a.name == "viewBox") {
            auto v = number_list(a.value, a.value_offset, 4);
            if (!v.has_value()) return fail(v.error());
            const auto& n = v.value();
            // Written as !(x > 0) so that zero and negative sizes are both rejected, e.g. "0 0 24
            // 0".
            if (!(n[2] > 0) || !(n[3] > 0)) return fail(syntax(a.value_offset, "empty viewBox"));
            // A box so small that one pixel per unit overflows (1e-40) would
            // turn every point into infinity.
            if (!std::isfinite(1.0f / n[2]) || !std::isfinite(1.0f / n[3])) {
                return fail(syntax(a.value_offset, "viewBox too small to scale"));
            }
            doc.view_box = Rect{n[0], n[1], n[2], n[3]};
            have_view_box = true;
        } else if (a.name == "xmlns" || a.name == "width" || a.name == "height") {
        } else {
            return fail(unsupported(svg.offset, "svg attribute " + std::string(a.name)));
        }
    }
    if (!have_view_box) return fail(unsupported(svg.offset, "svg without viewBox"));

    // The one translating group.
    auto group = r.next_tag();
    if (!group.has_value()) return fail(group.error());
    const Tag& g = group.value();
    // The first child must be the g; a path directly under svg is refused.
    if (g.closing || g.name != "g") return fail(unsupported(g.offset, "drawing outside the translating group"));
    Point shift;
    bool have_transform = false;
    // The reader already rejects duplicate names, so at most one transform is seen here.
    for (const Attribute& a : g.attributes) {
        if (a.name != "transform") return fail(unsupported(g.offset, "group attribute " + std::string(a.name)));
        auto t = parse_translate(a.value, a.value_offset);
        if (!t.has_value()) return fail(t.error());
        shift = t.value();
        have_transform = true;
    }
    if (!have_transform) return fail(unsupported(g.offset, "group without translation"));

    // A self-closing g holds no paths and goes straight to the closing svg check.
    if (!g.self_closing) {
        int depth = 0;  // plain nested groups open
        for (;;) {
            auto next = r.next_tag();
            if (!next.has_value()) return fail(next.error());
            const Tag& t = next.value();
            // Paths at either depth use the outer group's shift, since nested groups can carry no
            // transform.
            if (t.name == "path" && !t.closing) {
                VELMORA_TRY(parse_path(t, shift, doc.subpaths));
            } else if (t.name == "g" && !t.closing) {
                if (depth > 0) return fail(unsupported(t.offset, "groups nested deeper than one level"));
                if (!t.attributes.empty()) return fail(unsupported(t.offset, "nested group with attributes"));
                // A self-closing nested group is empty and leaves depth unchanged.
                if (!t.self_closing) ++depth;
            } else if (t.name == "g" && t.closing) {
                // The end tag at depth 0 closes the translating group and ends the loop; any other
                // end tag, e.g. </path>, is reported as mismatched below.
                if (depth == 0) break;
                --depth;
            } else if (t.closing) {
                return fail(syntax(t.offset, "mismatched end tag"));
            } else {
                return fail(unsupported(t.offset, "element " + std::string(t.name)));
            }
        }
    }
    // Anything but </svg> here, including a second g, is refused.
    auto end = r.next_tag();
    if (!end.has_value()) return fail(end.error());
    if (!end.value().closing || end.value().name != "svg") {
        return fail(unsupported(end.value().offset, "more than one group in svg"));
    }
    // Only white space and comments may follow, since a declaration is accepted only at the start.
    VELMORA_TRY(r.skip_misc());
    if (!r.at_end()) return fail(syntax(r.pos(), "content after the root element"));
    return doc;
}

namespace {

// Segments for a cubic so that no chord strays farther than tol from the
// curve (Wang's formula: the second differences bound the deviation).
int cubic_segments(Point p0, Point p1, Point p2, Point p3, float tol) {
    // Length of the second difference a - 2b + c of three consecutive control points.
    auto dd = [](Point a, Point b, Point c) {
        float x = a.x - 2 * b.x + c.x;
        float y = a.y - 2 * b.y + c.y;
        return std::sqrt(x * x + y * y);
    };
    float m = std::max(dd(p0, p1, p2), dd(p1, p2, p3));
    // E.g. m = 4 and tol = 0.05 give sqrt(60) ≈ 7.75, rounded up to 8 chords.
    float n = std::ceil(std::sqrt(0.75f * m / tol));
    // A straight cubic (m = 0) gives 0 and a NaN fails the comparison; both become a single chord.
    if (!(n >= 1)) return 1;
    // At most 256 chords per curve.
    return static_cast<int>(std::min(n, 256.0f));
}

}  // namespace

// Maps every subpath from viewBox units into dest with one uniform scale and a centring offset,
// then emits one Polyline per subpath, copying line endpoints and sampling cubics at evenly spaced
// t.
std::vector<Polyline> flatten_svg(const SvgDocument& doc, const Rect& dest, float tolerance) {
    std::vector<Polyline> out;
    const Rect& vb = doc.view_box;
    // Degenerate or NaN sizes on either side yield an empty result instead of a division by zero.
    if (!(vb.width > 0) || !(vb.height > 0) || !(dest.width > 0) || !(dest.height > 0)) return out;
    // Zero, negative or NaN tolerance falls back to the default.
    if (!(tolerance > 0)) tolerance = kFlattenTolerance;
    float scale = std::min(dest.width / vb.width, dest.height / vb.height);
    // Centres the scaled box: viewBox 0 0 24 24 into {10, 20, 48, 32} gives scale 32/24 ≈ 1.33, ox
    // = 10 + (48 - 32)/2 = 18 and oy = 20, a 32-pixel icon centred horizontally.
    float ox = dest.x + (dest.width - vb.width * scale) / 2 - vb.x * scale;
    float oy = dest.y + (dest.height - vb.height * scale) / 2 - vb.y * scale;
    // A box too small for this size: nothing rather than infinite points.
    if (!std::isfinite(scale) || !std::isfinite(ox) || !std::isfinite(oy)) return out;
    auto map = [&](Point p) { return Point{ox + p.x * scale, oy + p.y * scale}; };

    out.reserve(doc.subpaths.size());
    for (const SvgSubpath& sp : doc.subpaths) {
        Polyline line;
        line.closed = sp.closed;
        // Stroke widths scale by the same factor, e.g. 2 units at scale 1.33 become about 2.67
        // pixels.
        line.stroke_width = sp.stroke_width * scale;
        Point current = map(sp.start);
        line.points.push_back(current);
        for (const SvgSegment& seg : sp.segments) {
            Point to = map(seg.to);
            if (seg.cubic) {
                Point c1 = map(seg.c1);
                Point c2 = map(seg.c2);
                // Points are mapped before counting, so the tolerance is measured in logical
                // pixels of the drawn size.
                int n = cubic_segments(current, c1, c2, to, tolerance);
                // Emits the n - 1 interior points from the Bernstein form at t = i/n; the endpoint
                // is pushed below, so n = 1 gives one straight chord.
                for (int i = 1; i < n; ++i) {
                    float t = static_cast<float>(i) / n;
                    float u = 1 - t;
                    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
                    line.points.push_back(Point{a * current.x + b * c1.x + c * c2.x + e * to.x,
                                                a * current.y + b * c1.y + c * c2.y + e * to.y});
                }
            }
            // Lines and cubics both end at their exact endpoint; for Z no closing point is added,
            // only the closed flag is carried.
            line.points.push_back(to);
            current = to;
        }
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace velmora::ui
