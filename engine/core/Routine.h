#pragma once
/// Resumable routines as C++20 coroutines.
///
///     Routine AddMembers(int n) {
///         for (int i = 0; i < n; ++i) { Spawn(); co_await NextFrame(); }
///     }
///     StartCoroutine(AddMembers(5));   // the first step runs inside this call
///
/// A routine belongs to the behaviour that started it and is stopped (its frame destroyed) when
/// that behaviour's object is destroyed. Scaled waits stall while the time scale is 0; frame and
/// unscaled waits go on.

#include "engine/core/Coroutine.h"
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class World;

enum class WaitKind { None, NextFrame, ScaledSeconds, UnscaledSeconds, Until };

class Routine {
public:
    struct promise_type {
        World* world = nullptr;
        WaitKind wait = WaitKind::None;
        double resumeAt = 0;        // scaled or unscaled time, depending on wait
        int suspendedFrame = 0;     // frame in which a NextFrame wait began
        std::function<bool()> condition;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            m_handle = std::exchange(o.m_handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool IsValid() const { return static_cast<bool>(m_handle); }
    /// Gives up ownership of the coroutine frame (the world's scheduler takes it).
    Handle Release() { return std::exchange(m_handle, {}); }

private:
    void Reset() {
        if (m_handle) m_handle.destroy();
        m_handle = {};
    }
    Handle m_handle;
};

namespace detail {
double ScaledNow(World& w);
double UnscaledNow(World& w);
int FrameNow(World& w);
}  // namespace detail

/// Resume at the next frame's routine pass.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::NextFrame;
        h.promise().suspendedFrame = detail::FrameNow(*h.promise().world);
    }
    void await_resume() const noexcept {}
};

/// Resume once this many seconds of scaled game time have passed.
struct WaitForSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::ScaledSeconds;
        h.promise().resumeAt = detail::ScaledNow(*h.promise().world) + seconds;
    }
    void await_resume() const noexcept {}
};

/// Resume once this many seconds of unscaled time have passed.
struct WaitForSecondsRealtime {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::UnscaledSeconds;
        h.promise().resumeAt = detail::UnscaledNow(*h.promise().world) + seconds;
    }
    void await_resume() const noexcept {}
};

/// Resume in the first routine pass (from the next frame on) in which the condition holds.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        h.promise().wait = WaitKind::Until;
        h.promise().condition = std::move(condition);
        h.promise().suspendedFrame = detail::FrameNow(*h.promise().world);
    }
    void await_resume() const noexcept {}
};

/// Id of a started routine, for StopCoroutine.
struct RoutineId {
    uint64_t value = 0;
    friend constexpr bool operator==(RoutineId, RoutineId) = default;
};

}  // namespace engine
