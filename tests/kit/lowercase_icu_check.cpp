// The generated case table against ICU's full lower-case mapping (the root
// locale), code point by code point. Native builds only, where ICU is there.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <string>

#include "kit/lowercase_table.h"

namespace velmora::kit {
namespace {

// The buffer allows four bytes per UTF-16 unit plus slack; no unit needs more than three, and a
// surrogate pair needs four for two units. It is then trimmed to the length ICU reports.
std::string utf8(const UChar* s, int32_t n) {
    std::string out(static_cast<std::size_t>(n) * 4 + 4, '\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, s, n, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    out.resize(static_cast<std::size_t>(len));
    return out;
}

TEST(LowercaseUtf8, AgreesWithIcuForEveryCodePoint) {
    UVersionInfo version;
    u_getUnicodeVersion(version);
    // The table is compared only against ICU data for Unicode 15.0; any other version skips the
    // test.
    if (version[0] != 15 || version[1] != 0) GTEST_SKIP() << "ICU carries another Unicode version";
    int mismatches = 0;
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
        // Lone surrogates cannot be encoded, so they are left out.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        UChar in[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(in, n, cp);
        UChar lower[8];
        UErrorCode status = U_ZERO_ERROR;
        // The empty locale selects the root locale. Full mappings can grow (U+0130 becomes "i"
        // plus a combining dot), hence the eight-unit buffer.
        const int32_t m = u_strToLower(lower, 8, in, n, "", &status);
        ASSERT_TRUE(U_SUCCESS(status));
        const std::string expected = utf8(lower, m);
        const std::string got = detail::lowercase_utf8(utf8(in, n));
        // Only the first ten differing code points are reported, but all of them are counted.
        if (got != expected && ++mismatches <= 10) ADD_FAILURE() << "U+" << std::hex << cp;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace velmora::kit
