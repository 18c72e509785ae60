/*
 * Parses, prints and orders semantic version strings. parse_version splits off build metadata at
 * the first '+', then the pre-release at the first '-' of what remains, checks both identifier
 * lists and reads the three numbers, so to_string gives back exactly the text it parsed. Ordering
 * compares major, minor and patch numerically, then the pre-release list, then build metadata,
 * both lists through compare_identifiers. Two Versions are equal only when all five fields match.
 */
#include "release/semver.h"

#include <algorithm>
#include <charconv>

namespace velmora::release {
namespace {

// Empty strings are not digits, so an empty segment is never treated as numeric.
bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Digits only, leading zero only for 0 itself, within 64 bits.
Result<std::uint64_t, std::string> parse_number(std::string_view s, std::string_view what) {
    // The checks run in this order, so "" reports empty, "1a" an invalid character and "01" a
    // leading zero; a lone "0" is accepted.
    if (s.empty())
        return fail("empty " + std::string(what) + " version number");
    if (!is_digits(s))
        return fail("invalid character in " + std::string(what) + " version number");
    if (s.size() > 1 && s[0] == '0')
        return fail("invalid leading zero in " + std::string(what) + " version number");
    std::uint64_t value = 0;
    // from_chars reports result_out_of_range for any value above 18446744073709551615, which
    // becomes the exceeds message; after the digit check it has no other way to stop early.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size())
        return fail("value of " + std::string(what) + " version number exceeds u64::MAX");
    return value;
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-]; numeric pre-release
// identifiers without leading zeros.
Result<void, std::string> check_identifiers(std::string_view s, bool pre) {
    std::string_view what = pre ? "pre-release" : "build metadata";
    std::size_t start = 0;
    while (true) {
        std::size_t dot = s.find('.', start);
        // The last segment runs to the end of s; a trailing or doubled dot, or an empty s, yields
        // an empty id and fails.
        std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty())
            return fail("empty identifier segment in " + std::string(what));
        if (!std::all_of(id.begin(), id.end(), is_identifier_char))
            return fail("unexpected character in " + std::string(what));
        // Only pre-release rejects "01"; build metadata keeps leading zeros, and
        // compare_identifiers orders them by length.
        if (pre && id.size() > 1 && id[0] == '0' && is_digits(id))
            return fail("invalid leading zero in pre-release identifier");
        if (dot == std::string_view::npos)
            return {};
        start = dot + 1;
    }
}

// Numeric identifiers compare by value (leading zeros, possible only in build
// metadata, break ties by length), below alphanumeric ones, which compare as
// ASCII; a shorter list that is a prefix of a longer one is lower.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    std::size_t ia = 0, ib = 0;
    while (true) {
        // An index passes its string's size only after the last identifier was consumed (da + 1
        // with da = size), so with "alpha" against "alpha.1" a runs out first and ranks lower.
        bool end_a = ia > a.size(), end_b = ib > b.size();
        if (end_a || end_b)
            return end_a && end_b ? std::strong_ordering::equal
                                  : (end_a ? std::strong_ordering::less : std::strong_ordering::greater);
        std::size_t da = a.find('.', ia), db = b.find('.', ib);
        if (da == std::string_view::npos) da = a.size();
        if (db == std::string_view::npos) db = b.size();
        std::string_view x = a.substr(ia, da - ia), y = b.substr(ib, db - ib);
        bool nx = is_digits(x), ny = is_digits(y);
        std::strong_ordering order = std::strong_ordering::equal;
        if (nx && ny) {
            // Leading zeros are dropped for the numeric comparison; "0" or "000" become empty, so
            // zero is the shortest value.
            std::string_view vx = x.substr(std::min(x.find_first_not_of('0'), x.size()));
            std::string_view vy = y.substr(std::min(y.find_first_not_of('0'), y.size()));
            // A longer value is larger, and equal lengths compare lexicographically, which is
            // numeric order at any length without parsing; build "007" against "7" ties on "7",
            // and the longer text then ranks higher.
            order = vx.size() <=> vy.size();
            if (order == 0) order = vx.compare(vy) <=> 0;
            if (order == 0) order = x.size() <=> y.size();
        } else if (nx != ny) {
            // A numeric identifier ranks below an alphanumeric one, so "1" is below "alpha".
            order = nx ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            order = x.compare(y) <=> 0;
        }
        if (order != 0)
            return order;
        ia = da + 1;
        ib = db + 1;
    }
}

}  // namespace

// Fields are compared in precedence order, and the first that differs decides.
std::strong_ordering operator<=>(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A version without pre-release ranks above any with one.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (!a.pre.empty())
        if (auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
    // No build metadata ranks below some, so 1.0.0 is below 1.0.0+b; two build lists then compare
    // like pre-release ones.
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (!a.build.empty())
        return compare_identifiers(a.build, b.build);
    return std::strong_ordering::equal;
}

// Field by field; this agrees with <=> reporting equal, because identifier comparison ties only on
// identical text.
bool operator==(const Version& a, const Version& b) {
    return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.pre == b.pre && a.build == b.build;
}

// Example: "1.2.3-rc.1+build-7" splits off build "build-7" first, so its '-' is not taken as the
// pre-release start, then pre "rc.1", leaving "1.2.3". Identifier errors are reported before
// number errors.
Result<Version, std::string> parse_version(std::string_view text) {
    if (text.empty())
        return fail(std::string("empty string, expected a semver version"));
    Version v;
    std::string_view rest = text;
    std::string_view build, pre;
    if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        build = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        VELMORA_TRY(check_identifiers(build, false));
    }
    if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        pre = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        VELMORA_TRY(check_identifiers(pre, true));
    }
    // Two dots are required, so "1.2" fails here; a third dot stays in the patch text, where "3.4"
    // fails as an invalid character.
    std::size_t d1 = rest.find('.');
    if (d1 == std::string_view::npos)
        return fail(std::string("unexpected end of input while parsing minor version number"));
    std::size_t d2 = rest.find('.', d1 + 1);
    if (d2 == std::string_view::npos)
        return fail(std::string("unexpected end of input while parsing patch version number"));
    v.major = VELMORA_TRY(parse_number(rest.substr(0, d1), "major"));
    v.minor = VELMORA_TRY(parse_number(rest.substr(d1 + 1, d2 - d1 - 1), "minor"));
    v.patch = VELMORA_TRY(parse_number(rest.substr(d2 + 1), "patch"));
    // pre and build are views into text; copying them makes the Version independent of the
    // caller's buffer.
    v.pre = std::string(pre);
    v.build = std::string(build);
    return v;
}

// Empty pre or build omit their separator, so a Version from parse_version prints as its input
// text.
std::string to_string(const Version& v) {
    std::string s = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    if (!v.pre.empty())
        s += "-" + v.pre;
    if (!v.build.empty())
        s += "+" + v.build;
    return s;
}

}  // namespace velmora::release
