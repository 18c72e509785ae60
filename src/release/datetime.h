// Date-times with a UTC offset, as RFC 3339 writes them: strict parsing,
// comparison as instants, and the one text form the program writes.
//
// A DateTime keeps the offset it was written with; comparisons between two
// values go through their instants, so "12:00Z" and "15:00+03:00" compare
// equal even though their fields differ. Plain data; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::release {

// A point on the UTC time line: seconds since 1970-01-01T00:00:00Z (negative
// before) and nanoseconds into that second (0 to 999999999).
struct Instant {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    friend auto operator<=>(const Instant&, const Instant&) = default;
};

// Exact signed difference between two instants, normalised so that nanos
// lies in 0 to 999999999 (so -0.5 s is seconds -1, nanos 500000000).
struct Duration {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    friend auto operator<=>(const Duration&, const Duration&) = default;
};

Duration operator-(const Instant& a, const Instant& b);

struct DateTime {
    std::int32_t year = 1970;  // 0 to 9999 when parsed; from_instant may give others
    std::uint8_t month = 1;    // 1 to 12
    std::uint8_t day = 1;      // 1 to the month's length
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t nanosecond = 0;
    std::int32_t offset_minutes = 0;  // local time minus UTC, -1439 to 1439

    // The instant the fields and offset describe.
    Instant instant() const;
};

// Comparison of two date-times as instants, whatever their offsets.
std::strong_ordering compare_instants(const DateTime& a, const DateTime& b);

// Strict RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS[.F+](Z|+HH:MM|-HH:MM)".
// "T" and "Z" may be lower case; the date must exist; the fraction has at
// least one digit and digits past the ninth are dropped; a leap second
// (":60") is accepted only at 23:59 UTC and read as 23:59:59.999999999;
// "-00:00" reads as a zero offset. Anything else, blanks included, is an
// error with a message.
Result<DateTime, std::string> parse_rfc3339(std::string_view text);

// The written form: date, "T", time to the second, then "." and the fraction
// without trailing zeros only when it is not zero, then "Z" for a zero offset
// or the sign, hours and minutes of the offset. Empty when the year lies
// outside 0 to 9999, which this form cannot express.
std::string format_rfc3339(const DateTime& value);

// The instant written in the given offset.
DateTime from_instant(Instant instant, std::int32_t offset_minutes = 0);

// The system clock's current time, in UTC.
DateTime now_utc();

}  // namespace velmora::release
