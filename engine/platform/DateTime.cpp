#include "engine/platform/DateTime.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace engine {

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;
// Days in a 400-year Gregorian cycle, and from 0000-03-01 (where the shifted calendar below
// starts its years) to 0001-01-01 (day 0 of DateTime).
constexpr int64_t kDaysPer400Years = 146'097;
constexpr int64_t kMarchZeroToEpochDays = 306;

// Counting years from March puts the leap day at the end of each year, so the day of the year
// follows from the month by a fixed linear rule: months Mar..Feb are indexed 0..11 and their
// first days are floor((153 * index + 2) / 5).
int64_t DaysFromCivil(int year, int month, int day) {
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);  // >= 0 for year >= 1
    const int64_t era = y / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t monthIndex = month > 2 ? month - 3 : month + 9;
    const int64_t dayOfYear = (153 * monthIndex + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * kDaysPer400Years + dayOfEra - kMarchZeroToEpochDays;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    const int64_t shifted = days + kMarchZeroToEpochDays;  // days since 0000-03-01, >= 0
    const int64_t era = shifted / kDaysPer400Years;
    const int64_t dayOfEra = shifted - era * kDaysPer400Years;
    // Remove the leap days before this day of the era (one per 4 years, less one per century,
    // plus one for the 400th year), leaving 365-day years to divide out.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

bool FieldsValid(int year, int month, int day, int hour, int minute, int second, int micro) {
    return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
           second >= 0 && second <= 59 && micro >= 0 && micro < kMicrosPerSecond;
}

const int64_t kMaxMicros = (DaysFromCivil(kMaxYear, 12, 31) + 1) * kMicrosPerDay - 1;

// Reads `count` ASCII digits at `pos`; false if any character there is not '0'-'9'.
bool ReadDigits(std::string_view text, size_t pos, size_t count, int& out) {
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<DateTime> DateTime::TryFromCivil(int year, int month, int day, int hour, int minute, int second,
                                               int micro) {
    if (!FieldsValid(year, month, day, hour, minute, second, micro)) return std::nullopt;
    const int64_t seconds = DaysFromCivil(year, month, day) * 86'400 + hour * 3600 + minute * 60 + second;
    return DateTime(seconds * kMicrosPerSecond + micro);
}

DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second, int micro) {
    if (auto value = TryFromCivil(year, month, day, hour, minute, second, micro)) return *value;
    throw std::out_of_range(fmt::format("DateTime::FromCivil: {}-{}-{} {}:{}:{}.{} is not a valid date-time",
                                        year, month, day, hour, minute, second, micro));
}

DateTime DateTime::Max() {
    return DateTime(kMaxMicros);
}

DateTime DateTime::FromMicroseconds(int64_t micros) {
    return DateTime(micros < 0 ? 0 : (micros > kMaxMicros ? kMaxMicros : micros));
}

CivilTime DateTime::ToCivil() const {
    CivilTime civil;
    const int64_t days = m_micros / kMicrosPerDay;
    int64_t rest = m_micros - days * kMicrosPerDay;
    CivilFromDays(days, civil.year, civil.month, civil.day);
    civil.hour = static_cast<int>(rest / (3600 * kMicrosPerSecond));
    rest -= civil.hour * 3600 * kMicrosPerSecond;
    civil.minute = static_cast<int>(rest / (60 * kMicrosPerSecond));
    rest -= civil.minute * 60 * kMicrosPerSecond;
    civil.second = static_cast<int>(rest / kMicrosPerSecond);
    civil.microsecond = static_cast<int>(rest - civil.second * kMicrosPerSecond);
    return civil;
}

DateTime DateTime::TruncateToSeconds() const {
    return DateTime(m_micros - m_micros % kMicrosPerSecond);
}

std::string DateTime::Format() const {
    const CivilTime c = ToCivil();
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", c.month, c.day, c.year, c.hour, c.minute,
                       c.second);
}

std::optional<DateTime> DateTime::Parse(std::string_view text) {
    // MM/dd/yyyy HH:mm:ss
    // 0123456789012345678
    static constexpr std::string_view kLayout = "00/00/0000 00:00:00";
    if (text.size() != kLayout.size()) return std::nullopt;
    for (size_t i = 0; i < kLayout.size(); ++i) {
        if (kLayout[i] != '0' && text[i] != kLayout[i]) return std::nullopt;
    }
    int month, day, year, hour, minute, second;
    if (!ReadDigits(text, 0, 2, month) || !ReadDigits(text, 3, 2, day) || !ReadDigits(text, 6, 4, year) ||
        !ReadDigits(text, 11, 2, hour) || !ReadDigits(text, 14, 2, minute) ||
        !ReadDigits(text, 17, 2, second)) {
        return std::nullopt;
    }
    return TryFromCivil(year, month, day, hour, minute, second);
}

DateTime operator+(DateTime at, double seconds) {
    // Integer arithmetic on the microsecond count: a double cannot hold today's count exactly.
    const double delta = std::round(seconds * 1e6);
    if (std::isnan(delta)) return at;
    // Any shift at least as long as the whole range (this also catches infinities) lands on an end.
    if (delta >= static_cast<double>(kMaxMicros)) return DateTime::Max();
    if (delta <= -static_cast<double>(kMaxMicros)) return DateTime::Min();
    return DateTime::FromMicroseconds(at.m_micros + static_cast<int64_t>(delta));
}

}  // namespace engine
