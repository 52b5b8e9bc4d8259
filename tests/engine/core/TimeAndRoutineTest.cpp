/*
 * Checks how World::Tick drives fixed steps, coroutines and delayed calls from one clock. Each
 * test builds its own World, attaches a small Behaviour that counts or logs, feeds frame times by
 * hand and reads the result. A routine's first part runs inside StartCoroutine and the rest is
 * resumed from Tick. Scaled waits follow timeScale, while frame waits and real-time waits go on
 * when it is zero.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"

using namespace engine;

namespace {

struct Counter : Behaviour {
    int fixed = 0;
    void FixedUpdate() override { ++fixed; }
};

struct Waiter : Behaviour {
    std::vector<std::string> log;
    Routine Frames() {
        log.push_back("frame-0");
        co_await NextFrame();
        log.push_back("frame-1");
        co_await NextFrame();
        log.push_back("frame-2");
    }
    Routine Scaled(double s) {
        co_await WaitForSeconds{s};
        log.push_back("scaled");
    }
    Routine Unscaled(double s) {
        co_await WaitForSecondsRealtime{s};
        log.push_back("unscaled");
    }
    // Waits before its first log entry, so starting it logs nothing and one Tick adds one "tick".
    // It has no end of its own: it lasts until it is stopped or its object is destroyed.
    Routine Forever() {
        for (;;) {
            co_await NextFrame();
            log.push_back("tick");
        }
    }
};

}  // namespace

// expectedSteps is dt * timeScale * frames / 0.02, with a frame cut to 0.1 s. Half speed gives
// 0.02 * 0.5 * 100 = 1 s, so 50 steps; the single 1 s frame counts as 0.1 s, so 5.
struct FixedStepCase {
    float dt;
    float timeScale;
    int frames;
    int expectedSteps;
};

class FixedSteps : public ::testing::TestWithParam<FixedStepCase> {};

TEST_P(FixedSteps, CountFollowsScaledTime) {
    const FixedStepCase& c = GetParam();
    World w;
    auto* counter = w.CreateGameObject("C")->AddComponent<Counter>();
    w.GetTime().timeScale = c.timeScale;
    for (int i = 0; i < c.frames; ++i) w.Tick(c.dt);
    EXPECT_EQ(counter->fixed, c.expectedSteps);
}

INSTANTIATE_TEST_SUITE_P(Table, FixedSteps,
                         ::testing::Values(FixedStepCase{0.02f, 1.0f, 50, 50},       // one per frame
                                           FixedStepCase{0.01f, 1.0f, 100, 50},      // every other frame
                                           FixedStepCase{1.0f / 60, 1.0f, 60, 50},   // 60 fps
                                           FixedStepCase{0.02f, 0.5f, 100, 50},      // half speed
                                           FixedStepCase{0.02f, 2.0f, 25, 50},       // double speed
                                           FixedStepCase{0.02f, 0.0f, 100, 0},       // paused
                                           FixedStepCase{1.0f, 1.0f, 1, 5}));        // capped at 0.1 s

TEST(Time, TimeScaleZeroFreezesGameTimeButNotRealTime) {
    World w;
    w.GetTime().timeScale = 0;
    for (int i = 0; i < 10; ++i) w.Tick(0.02f);
    EXPECT_DOUBLE_EQ(w.GetTime().time, 0.0);
    // Compared with a tolerance because 0.02f is not exactly 0.02, so ten of them are not exactly
    // 0.2.
    EXPECT_NEAR(w.GetTime().unscaledTime, 0.2, 1e-6);
    EXPECT_EQ(w.GetTime().frameCount, 10);
}

TEST(Routine, FirstStepRunsInsideStartAndFrameWaitsResumeOncePerFrame) {
    World w;
    auto* b = w.CreateGameObject("W")->AddComponent<Waiter>();
    b->StartCoroutine(b->Frames());
    EXPECT_EQ(b->log, (std::vector<std::string>{"frame-0"}));
    w.Tick(0.02f);
    EXPECT_EQ(b->log.back(), "frame-1");
    w.Tick(0.02f);
    EXPECT_EQ(b->log.back(), "frame-2");
    // The routine has already run off its end, so this frame must add nothing and the routine must
    // no longer be counted.
    w.Tick(0.02f);
    EXPECT_EQ(b->log.size(), 3u);
    EXPECT_EQ(w.RunningRoutineCount(), 0u);
}

TEST(Routine, AtTimeScaleZeroScaledWaitsStallWhileFrameAndUnscaledWaitsGoOn) {
    World w;
    auto* b = w.CreateGameObject("W")->AddComponent<Waiter>();
    w.GetTime().timeScale = 0;
    b->StartCoroutine(b->Scaled(0.1));
    b->StartCoroutine(b->Unscaled(0.1));
    b->StartCoroutine(b->Frames());
    // Ten frames make 0.2 s of real time, well past the 0.1 s wait, but add nothing to scaled
    // time.
    for (int i = 0; i < 10; ++i) w.Tick(0.02f);
    EXPECT_NE(std::find(b->log.begin(), b->log.end(), "frame-2"), b->log.end());
    EXPECT_NE(std::find(b->log.begin(), b->log.end(), "unscaled"), b->log.end());
    EXPECT_EQ(std::find(b->log.begin(), b->log.end(), "scaled"), b->log.end());
    w.GetTime().timeScale = 1;
    for (int i = 0; i < 5; ++i) w.Tick(0.02f);
    EXPECT_NE(std::find(b->log.begin(), b->log.end(), "scaled"), b->log.end());
}

TEST(Routine, ScaledWaitResumesAfterItsDuration) {
    World w;
    auto* b = w.CreateGameObject("W")->AddComponent<Waiter>();
    b->StartCoroutine(b->Scaled(0.1));
    // Four frames make 0.08 s, short of 0.1. The fifth must end the wait although 0.02f lies just
    // below 0.02, which leaves five of them a hair under 0.1.
    for (int i = 0; i < 4; ++i) w.Tick(0.02f);
    EXPECT_TRUE(b->log.empty());
    w.Tick(0.02f);
    EXPECT_EQ(b->log, (std::vector<std::string>{"scaled"}));
}

TEST(Routine, StopsWithItsObject) {
    World w;
    GameObject* o = w.CreateGameObject("W");
    auto* b = o->AddComponent<Waiter>();
    b->StartCoroutine(b->Forever());
    w.Tick(0.02f);
    EXPECT_EQ(w.RunningRoutineCount(), 1u);
    w.Destroy(o);
    // The count is read only after a Tick, so the test leaves open whether Destroy ends the
    // routine at once or during the next frame.
    w.Tick(0.02f);
    EXPECT_EQ(w.RunningRoutineCount(), 0u);
    w.Tick(0.02f);  // must not resume a routine whose behaviour is gone
}

TEST(Routine, StopCoroutineEndsOnlyThatRoutine) {
    World w;
    auto* b = w.CreateGameObject("W")->AddComponent<Waiter>();
    RoutineId a = b->StartCoroutine(b->Forever());
    b->StartCoroutine(b->Forever());
    // Stopped before any frame, so the first routine never logs; the single "tick" below comes
    // from the second.
    b->StopCoroutine(a);
    w.Tick(0.02f);
    EXPECT_EQ(w.RunningRoutineCount(), 1u);
    EXPECT_EQ(std::count(b->log.begin(), b->log.end(), "tick"), 1);
}

TEST(Routine, WaitUntilResumesWhenTheConditionHolds) {
    World w;
    struct Cond : Behaviour {
        bool flag = false;
        bool done = false;
        Routine Run() {
            // The condition reads the behaviour through this, so the behaviour has to outlive the
            // wait. Setting the flag alone resumes nothing; the next Tick does.
            co_await WaitUntil{[this] { return flag; }};
            done = true;
        }
    };
    auto* b = w.CreateGameObject("W")->AddComponent<Cond>();
    b->StartCoroutine(b->Run());
    w.Tick(0.02f);
    EXPECT_FALSE(b->done);
    b->flag = true;
    w.Tick(0.02f);
    EXPECT_TRUE(b->done);
}

TEST(Invoke, DelayedCallRunsOnScaledTimeAndDiesWithItsObject) {
    World w;
    GameObject* o = w.CreateGameObject("O");
    auto* b = o->AddComponent<Counter>();
    int calls = 0;
    // Due at 0.05 s: two frames reach 0.04 and the third 0.06, so the call comes on the third.
    b->Invoke([&] { ++calls; }, 0.05f);
    w.Tick(0.02f);
    w.Tick(0.02f);
    EXPECT_EQ(calls, 0);
    w.Tick(0.02f);
    EXPECT_EQ(calls, 1);
    b->Invoke([&] { ++calls; }, 0.05f);
    w.Destroy(o);
    // Five frames make 0.1 s, twice the delay, so a call that outlived its object would show up in
    // the count.
    for (int i = 0; i < 5; ++i) w.Tick(0.02f);
    EXPECT_EQ(calls, 1);
}

TEST(Routine, AnExceptionEndsTheRoutineAndIsContained) {
    World w;
    struct Thrower : Behaviour {
        Routine Run() {
            // Waiting first moves the throw out of StartCoroutine and into Tick, which must catch
            // it, count one fault and drop the routine.
            co_await NextFrame();
            throw std::runtime_error("routine failure");
        }
    };
    auto* b = w.CreateGameObject("T")->AddComponent<Thrower>();
    b->StartCoroutine(b->Run());
    w.Tick(0.02f);
    EXPECT_EQ(w.FaultCount(), 1u);
    EXPECT_EQ(w.RunningRoutineCount(), 0u);
}
