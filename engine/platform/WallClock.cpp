#include "engine/platform/WallClock.h"

#include <chrono>
#include <ctime>

namespace engine {

DateTime SystemWallClock::Now() const {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    // Split into whole seconds (rounded down, also before 1970) and the microseconds past them.
    auto wholeSeconds = duration_cast<seconds>(sinceEpoch);
    if (wholeSeconds > sinceEpoch) wholeSeconds -= seconds(1);
    const auto micros = static_cast<int>((sinceEpoch - wholeSeconds).count());

    const std::time_t t = static_cast<std::time_t>(wholeSeconds.count());
    // localtime_r alone may keep using the zone it first saw; tzset picks up a changed zone
    // (a traveller's device) on every call.
    tzset();
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return DateTime::Min();
    // A leap second (tm_sec 60) is folded into the second before it.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    if (auto now = DateTime::TryFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                          local.tm_hour, local.tm_min, second, micros)) {
        return *now;
    }
    return DateTime::Min();
}

}  // namespace engine
