#pragma once
/// A naive local calendar date-time: proleptic Gregorian date plus wall-clock time, counted in
/// microseconds, with no time zone attached. Years 1 to 9999 are representable.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// Broken-down calendar fields of a DateTime (month 1-12, day 1-31, hour 0-23, microsecond 0-999999).
struct CivilTime {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    friend constexpr bool operator==(const CivilTime&, const CivilTime&) = default;
};

class DateTime {
public:
    /// 01/01/0001 00:00:00.
    constexpr DateTime() = default;

    /// The instant with the given calendar fields. Throws std::out_of_range when the fields do not
    /// name a real date-time in years 1-9999 (e.g. February 30th, hour 24).
    static DateTime FromCivil(int year, int month, int day, int hour, int minute, int second, int micro = 0);
    /// Same as FromCivil, but returns nothing instead of throwing for invalid fields.
    static std::optional<DateTime> TryFromCivil(int year, int month, int day, int hour, int minute,
                                                int second, int micro = 0);
    /// Earliest representable value, 01/01/0001 00:00:00.
    static constexpr DateTime Min() { return DateTime(0); }
    /// Latest representable value, 12/31/9999 23:59:59.999999.
    static DateTime Max();
    /// The value `micros` microseconds after Min(), clamped to [Min(), Max()].
    static DateTime FromMicroseconds(int64_t micros);

    /// Calendar fields of this value.
    CivilTime ToCivil() const;
    /// Microseconds since Min().
    constexpr int64_t Microseconds() const { return m_micros; }
    /// This value with its fraction of a second dropped.
    DateTime TruncateToSeconds() const;

    /// "MM/dd/yyyy HH:mm:ss": two digits for each field, four for the year, 24-hour clock; the
    /// fraction of a second is dropped. Independent of the process locale.
    std::string Format() const;
    /// Reads exactly the layout Format writes. Rejects anything else: missing or extra characters
    /// (including surrounding spaces), non-digits, and fields outside the calendar.
    static std::optional<DateTime> Parse(std::string_view text);

    /// Shifts by a number of seconds (may be negative or fractional), rounded to the nearest
    /// microsecond and clamped to [Min(), Max()].
    friend DateTime operator+(DateTime at, double seconds);
    friend DateTime operator-(DateTime at, double seconds) { return at + -seconds; }
    DateTime& operator+=(double seconds) { return *this = *this + seconds; }
    DateTime& operator-=(double seconds) { return *this = *this - seconds; }
    /// Signed seconds from `b` to `a` (positive when a is later).
    friend double operator-(DateTime a, DateTime b) {
        return static_cast<double>(a.m_micros - b.m_micros) / 1e6;
    }

    friend constexpr auto operator<=>(DateTime, DateTime) = default;
    friend constexpr bool operator==(DateTime, DateTime) = default;

private:
    constexpr explicit DateTime(int64_t micros) : m_micros(micros) {}
    int64_t m_micros = 0;
};

/// True for Gregorian leap years (every 4th year, except centuries not divisible by 400).
constexpr bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
/// Number of days in a month (1-12) of a year; 0 for a month outside 1-12.
int DaysInMonth(int year, int month);

}  // namespace engine
