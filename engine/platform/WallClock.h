#pragma once
/// The source of the player's local calendar time (daily rewards, offline earnings, timestamps in
/// saves). Game code asks a WallClock instead of the operating system so tests and the headless
/// runner can drive time themselves.

#include "engine/platform/DateTime.h"

namespace engine {

class WallClock {
public:
    virtual ~WallClock() = default;
    /// The current local date-time.
    virtual DateTime Now() const = 0;
};

/// The device's local time (time zone and daylight saving applied by the operating system).
class SystemWallClock final : public WallClock {
public:
    DateTime Now() const override;
};

/// A clock that only moves when told to: for tests and the headless runner, which advances it by
/// each frame's unscaled time.
class ManualWallClock final : public WallClock {
public:
    /// Starts at `start`.
    explicit ManualWallClock(DateTime start) : m_now(start) {}

    DateTime Now() const override { return m_now; }
    /// Jumps to `at` (forwards or backwards, like a player changing the device clock).
    void Set(DateTime at) { m_now = at; }
    /// Moves by `seconds` (negative moves back), rounded to the microsecond.
    void Advance(double seconds) { m_now += seconds; }

private:
    DateTime m_now;
};

}  // namespace engine
