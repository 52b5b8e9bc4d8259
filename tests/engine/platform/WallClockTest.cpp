#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "engine/platform/WallClock.h"

namespace engine {
namespace {

TEST(ManualWallClock, MovesOnlyWhenTold) {
    ManualWallClock clock(DateTime::FromCivil(2024, 12, 31, 23, 59, 59, 500'000));
    const WallClock& asClock = clock;
    EXPECT_EQ(asClock.Now().Format(), "12/31/2024 23:59:59");

    clock.Advance(0.75);
    EXPECT_EQ(clock.Now().ToCivil(), (CivilTime{2025, 1, 1, 0, 0, 0, 250'000}));

    // A headless run of 60 frames at 1/60 s moves the clock one second.
    for (int frame = 0; frame < 60; ++frame) clock.Advance(1.0 / 60.0);
    EXPECT_EQ(clock.Now().Format(), "01/01/2025 00:00:01");

    clock.Advance(-86'400);
    EXPECT_EQ(clock.Now().Format(), "12/31/2024 00:00:01");

    clock.Set(DateTime::FromCivil(2030, 6, 1, 8, 0, 0));
    EXPECT_EQ(clock.Now().Format(), "06/01/2030 08:00:00");
}

// Sets TZ for the scope of a test and puts the previous value back. It leaves tzset to the
// clock, which must notice a zone change by itself.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_previous = old;
        setenv("TZ", zone, 1);
    }
    ~ScopedTimeZone() {
        if (m_previous) {
            setenv("TZ", m_previous->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> m_previous;
};

DateTime UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return DateTime::FromCivil(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                               utc.tm_sec);
}

TEST(SystemWallClock, ReportsLocalTimeOfTheCurrentZone) {
    struct Case {
        const char* zone;
        double offsetSeconds;
    };
    const Case cases[] = {{"UTC0", 0}, {"<+03>-3", 3 * 3600}, {"<-0530>5:30", -5.5 * 3600}};
    const SystemWallClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        const double offset = clock.Now() - UtcNow();
        EXPECT_NEAR(offset, c.offsetSeconds, 2.0);
    }
}

}  // namespace
}  // namespace engine
