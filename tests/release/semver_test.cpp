/*
 * Tests version parsing, printing and ordering. The helper v parses each literal and reports a
 * failed parse as a test failure. Valid strings must print back unchanged, and malformed ones must
 * be refused. expect_ascending checks the three-way comparison and the equality of every pair in a
 * chain against the order of their indices, with build metadata taking part as a last tie-breaker.
 */
#include <gtest/gtest.h>

#include <vector>

#include "release/semver.h"

namespace velmora::release {
namespace {

Version v(std::string_view text) {
    auto parsed = parse_version(text);
    EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed.has_value() ? "" : parsed.error());
    // On failure a default Version is returned, so the test goes on and reports every bad literal
    // instead of stopping at the first.
    return parsed.has_value() ? parsed.value() : Version{};
}

TEST(Semver, ParsesValidVersionsIntoTheirParts) {
    Version a = v("1.4.2-rc.1+build.7");
    EXPECT_EQ(a.major, 1u);
    EXPECT_EQ(a.minor, 4u);
    EXPECT_EQ(a.patch, 2u);
    EXPECT_EQ(a.pre, "rc.1");
    EXPECT_EQ(a.build, "build.7");

    // One past this value appears among the refused inputs, so the largest 64-bit number must
    // parse and the next one must fail rather than wrap.
    Version big = v("18446744073709551615.0.0");
    EXPECT_EQ(big.major, UINT64_MAX);

    for (const char* text : {"0.0.0", "1.2.3", "1.2.3-0", "1.2.3-0a", "1.2.3-alpha-1.x-y", "1.2.3+001",
                             "1.2.3+0.build-7", "1.2.3-rc.1+meta", "10.20.30--"})
        EXPECT_EQ(to_string(v(text)), text);
}

TEST(Semver, RefusesMalformedVersions) {
    const char* refused[] = {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+",
                             "1.2.3-01", "1.2.3-a..b", "1.2.3-a.", "1.2.3+a..b", "1.2.3-a_b", "1.2.3+é",
                             " 1.2.3", "1.2.3 ", "v1.2.3", "-1.2.3", "1.-2.3", "18446744073709551616.0.0",
                             "1.2.3-+", "a.b.c", "1..3"};
    for (const char* text : refused)
        EXPECT_FALSE(parse_version(text).has_value()) << "accepted: " << text;
}

void expect_ascending(const std::vector<const char*>& chain) {
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (std::size_t j = 0; j < chain.size(); ++j) {
            // Each element is compared with every other and with itself, which also checks
            // antisymmetry and reflexivity. A chain of 12 versions gives 144 comparisons.
            auto order = v(chain[i]) <=> v(chain[j]);
            EXPECT_EQ(order, i <=> j) << chain[i] << " vs " << chain[j];
            EXPECT_EQ(v(chain[i]) == v(chain[j]), i == j) << chain[i] << " vs " << chain[j];
        }
}

TEST(Semver, PrecedenceFollowsTheSemverRules) {
    // The example chain of Semantic Versioning 2.0.0, section 11.
    expect_ascending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                      "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "2.0.0", "2.1.0", "2.1.1", "10.0.0"});
    // Numeric identifiers compare by value, so 2 comes before 10, and they rank below alphanumeric
    // ones. Alphanumeric identifiers compare by their characters, so "10a" sits after "10" and
    // before "a", and "a" sits before "a-b".
    expect_ascending({"1.0.0-2", "1.0.0-10", "1.0.0-10a", "1.0.0-a", "1.0.0-a-b", "1.0.0-b"});
}

TEST(Semver, BuildMetadataIsComparedLastAndNeverIgnored) {
    expect_ascending({"1.3.0-rc.1+zzz", "1.3.0", "1.3.0+0", "1.3.0+00", "1.3.0+1", "1.3.0+2", "1.3.0+10",
                      "1.3.0+a", "1.3.0+a.1", "1.3.0+b", "1.3.1"});
    // Versions that differ only in metadata must not compare equal.
    EXPECT_NE(v("1.3.0+a"), v("1.3.0+b"));
    EXPECT_EQ(v("1.3.0+a"), v("1.3.0+a"));
}

}  // namespace
}  // namespace velmora::release
