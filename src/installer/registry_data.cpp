/*
 * Converts between text and the raw bytes the registry stores. UTF-8 text becomes little-endian
 * UTF-16 with a closing NUL unit, and a 32-bit number becomes four little-endian bytes.
 * String-typed bytes read back as UTF-8. equals_quoted_path builds on the result of to_string to
 * test a value that was read against a quoted path.
 */
#include "installer/registry_data.h"

#include "base/utf8.h"
#include "installer/text.h"

namespace velmora::installer {

namespace {

RegistryValue utf16_value(std::u16string_view units) {
    RegistryValue value;
    value.value_type = kRegSz;
    // One extra unit is reserved for the terminating NUL; for example, "ab" gives 6 bytes: 61 00
    // 62 00 00 00.
    value.bytes.reserve(2 * (units.size() + 1));
    for (char16_t u : units) {
        value.bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        value.bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    value.bytes.push_back(0);
    value.bytes.push_back(0);
    return value;
}

}  // namespace

RegistryValue RegistryValue::from_str(std::string_view text) {
    return utf16_value(utf8_to_utf16_lossy(text));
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
    // Each pair of bytes is joined low byte first; an odd trailing byte is dropped, because the
    // loop needs i + 1 to be in range.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    std::string text = utf16_to_utf8_lossy(units);
    // Every trailing NUL is stripped, so a value stored with its terminator and one stored without
    // it read the same.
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
