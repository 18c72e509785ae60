/*
 * Parses, formats and converts RFC 3339 date-times by mapping calendar fields to a day count since
 * 1970-01-01 and back. The era-based integer formulas also hold for years before 1970. A cursor
 * walks the text strictly left to right, each step consuming a fixed shape or failing, and the
 * parser range-checks fields as it goes. Instants are UTC seconds plus nanoseconds: instant()
 * subtracts the stored offset, from_instant adds it back, and comparison, subtraction and the
 * leap-second check all work on instants.
 */
#include "release/datetime.h"

#include <chrono>
#include <cstdio>

namespace velmora::release {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

bool is_leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(std::int64_t y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; the parser checks the month before calling this.
    return m == 2 && is_leap_year(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts 29 February at the end of a year, so January and February
    // belong to the year before.
    y -= m <= 2;
    // An era is a 400-year cycle of 146097 days; the y - 399 branch makes the division round down
    // for negative years.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: March 1 gives (153*0+2)/5 + 0 = 0, and January 1 (m+9 = 10)
    // gives 1532/5 = 306.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil: it shifts to the March-based epoch, finds the era and year of era,
// then turns the day of year back into month and day.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February get one year added back because they were counted in the previous
    // March-based year.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Rounds toward negative infinity, unlike plain division: floor_div(-1, 86400) is -1, so one
// second before the epoch falls on 1969-12-31 at 23:59:59.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    // Reads exactly n ASCII digits; on failure nothing is consumed and out is left untouched.
    bool digits(std::size_t n, int& out) {
        if (text_.size() - pos_ < n)
            return false;
        int value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            char c = text_[pos_ + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        pos_ += n;
        out = value;
        return true;
    }
    bool literal(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Expects an upper-case ASCII letter and also accepts its lower-case form.
    bool literal_any_case(char upper) { return literal(upper) || literal(static_cast<char>(upper - 'A' + 'a')); }
    bool at_digit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
    // take does no bounds check; the parser calls it only after at_digit.
    char take() { return text_[pos_++]; }
    bool done() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

Duration operator-(const Instant& a, const Instant& b) {
    std::int64_t seconds = a.seconds - b.seconds;
    std::int64_t nanos = static_cast<std::int64_t>(a.nanos) - static_cast<std::int64_t>(b.nanos);
    // Borrows one second when the nanosecond difference is negative: (1, 200000000) minus (0,
    // 700000000) gives seconds 0, nanos 500000000.
    if (nanos < 0) {
        nanos += kNanosPerSecond;
        seconds -= 1;
    }
    return Duration{seconds, static_cast<std::uint32_t>(nanos)};
}

Instant DateTime::instant() const {
    std::int64_t days = days_from_civil(year, month, day);
    // Seconds of the local wall clock since the epoch; subtracting the offset turns them into UTC,
    // so 15:00+03:00 and 12:00Z give the same instant.
    std::int64_t local = days * 86400 + hour * 3600 + minute * 60 + second;
    return Instant{local - static_cast<std::int64_t>(offset_minutes) * 60, nanosecond};
}

std::strong_ordering compare_instants(const DateTime& a, const DateTime& b) { return a.instant() <=> b.instant(); }

Result<DateTime, std::string> parse_rfc3339(std::string_view text) {
    Cursor c(text);
    int year, month, day, hour, minute, second;
    if (!c.digits(4, year) || !c.literal('-') || !c.digits(2, month) || !c.literal('-') || !c.digits(2, day))
        return fail(std::string("invalid date, expected YYYY-MM-DD"));
    if (month < 1 || month > 12)
        return fail(std::string("month out of range"));
    // The day is checked against the real month length, with the Gregorian leap rule, so
    // 2023-02-29 fails here whatever follows.
    if (day < 1 || day > days_in_month(year, month))
        return fail(std::string("day out of range for the month"));
    if (!c.literal_any_case('T'))
        return fail(std::string("expected the date-time separator T"));
    if (!c.digits(2, hour) || !c.literal(':') || !c.digits(2, minute) || !c.literal(':') || !c.digits(2, second))
        return fail(std::string("invalid time, expected HH:MM:SS"));
    // A second of 60 passes here; it is checked against UTC once the offset is known.
    if (hour > 23 || minute > 59 || second > 60)
        return fail(std::string("time out of range"));
    std::uint32_t nanos = 0;
    if (c.literal('.')) {
        if (!c.at_digit())
            return fail(std::string("expected a digit after the decimal point"));
        // Each digit is worth a tenth of the one before: ".5" adds 500000000. After nine digits
        // scale reaches 0, so any further digits add nothing.
        std::uint32_t scale = 100'000'000;
        while (c.at_digit()) {
            std::uint32_t digit = static_cast<std::uint32_t>(c.take() - '0');
            nanos += digit * scale;
            scale /= 10;
        }
    }
    int offset = 0;
    if (!c.literal_any_case('Z')) {
        int sign;
        if (c.literal('+'))
            sign = 1;
        else if (c.literal('-'))
            sign = -1;
        else
            return fail(std::string("expected an offset: Z, +HH:MM or -HH:MM"));
        int oh, om;
        if (!c.digits(2, oh) || !c.literal(':') || !c.digits(2, om))
            return fail(std::string("invalid offset, expected HH:MM"));
        // With hours at most 23, offset_minutes stays within -1439 to 1439, and "-00:00" yields 0.
        if (oh > 23 || om > 59)
            return fail(std::string("offset out of range"));
        offset = sign * (oh * 60 + om);
    }
    if (!c.done())
        return fail(std::string("unexpected characters after the date-time"));

    DateTime dt;
    dt.year = year;
    dt.month = static_cast<std::uint8_t>(month);
    dt.day = static_cast<std::uint8_t>(day);
    dt.hour = static_cast<std::uint8_t>(hour);
    dt.minute = static_cast<std::uint8_t>(minute);
    dt.second = static_cast<std::uint8_t>(second);
    dt.nanosecond = nanos;
    dt.offset_minutes = offset;
    if (second == 60) {
        // A leap second exists only as the last second of a UTC day; it is
        // kept as the last representable moment of that day's 23:59:59.
        dt.second = 59;
        // Clamping to :59 first gives instant() a valid time. The UTC check then accepts
        // 02:59:60+03:00, which is 23:59 UTC, and rejects 12:00:60Z.
        DateTime utc = from_instant(dt.instant(), 0);
        if (utc.hour != 23 || utc.minute != 59)
            return fail(std::string("leap second outside 23:59 UTC"));
        dt.nanosecond = 999'999'999;
    }
    return dt;
}

std::string format_rfc3339(const DateTime& v) {
    if (v.year < 0 || v.year > 9999)
        return {};
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02u:%02u:%02u", v.year, unsigned{v.month},
                          unsigned{v.day}, unsigned{v.hour}, unsigned{v.minute}, unsigned{v.second});
    std::string out(buffer, static_cast<std::size_t>(n));
    if (v.nanosecond != 0) {
        // Printed as nine digits, then trailing zeros trimmed: 500000000 gives ".5" and 1 gives
        // ".000000001". The value is nonzero, so trimming stops before the dot.
        std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(v.nanosecond));
        std::string fraction(buffer);
        while (fraction.back() == '0')
            fraction.pop_back();
        out += fraction;
    }
    if (v.offset_minutes == 0) {
        out += 'Z';
    } else {
        // The sign is written apart from the magnitude, so an offset of -330 prints as "-05:30"
        // rather than with signs on both fields.
        int total = v.offset_minutes < 0 ? -v.offset_minutes : v.offset_minutes;
        std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", v.offset_minutes < 0 ? '-' : '+', total / 60, total % 60);
        out += buffer;
    }
    return out;
}

DateTime from_instant(Instant instant, std::int32_t offset_minutes) {
    // Adds the offset to move from UTC to local wall time, the inverse of instant().
    std::int64_t local = instant.seconds + static_cast<std::int64_t>(offset_minutes) * 60;
    std::int64_t days = floor_div(local, 86400);
    // floor_div keeps secs within 0 to 86399 even for instants before 1970.
    std::int64_t secs = local - days * 86400;
    std::int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    DateTime dt;
    dt.year = static_cast<std::int32_t>(y);
    dt.month = static_cast<std::uint8_t>(m);
    dt.day = static_cast<std::uint8_t>(d);
    dt.hour = static_cast<std::uint8_t>(secs / 3600);
    dt.minute = static_cast<std::uint8_t>(secs / 60 % 60);
    dt.second = static_cast<std::uint8_t>(secs % 60);
    dt.nanosecond = instant.nanos;
    dt.offset_minutes = offset_minutes;
    return dt;
}

DateTime now_utc() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // Rounding down keeps the nanoseconds within 0 to 999999999 if the clock reads before the
    // epoch.
    std::int64_t seconds = floor_div(ns, kNanosPerSecond);
    return from_instant(Instant{seconds, static_cast<std::uint32_t>(ns - seconds * kNanosPerSecond)}, 0);
}

}  // namespace velmora::release
