/*
 * Checks the RFC 3339 date-time code. parse_rfc3339 must accept only the strict form and keep the
 * offset, and format_rfc3339 must write one canonical text. Instants compare across offsets,
 * durations are exact, and from_instant agrees with the C library's timegm over random instants.
 * dt parses and records a failure without aborting. It returns a default DateTime, so one bad text
 * cannot stop the remaining checks.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <random>

#include "release/datetime.h"

namespace velmora::release {
namespace {

DateTime dt(std::string_view text) {
    auto parsed = parse_rfc3339(text);
    // error() is read only on the failing branch, where it holds the parser's message.
    EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed.has_value() ? "" : parsed.error());
    return parsed.has_value() ? parsed.value() : DateTime{};
}

TEST(DateTime, ParsesFieldsAndKeepsTheOffset) {
    DateTime a = dt("2026-12-01T09:30:05.123456789+03:00");
    EXPECT_EQ(a.year, 2026);
    EXPECT_EQ(a.month, 12);
    EXPECT_EQ(a.day, 1);
    EXPECT_EQ(a.hour, 9);
    EXPECT_EQ(a.minute, 30);
    EXPECT_EQ(a.second, 5);
    EXPECT_EQ(a.nanosecond, 123456789u);
    EXPECT_EQ(a.offset_minutes, 180);
    EXPECT_EQ(dt("2026-12-01T09:30:05-09:30").offset_minutes, -570);
    // Lower-case "t" and "z" are accepted, and "-00:00" is treated as a zero offset.
    EXPECT_EQ(dt("2026-12-01t09:30:05z").offset_minutes, 0);
    EXPECT_EQ(dt("2026-12-01T09:30:05-00:00").offset_minutes, 0);
    EXPECT_EQ(dt("2026-12-01T09:30:05.5Z").nanosecond, 500000000u);
    // Digits past the ninth are dropped, not rounded, so the trailing nines still give 123456789.
    EXPECT_EQ(dt("2026-12-01T09:30:05.1234567899999Z").nanosecond, 123456789u);
}

TEST(DateTime, RefusesTextsThatAreNotRfc3339) {
    const char* refused[] = {
        "", "2026-12-01", "2026-12-01T09:30:05", "2026-12-01 09:30:05Z", "2026-12-01T09:30Z",
        "2026-13-01T00:00:00Z", "2026-00-01T00:00:00Z", "2026-02-29T00:00:00Z", "2026-04-31T00:00:00Z",
        "2026-12-00T00:00:00Z", "2026-12-01T24:00:00Z", "2026-12-01T23:60:00Z", "2026-12-01T09:30:05.Z",
        "2026-12-01T09:30:05+3:00", "2026-12-01T09:30:05+03", "2026-12-01T09:30:05+0300", "2026-12-01T09:30:05+24:00",
        "2026-12-01T09:30:05+03:60", "26-12-01T09:30:05Z", "+2026-12-01T09:30:05Z", "2026-12-01T09:30:05Z ",
        " 2026-12-01T09:30:05Z", "2026-12-01T09:30:05ZZ", "2026-12-01T12:59:60Z", "2026-1-01T09:30:05Z",
        "２026-12-01T09:30:05Z",
    };
    // Refusals cover missing parts, out-of-range fields, a space separator, short or signed years,
    // padding, compact offsets, non-ASCII digits, and a 60th second outside the last UTC minute.
    for (const char* text : refused)
        EXPECT_FALSE(parse_rfc3339(text).has_value()) << "accepted: " << text;
}

TEST(DateTime, LeapSecondOnlyAtTheEndOfAUtcDay) {
    DateTime leap = dt("2016-12-31T23:59:60Z");
    // A leap second has no instant of its own, so it is written as the last nanosecond of the
    // second before it.
    EXPECT_EQ(format_rfc3339(leap), "2016-12-31T23:59:59.999999999Z");
    // 02:59:60+03:00 is 23:59:60 UTC and is accepted. The next line is 20:59:60 UTC and is
    // refused.
    EXPECT_TRUE(parse_rfc3339("2017-01-01T02:59:60+03:00").has_value());
    EXPECT_FALSE(parse_rfc3339("2016-12-31T23:59:60+03:00").has_value());
}

TEST(DateTime, LeapDays) {
    EXPECT_TRUE(parse_rfc3339("2024-02-29T00:00:00Z").has_value());
    EXPECT_TRUE(parse_rfc3339("2000-02-29T00:00:00Z").has_value());
    // Century rule: 1900 is not a leap year, 2000 is.
    EXPECT_FALSE(parse_rfc3339("1900-02-29T00:00:00Z").has_value());
}

TEST(DateTime, ComparesAsInstantsWhateverTheOffset) {
    EXPECT_EQ(compare_instants(dt("2026-12-01T12:00:00Z"), dt("2026-12-01T15:00:00+03:00")), std::strong_ordering::equal);
    EXPECT_EQ(compare_instants(dt("2026-12-01T12:00:00Z"), dt("2026-12-01T14:00:00+03:00")), std::strong_ordering::greater);
    // 00:30+01:00 is 23:30 UTC on the previous day, before 23:59:59.999Z.
    EXPECT_EQ(compare_instants(dt("2026-12-01T00:30:00+01:00"), dt("2026-11-30T23:59:59.999Z")), std::strong_ordering::less);
    EXPECT_EQ(compare_instants(dt("2026-12-01T12:00:00.000000001Z"), dt("2026-12-01T12:00:00Z")), std::strong_ordering::greater);
    EXPECT_EQ(compare_instants(dt("0000-01-01T00:00:00Z"), dt("9999-12-31T23:59:59Z")), std::strong_ordering::less);
}

TEST(DateTime, WritesTheOneTextForm) {
    std::pair<const char*, const char*> cases[] = {
        {"2026-12-01T09:30:05+03:00", "2026-12-01T09:30:05+03:00"},
        {"2026-12-01T09:30:05.500+03:00", "2026-12-01T09:30:05.5+03:00"},
        {"2026-12-01T09:30:05.000Z", "2026-12-01T09:30:05Z"},
        {"2026-12-01t09:30:05.000000001z", "2026-12-01T09:30:05.000000001Z"},
        {"2026-12-01T09:30:05-00:00", "2026-12-01T09:30:05Z"},
        {"0001-01-01T00:00:00-09:30", "0001-01-01T00:00:00-09:30"},
        {"9999-12-31T23:59:59.12+00:00", "9999-12-31T23:59:59.12Z"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(format_rfc3339(dt(in)), out);

    DateTime beyond = dt("9999-12-31T23:59:59Z");
    beyond.year = 10000;
    // Years outside 0..9999 cannot be written in four digits, so the formatter returns an empty
    // string.
    EXPECT_EQ(format_rfc3339(beyond), "");
    beyond.year = -1;
    EXPECT_EQ(format_rfc3339(beyond), "");
}

TEST(DateTime, DurationsAreExactAndNormalised) {
    Instant a = dt("2026-12-08T12:00:00Z").instant();
    Instant b = dt("2026-12-01T12:00:00.5Z").instant();
    // Seven days less half a second is 604799.5 s. Negated, it becomes {-604800, 500000000}:
    // seconds round down and nanoseconds stay non-negative.
    EXPECT_EQ(a - b, (Duration{604799, 500000000}));
    EXPECT_EQ(b - a, (Duration{-604800, 500000000}));
    EXPECT_LT(b - a, (Duration{0, 0}));
    EXPECT_EQ(dt("2026-12-08T15:00:00+03:00").instant() - dt("2026-12-01T12:00:00Z").instant(), (Duration{604800, 0}));
}

// The civil-date arithmetic against the C library's, over random instants
// across the years 0 to 9999.
TEST(DateTime, InstantsAgreeWithTheCLibrary) {
    // A fixed seed keeps every run drawing the same instants.
    std::mt19937_64 rng(20261216);
    std::uniform_int_distribution<std::int64_t> seconds(-62167219200, 253402300799);
    // Offsets reach ±23:59, the widest that RFC 3339's two-digit hours and minutes allow.
    std::uniform_int_distribution<int> offsets(-1439, 1439);
    for (int i = 0; i < 20000; ++i) {
        Instant instant{seconds(rng), static_cast<std::uint32_t>(rng() % 1000000000)};
        int offset = offsets(rng);
        DateTime local = from_instant(instant, offset);
        EXPECT_EQ(local.instant(), instant);
        std::string text = format_rfc3339(local);
        // Formatting can come back empty: an instant near year 0 with a negative offset gives
        // local year -1.
        if (!text.empty()) {
            auto back = parse_rfc3339(text);
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_EQ(back.value().instant(), instant) << text;
        }
#ifndef _WIN32
        if (instant.seconds >= -2208988800) {  // glibc's timegm agrees from 1900 on
            std::tm tm{};
            tm.tm_year = local.year - 1900;
            tm.tm_mon = local.month - 1;
            tm.tm_mday = local.day;
            tm.tm_hour = local.hour;
            tm.tm_min = local.minute;
            tm.tm_sec = local.second;
            // timegm reads the local wall time as if it were UTC, so it is offset*60 seconds too
            // large. With offset 180 that is 10800 s, which is subtracted to recover the instant.
            EXPECT_EQ(static_cast<std::int64_t>(timegm(&tm)) - offset * 60, instant.seconds) << text;
        }
#endif
    }
}

TEST(DateTime, NowIsUtcAndRecent) {
    // Reads the real clock, so only bounds that hold whenever the test runs are checked.
    DateTime now = now_utc();
    EXPECT_EQ(now.offset_minutes, 0);
    EXPECT_GE(now.year, 2024);
    EXPECT_EQ(compare_instants(now, dt("2024-01-01T00:00:00Z")), std::strong_ordering::greater);
}

}  // namespace
}  // namespace velmora::release
