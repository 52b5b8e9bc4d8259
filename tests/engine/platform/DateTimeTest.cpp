/*
 * Checks date and time values that run from the start of year 1 to the end of year 9999, with
 * microseconds. Text and civil fields are converted to a value and back, and differences in
 * seconds are compared with known spans and with the operating system's calendar. Bad text gives
 * an empty optional, bad fields throw or give an empty optional, and arithmetic past either end
 * stops at that end.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <string>

#include "engine/platform/DateTime.h"

namespace engine {
namespace {

TEST(DateTimeFormat, WritesMonthDayYearWith24HourClock) {
    EXPECT_EQ(DateTime::FromCivil(2024, 12, 18, 21, 5, 7).Format(), "12/18/2024 21:05:07");
}

TEST(DateTimeFormat, RoundTripsThroughParse) {
    struct Case {
        const char* text;
        CivilTime civil;
    };
    // The table covers both ends of the range and the leap rules: 2024 and 2000 have a February
    // 29, 1900 does not. The year 476 loses its leading zero in the initialiser, because 0476
    // would be an octal literal.
    const Case cases[] = {
        {"12/18/2024 21:05:07", {2024, 12, 18, 21, 5, 7}},   {"01/01/0001 00:00:00", {1, 1, 1, 0, 0, 0}},
        {"12/31/9999 23:59:59", {9999, 12, 31, 23, 59, 59}}, {"02/29/2024 12:00:00", {2024, 2, 29, 12, 0, 0}},
        {"02/29/2000 00:00:01", {2000, 2, 29, 0, 0, 1}},     {"03/01/1900 09:09:09", {1900, 3, 1, 9, 9, 9}},
        {"07/04/0476 13:45:30", {476, 7, 4, 13, 45, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = DateTime::Parse(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->ToCivil(), c.civil);
        EXPECT_EQ(parsed->Format(), c.text);
    }
}

TEST(DateTimeFormat, DropsTheFractionOfASecond) {
    const DateTime at = DateTime::FromCivil(2024, 12, 18, 21, 5, 7, 999'999);
    // The fraction is cut, not rounded: 7.999999 seconds prints as 07, while the value itself
    // keeps its microseconds.
    EXPECT_EQ(at.Format(), "12/18/2024 21:05:07");
    EXPECT_EQ(at.TruncateToSeconds(), DateTime::FromCivil(2024, 12, 18, 21, 5, 7));
    EXPECT_EQ(at.ToCivil().microsecond, 999'999);
    EXPECT_EQ(DateTime::Min().Format(), "01/01/0001 00:00:00");
    EXPECT_EQ(DateTime::Max().Format(), "12/31/9999 23:59:59");
}

// The last check passes the length 19 explicitly, since a view built from a plain C string would
// end at the NUL. Its literal is split in two because "\0" followed directly by "21" would be read
// as the single octal escape \021.
TEST(DateTimeParse, RejectsAnythingButTheExactLayout) {
    const char* rejected[] = {
        "",
        "12/18/2024",
        "12/18/2024 21:05",
        "12/18/2024 21:05:0",
        "12/18/2024 21:05:07 ",
        " 12/18/2024 21:05:07",
        "12/18/2024 21:05:07.5",
        "12/18/2024 21:05:07Z",
        "1/18/2024 21:05:07 ",
        "12-18-2024 21:05:07",
        "12/18/2024T21:05:07",
        "12/18/24 21:05:07   ",
        "+2/18/2024 21:05:07",
        "12/18/2024 21:05:-7",
        "1a/18/2024 21:05:07",
        "13/01/2024 00:00:00",
        "00/10/2024 00:00:00",
        "01/00/2024 00:00:00",
        "01/32/2024 00:00:00",
        "04/31/2024 00:00:00",
        "02/29/2023 00:00:00",
        "02/29/1900 00:00:00",
        "02/30/2024 00:00:00",
        "12/18/0000 00:00:00",
        "12/18/2024 24:00:00",
        "12/18/2024 23:60:00",
        "12/18/2024 23:59:60",
    };
    for (const char* text : rejected) {
        EXPECT_FALSE(DateTime::Parse(text).has_value()) << '"' << text << '"';
    }
    // Embedded NUL in otherwise valid text.
    EXPECT_FALSE(DateTime::Parse(std::string_view("12/18/2024\0"
                                                  "21:05:07",
                                                  19))
                     .has_value());
}

TEST(DateTimeCivil, FromCivilRejectsInvalidFields) {
    EXPECT_THROW(DateTime::FromCivil(2023, 2, 29, 0, 0, 0), std::out_of_range);
    EXPECT_THROW(DateTime::FromCivil(0, 1, 1, 0, 0, 0), std::out_of_range);
    EXPECT_THROW(DateTime::FromCivil(10000, 1, 1, 0, 0, 0), std::out_of_range);
    // The highest microsecond is 999'999, so a full million is refused rather than carried into
    // the seconds.
    EXPECT_THROW(DateTime::FromCivil(2024, 1, 1, 0, 0, 0, 1'000'000), std::out_of_range);
    EXPECT_FALSE(DateTime::TryFromCivil(2024, 6, 31, 0, 0, 0).has_value());
}

TEST(DateTimeCivil, DayCountMatchesTheSystemCalendar) {
    // The operating system's UTC conversion is an independent reference for the day arithmetic.
    const DateTime epoch = DateTime::FromCivil(1970, 1, 1, 0, 0, 0);
    EXPECT_DOUBLE_EQ(epoch - DateTime::Min(), 719'162.0 * 86'400);  // days from 0001-01-01 to 1970-01-01
    // ASSERT in this loop stops at the first wrong day; with EXPECT one slip in the arithmetic
    // could print failures for up to 110,001 days.
    for (long long day = -30'000; day <= 80'000; day += 1) {        // 1887 to 2189
        const std::time_t t = static_cast<std::time_t>(day * 86'400);
        std::tm utc{};
        ASSERT_NE(gmtime_r(&t, &utc), nullptr);
        // In std::tm the year counts from 1900 and the month from 0, hence the two offsets.
        const DateTime at = DateTime::FromCivil(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, 0, 0, 0);
        ASSERT_EQ(at - epoch, static_cast<double>(day) * 86'400) << at.Format();
        const CivilTime back = at.ToCivil();
        ASSERT_EQ(back.year, utc.tm_year + 1900);
        ASSERT_EQ(back.month, utc.tm_mon + 1);
        ASSERT_EQ(back.day, utc.tm_mday);
    }
}

TEST(DateTimeArithmetic, SubtractionCrossesMonthYearAndLeapDay) {
    struct Case {
        const char* from;
        const char* to;
        double seconds;
    };
    const Case cases[] = {
        {"01/31/2024 23:59:59", "02/01/2024 00:00:00", 1},
        {"12/31/2024 23:59:59", "01/01/2025 00:00:01", 2},
        {"02/28/2024 12:00:00", "03/01/2024 12:00:00", 2 * 86'400.0},  // leap year: Feb 29 between
        {"02/28/2023 12:00:00", "03/01/2023 12:00:00", 86'400.0},
        {"02/28/1900 00:00:00", "03/01/1900 00:00:00", 86'400.0},      // century, not leap
        {"02/28/2000 00:00:00", "03/01/2000 00:00:00", 2 * 86'400.0},  // 400th year, leap
        {"01/01/2024 00:00:00", "01/01/2025 00:00:00", 366 * 86'400.0},
        {"01/01/2023 00:00:00", "01/01/2024 00:00:00", 365 * 86'400.0},
        {"12/18/2024 21:05:07", "12/18/2024 21:05:07", 0},
        {"03/01/2024 00:00:00", "02/29/2024 23:00:00", -3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const DateTime from = *DateTime::Parse(c.from);
        const DateTime to = *DateTime::Parse(c.to);
        EXPECT_DOUBLE_EQ(to - from, c.seconds);
        // Spans are signed and must work in both directions. In the last row the span is -3600, so
        // adding it to March 1 00:00 steps back to February 29 23:00.
        EXPECT_EQ(from + c.seconds, to);
        EXPECT_EQ(to - c.seconds, from);
    }
}

TEST(DateTimeArithmetic, KeepsMicrosecondsAndClampsAtTheEnds) {
    // Counted from year 1, this date is about 6.4e16 microseconds, where neighbouring doubles lie
    // 8 apart. A sum carried out in double would lose the single microsecond added below.
    const DateTime at = DateTime::FromCivil(2024, 12, 18, 21, 5, 7);
    // Modern dates are far past 2^53 microseconds; adding must still be exact to the microsecond.
    EXPECT_EQ((at + 0.000001).ToCivil().microsecond, 1);
    EXPECT_EQ((at + 1.5).ToCivil(), (CivilTime{2024, 12, 18, 21, 5, 8, 500'000}));
    EXPECT_EQ((at - 0.25).ToCivil(), (CivilTime{2024, 12, 18, 21, 5, 6, 750'000}));
    EXPECT_DOUBLE_EQ((at + 0.123456) - at, 0.123456);

    DateTime moving = at;
    // Fourteen days after December 18 is January 1, so the compound form also crosses a year end.
    moving += 86'400 * 14;
    EXPECT_EQ(moving.Format(), "01/01/2025 21:05:07");

    EXPECT_EQ(DateTime::Min() - 1.0, DateTime::Min());
    EXPECT_EQ(DateTime::Max() + 1.0, DateTime::Max());
    // No integer type can hold 1e300 seconds, and converting such a double to an integer is
    // undefined, so a clamp applied after the conversion would come too late.
    EXPECT_EQ(at + 1e300, DateTime::Max());
    EXPECT_EQ(at - 1e300, DateTime::Min());
}

TEST(DateTimeArithmetic, OrdersChronologically) {
    const DateTime earlier = *DateTime::Parse("12/31/2023 23:59:59");
    const DateTime later = *DateTime::Parse("01/01/2024 00:00:00");
    EXPECT_LT(earlier, later);
    EXPECT_GT(later, earlier);
    EXPECT_LT(later, later + 0.000001);
    EXPECT_EQ(DateTime(), DateTime::Min());
    EXPECT_NE(earlier, later);
}

}  // namespace
}  // namespace engine
