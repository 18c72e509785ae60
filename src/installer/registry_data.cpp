#include "installer/registry_data.h"

#include "installer/text.h"

namespace velmora::installer {

namespace {

RegistryValue utf16_value(std::u16string_view units) {
    RegistryValue value;
    value.value_type = kRegSz;
    value.bytes.reserve(2 * (units.size() + 1));
    for (char16_t u : units) {
        value.bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        value.bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    value.bytes.push_back(0);
    value.bytes.push_back(0);
    return value;
}

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        char32_t c = 0xFFFD;
        size_t need = 0;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            need = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            need = 3;
        }
        size_t j = i + 1;
        bool ok = b < 0x80 || need > 0;
        for (size_t k = 0; ok && k < need; ++k, ++j) {
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        if (ok && need > 0) {
            const char32_t min[] = {0, 0x80, 0x800, 0x10000};
            if (c < min[need] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                ok = false;
        }
        if (!ok) {
            out += u'\uFFFD';
            i = (j > i + 1) ? j : i + 1;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i = j;
    }
    return out;
}

}  // namespace

RegistryValue RegistryValue::from_str(std::string_view text) {
    return utf16_value(to_utf16(text));
}

RegistryValue RegistryValue::from_string(std::string text) {
    return from_str(std::string_view(text));
}

RegistryValue RegistryValue::from_u32(std::uint32_t number) {
    RegistryValue value;
    value.value_type = kRegDword;
    for (int shift = 0; shift < 32; shift += 8)
        value.bytes.push_back(static_cast<std::uint8_t>((number >> shift) & 0xFF));
    return value;
}

Result<std::string, InstallError> RegistryValue::to_string() const {
    if (value_type != kRegSz && value_type != kRegExpandSz && value_type != kRegMultiSz)
        return fail(InstallError::os(kErrorBadFileType));
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    std::string text = utf16_to_string_lossy(units);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    if (value_type == kRegMultiSz) {
        for (char& c : text) {
            if (c == '\0')
                c = '\n';
        }
    }
    return text;
}

bool equals_quoted_path(const Result<std::string, InstallError>& read, const std::filesystem::path& path) {
    if (!read.has_value())
        return false;
    std::string expected = "\"";
    expected += path_display_text(path);
    expected += '"';
    return equals_ignoring_ascii_case(read.value(), expected);
}

}  // namespace velmora::installer
