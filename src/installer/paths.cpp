#include "installer/paths.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::installer {

namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

char16_t ascii_upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// A path taken apart: what comes before the root (a drive "C:", or a network
// or device prefix such as "\\server\share"), whether a root separator
// follows it, and the remaining components.
struct PathParts {
    std::u16string prefix;
    bool rooted = false;
    std::vector<std::u16string_view> components;
};

std::size_t skip_separators(std::u16string_view text, std::size_t i) {
    while (i < text.size() && is_separator(text[i]))
        ++i;
    return i;
}

std::size_t next_separator(std::u16string_view text, std::size_t i) {
    while (i < text.size() && !is_separator(text[i]))
        ++i;
    return i;
}

PathParts split(std::u16string_view text) {
    PathParts parts;
    std::size_t i = 0;
    if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == u':') {
        parts.prefix = {ascii_upper(text[0]), u':'};
        i = 2;
    } else if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
        // "\\server\share", "\\?\...", "\\.\...": the two leading separators
        // make it another path than a root on the current drive, so they and
        // the next two components form the prefix, kept exactly.
        parts.prefix = u"\\\\";
        i = 2;
        for (int n = 0; n < 2 && i < text.size(); ++n) {
            std::size_t end = next_separator(text, i);
            parts.prefix.append(text.substr(i, end - i));
            parts.prefix.push_back(u'\\');
            i = skip_separators(text, end);
        }
        parts.rooted = true;
    }
    if (i < text.size() && is_separator(text[i])) {
        parts.rooted = true;
        i = skip_separators(text, i);
    }
    while (i < text.size()) {
        std::size_t end = next_separator(text, i);
        std::u16string_view component = text.substr(i, end - i);
        if (component != u".")
            parts.components.push_back(component);
        i = skip_separators(text, end);
    }
    return parts;
}

std::u16string to_u16(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& native = path.native();
    return std::u16string(native.begin(), native.end());
#else
    // Byte by byte: lossless, and separators and drive letters are ASCII.
    const std::string& native = path.native();
    std::u16string out;
    out.reserve(native.size());
    for (char c : native)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
#endif
}

}  // namespace

bool same_path_text(std::u16string_view a, std::u16string_view b) {
    PathParts pa = split(a);
    PathParts pb = split(b);
    return pa.prefix == pb.prefix && pa.rooted == pb.rooted && pa.components == pb.components;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return same_path_text(to_u16(a), to_u16(b));
}

}  // namespace velmora::installer
