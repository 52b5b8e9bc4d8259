/*
 * Runs tweens and sequences inside a real World, advanced in fixed steps, and checks what they
 * leave behind in transforms, component fields and callback counters. A test starts its tweens
 * through the world's TweenManager, moves time on with Run and reads the animated state between
 * runs, so its frame counts are the timeline in disguise. The parameterised suites push a table of
 * cases through one shared body, where the case supplies the objects and the tween or just the
 * numbers. The ease curves are pure functions and are checked without a world.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "engine/anim/Tween.h"
#include "engine/core/World.h"
#include "engine/platform/ScopedLogCapture.h"

using namespace engine;

namespace {

// The frame counts in the tests are worked out from this step: 0.5 s is 10 frames and 0.25 s is 5.
// Changing it means recalculating them.
constexpr float kTweenDt = 0.05f;  // 20 frames to a second

// GoogleTest builds a new fixture for each test and each parameter, so every case gets its own
// world and the active counts start from zero.
class Tweens : public ::testing::Test {
protected:
    // Must stay above the reference below: members are initialised in declaration order, and
    // tweens is fetched from this world.
    World world;
    TweenManager& tweens = world.GetSubsystem<TweenManager>();
    // Ticks the whole world rather than the manager alone, so time scaling and the destruction of
    // objects at the end of a frame take part as they would in a game.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) world.Tick(kTweenDt);
    }
};

/// A rect-like thing the UI would tween.
struct Panel : Component {
    // A tween that reads its start through a getter begins here, so the height case runs from 10
    // to 123.45.
    float height = 10;
    Color tint{1, 1, 1, 1};
};

// Vector4 lets positions, scales, single floats and colours share one comparison; the components a
// kind does not use are 0 in both the target and the reader. The name becomes part of the test
// name, so it has to be unique and made of letters, digits or underscores.
struct EndCase {
    const char* name;
    Vector4 target;
    /// Starts a one-second tween towards target; the returned reader gives the tweened value.
    std::function<std::function<Vector4()>(World&, TweenManager&, TweenHandle&)> start;
};

// WithParamInterface adds just the parameter, since Tweens already brings in ::testing::Test;
// TestWithParam would bring in a second copy of it.
class TweenEnd : public Tweens, public ::testing::WithParamInterface<EndCase> {};

}  // namespace

// Stops one frame short of the end, steps onto it, then runs past it. The three stages tell a
// tween that finishes early, one that lands beside its target and one that completes again on
// later frames apart.
TEST_P(TweenEnd, ReachesExactlyTheTargetAtTheDurationAndCompletesOnce) {
    const EndCase& c = GetParam();
    TweenHandle handle;
    std::function<Vector4()> read = c.start(world, tweens, handle);
    int completions = 0;
    // OutBack overshoots and comes back (about 1.088 of the way at half time), so the end value is
    // not simply the nearest point of a one-sided approach. The callback is attached before the
    // first tick and so cannot miss the completion.
    handle.SetEase(Ease::OutBack).OnComplete([&] { ++completions; });

    // 19 × 0.05 = 0.95 s of a one-second tween.
    Run(19);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(handle.IsActive());
    EXPECT_NE(read(), c.target);

    Run(1);
    EXPECT_EQ(completions, 1);
    const Vector4 v = read();
    // Exact comparison on purpose: start + (target - start) may differ from target in the last
    // bit, and a tween has to finish on the target itself. Going component by component shows
    // which one is off.
    EXPECT_EQ(v.x, c.target.x);
    EXPECT_EQ(v.y, c.target.y);
    EXPECT_EQ(v.z, c.target.z);
    EXPECT_EQ(v.w, c.target.w);

    // Half a second beyond the end: the callback count must stay put, the handle must report
    // inactive and the manager must hold no leftover tween.
    Run(10);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(handle.IsActive());
    EXPECT_EQ(tweens.ActiveTweenCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TweenEnd,
    ::testing::Values(EndCase{"MoveLocal",
                              {4.3f, -2.7f, 0.1f, 0},
                              [](World& w, TweenManager& t, TweenHandle& h) -> std::function<Vector4()> {
                                  auto* parent = w.CreateGameObject("Parent");
                                  // The uneven parent scale separates local from world space:
                                  // local x 4.3 is a world offset of 8.6. A move that mixed up the
                                  // two, or converted back and forth with rounding, would miss the
                                  // exact local target.
                                  parent->transform().SetLocalScale({2, 3, 4});
                                  auto* o = w.CreateGameObject("O", &parent->transform());
                                  o->transform().SetLocalPosition({1, 2, 3});
                                  h = t.MoveLocal(o->transform(), {4.3f, -2.7f, 0.1f}, 1.0f);
                                  return [o] { return Vector4(o->transform().GetLocalPosition(), 0); };
                              }},
                      EndCase{"ScaleTo",
                              {0.3f, 1.7f, 2.9f, 0},
                              [](World& w, TweenManager& t, TweenHandle& h) -> std::function<Vector4()> {
                                  auto* o = w.CreateGameObject("O");
                                  h = t.ScaleTo(o->transform(), {0.3f, 1.7f, 2.9f}, 1.0f);
                                  return [o] { return Vector4(o->transform().GetLocalScale(), 0); };
                              }},
                      EndCase{"Jump",
                              {5.1f, 0.7f, -3.3f, 0},
                              [](World& w, TweenManager& t, TweenHandle& h) -> std::function<Vector4()> {
                                  auto* o = w.CreateGameObject("O");
                                  o->transform().SetPosition({-1, 0.2f, 0});
                                  // Three hops of power 2. The arc has to add exactly nothing at
                                  // the end, or y would not come out as 0.7.
                                  h = t.Jump(o->transform(), {5.1f, 0.7f, -3.3f}, 2.0f, 3, 1.0f);
                                  return [o] { return Vector4(o->transform().GetPosition(), 0); };
                              }},
                      EndCase{"Float",
                              {7.77f, 0, 0, 0},
                              [](World& w, TweenManager& t, TweenHandle& h) -> std::function<Vector4()> {
                                  auto* o = w.CreateGameObject("Owner");
                                  // Shared ownership, because the setter and the reader both
                                  // outlive this function; a local captured by reference would
                                  // dangle by the first tick.
                                  auto value = std::make_shared<float>(0.0f);
                                  h = t.Float(o, 0.31f, 7.77f, 1.0f, [value](float v) { *value = v; });
                                  return [value] { return Vector4(*value, 0, 0, 0); };
                              }},
                      EndCase{"ValueOfARectHeight",
                              {123.45f, 0, 0, 0},
                              [](World& w, TweenManager& t, TweenHandle& h) -> std::function<Vector4()> {
                                  auto* panel = w.CreateGameObject("Panel")->AddComponent<Panel>();
                                  // Value takes no start argument and gets it from the getter,
                                  // while Float above is told to start from 0.31.
                                  h = t.Value(
                                      panel, [panel] { return panel->height; },
                                      [panel](float v) { panel->height = v; }, 123.45f, 1.0f);
                                  return [panel] { return Vector4(panel->height, 0, 0, 0); };
                              }},
                      EndCase{
                          "ValueOfAColour",
                          {0.1f, 0.2f, 0.3f, 0.4f},
                          [](World& w, TweenManager& t, TweenHandle& h) -> std::function<Vector4()> {
                              auto* panel = w.CreateGameObject("Panel")->AddComponent<Panel>();
                              // The tint starts at 1 in all four channels and each has a different
                              // target, so a swapped channel or a forgotten alpha shows up.
                              h = t.Value(
                                  panel, [panel] { return panel->tint; },
                                  [panel](Color c) { panel->tint = c; }, Color(0.1f, 0.2f, 0.3f, 0.4f), 1.0f);
                              return [panel] {
                                  return Vector4(panel->tint.r, panel->tint.g, panel->tint.b, panel->tint.a);
                              };
                          }}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(Tweens, ScaledTweensFreezeAtTimeScaleZeroWhileUnscaledOnesRun) {
    auto* scaled = world.CreateGameObject("Scaled");
    auto* unscaled = world.CreateGameObject("Unscaled");
    int scaledDone = 0, unscaledDone = 0;
    // Linear, so that the half-way position can be stated as a plain 5.
    tweens.MoveLocal(scaled->transform(), {10, 0, 0}, 1.0f).SetEase(Ease::Linear).OnComplete([&] {
        ++scaledDone;
    });
    // SetUpdate(true) puts this tween on unscaled time. Its ease is left alone because the test
    // looks at its end value, not at the way there.
    tweens.MoveLocal(unscaled->transform(), {10, 0, 0}, 1.0f).SetUpdate(true).OnComplete([&] {
        ++unscaledDone;
    });

    Run(10);  // half way
    const Vector3 paused = scaled->transform().GetLocalPosition();
    EXPECT_FLOAT_EQ(paused.x, 5.0f);
    world.GetTime().timeScale = 0;
    // Two seconds of unscaled time, well over the half second the unscaled tween still needs. For
    // the scaled one no time passes at all.
    Run(40);
    // Exact equality: the tween must stand still, not creep.
    EXPECT_EQ(scaled->transform().GetLocalPosition(), paused);
    EXPECT_EQ(scaledDone, 0);
    EXPECT_EQ(unscaledDone, 1);
    EXPECT_EQ(unscaled->transform().GetLocalPosition().x, 10.0f);

    world.GetTime().timeScale = 1;
    // The scaled tween had used 0.5 s before the pause, so 10 more frames finish it. Had the pause
    // counted, it would have been done already.
    Run(10);
    EXPECT_EQ(scaledDone, 1);
    EXPECT_EQ(scaled->transform().GetLocalPosition().x, 10.0f);
}

TEST_F(Tweens, DelayHoldsTheStartAndTheStartValueIsReadWhenItEnds) {
    auto* o = world.CreateGameObject("O");
    int done = 0;
    tweens.MoveLocal(o->transform(), {0, 4, 0}, 0.5f).SetDelay(0.5f).SetEase(Ease::Linear).OnComplete([&] {
        ++done;
    });
    // 0.25 s, half of the delay, so the position change below falls before the tween reads its
    // start.
    Run(5);
    o->transform().SetLocalPosition({0, 2, 0});  // moved by someone else during the delay
    // The delay is now used up but the move has no time of its own yet, so y is still the 2 set
    // from outside. A start value read at creation would be 0 and pull the object back.
    Run(5);
    EXPECT_FLOAT_EQ(o->transform().GetLocalPosition().y, 2.0f);
    Run(5);  // half the run: from 2 towards 4
    EXPECT_FLOAT_EQ(o->transform().GetLocalPosition().y, 3.0f);
    EXPECT_EQ(done, 0);
    // Delay and duration add up: 0.5 + 0.5 s is 20 frames in all.
    Run(5);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(o->transform().GetLocalPosition().y, 4.0f);
}

// The setter keeps a reference to writes, so the counter has to outlive the ticks that may call
// it; the test body holds it as a local for that reason.
struct DeathCase {
    const char* name;
    /// Starts a tween bound to something under `root` that counts setter calls into `writes`.
    std::function<TweenHandle(World&, TweenManager&, GameObject& root, int& writes)> start;
};

class TweenDeath : public Tweens, public ::testing::WithParamInterface<DeathCase> {};

// Destroys the root a quarter of the way in, then runs well past the time the tween would have
// ended. A tween that outlived its object would show up as further writes, a completion or a
// non-zero active count.
TEST_P(TweenDeath, DiesWithoutItsCallbackWhenItsObjectIsDestroyed) {
    auto* root = world.CreateGameObject("Root");
    int writes = 0;
    int completions = 0;
    TweenHandle h = GetParam().start(world, tweens, *root, writes);
    h.OnComplete([&] { ++completions; });
    Run(5);
    world.Destroy(root);  // carried out at the end of the next frame; the tween must not run in it
    // Taken before the next tick, so a write in the very frame that carries out the destruction
    // counts as a failure.
    const int writesBefore = writes;
    Run(30);
    // The MoveOfAChild case has no setter of its own and leaves writes at 0, so for it the checks
    // that follow carry the weight.
    EXPECT_EQ(writes, writesBefore);
    EXPECT_EQ(completions, 0);
    // A handle may be asked about a tween that is gone; it answers false.
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(tweens.ActiveTweenCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, TweenDeath,
    ::testing::Values(DeathCase{"FloatOwnedByTheObject",
                                [](World&, TweenManager& t, GameObject& root, int& writes) {
                                    return t.Float(&root, 0, 1, 1.0f, [&writes](float) { ++writes; });
                                }},
                      DeathCase{"ValueOwnedByAComponent",
                                [](World&, TweenManager& t, GameObject& root, int& writes) {
                                    // The owner is the component here, not the object. Destroying
                                    // the object takes its components along, and the tween must
                                    // follow.
                                    auto* panel = root.AddComponent<Panel>();
                                    return t.Value(
                                        panel, [panel] { return panel->height; },
                                        [panel, &writes](float v) {
                                            panel->height = v;
                                            ++writes;
                                        },
                                        50.0f, 1.0f);
                                }},
                      DeathCase{"FloatOwnedByAChild",
                                [](World& w, TweenManager& t, GameObject& root, int& writes) {
                                    // Destroy is called on the root alone. The child goes with it
                                    // through the hierarchy, and so must a tween bound to the
                                    // child.
                                    auto* child = w.CreateGameObject("Child", &root.transform());
                                    return t.Float(child, 0, 1, 1.0f, [&writes](float) { ++writes; });
                                }},
                      DeathCase{"MoveOfAChild",
                                [](World& w, TweenManager& t, GameObject& root, int&) {
                                    auto* child = w.CreateGameObject("Child", &root.transform());
                                    // No owner is passed: the tween is bound through the transform
                                    // it moves.
                                    return t.MoveLocal(child->transform(), {3, 3, 3}, 1.0f);
                                }}),
    [](const ::testing::TestParamInfo<DeathCase>& info) { return std::string(info.param.name); });

TEST_F(Tweens, KillCompletesOnlyWhenAsked) {
    auto* o = world.CreateGameObject("O");
    int killedDone = 0, completedDone = 0;
    TweenHandle killed = tweens.MoveLocal(o->transform(), {1, 0, 0}, 1.0f).OnComplete([&] { ++killedDone; });
    // 0.2 s into a one-second move, so a plain Kill has to leave the object strictly between start
    // and target.
    Run(4);
    killed.Kill();
    const Vector3 where = o->transform().GetLocalPosition();
    EXPECT_GT(where.x, 0.0f);
    EXPECT_LT(where.x, 1.0f);

    TweenHandle completed =
        tweens.MoveLocal(o->transform(), {0, 0, 9}, 1.0f).OnComplete([&] { ++completedDone; });
    Run(1);
    // Kill(true) puts the final value in place and runs the completion callback within the call; z
    // is 9 with no further tick, although 0.05 s had elapsed.
    completed.Kill(true);
    EXPECT_EQ(o->transform().GetLocalPosition().z, 9.0f);
    completed.Kill(true);  // a second kill of a finished tween does nothing
    // Longer than either tween would have run, to show that the plain Kill stays silent and the
    // completed one does not report again.
    Run(30);
    EXPECT_EQ(killedDone, 0);
    EXPECT_EQ(completedDone, 1);

    // Killing by object reaches the tweens of its components too.
    auto* panel = o->AddComponent<Panel>();
    tweens.Value(
        panel, [panel] { return panel->height; }, [panel](float v) { panel->height = v; }, 99.0f, 1.0f);
    tweens.MoveLocal(o->transform(), {5, 5, 5}, 1.0f);
    // The result counts the tweens ended by this call: the panel's and the transform's. The two
    // from earlier in the test are over and do not add to it. With true, both targets are reached
    // at once.
    EXPECT_EQ(tweens.Kill(*o, true), 2);
    EXPECT_EQ(panel->height, 99.0f);
    EXPECT_EQ(o->transform().GetLocalPosition(), Vector3(5, 5, 5));
}

struct EaseCase {
    Ease ease;
    float atHalf;
};

class EaseCurves : public ::testing::TestWithParam<EaseCase> {};

// The ends are compared exactly, as tweens rely on them to land; the midpoint gets a tolerance
// because sine and power curves round. The last check sends the curve's name through the parser
// and expects the same curve back.
TEST_P(EaseCurves, HitBothEndsExactlyAndTheirMidpoint) {
    const EaseCase& c = GetParam();
    EXPECT_EQ(EvaluateEase(c.ease, 0.0f), 0.0f);
    EXPECT_EQ(EvaluateEase(c.ease, 1.0f), 1.0f);
    EXPECT_EQ(EvaluateEase(c.ease, -0.5f), 0.0f);  // clamped
    EXPECT_EQ(EvaluateEase(c.ease, 1.5f), 1.0f);
    EXPECT_NEAR(EvaluateEase(c.ease, 0.5f), c.atHalf, 1e-5f);
    EXPECT_EQ(ParseEase(EaseName(c.ease)), c.ease);
}

// The midpoints follow from the formulas at t = 0.5: InQuad is 0.5² = 0.25, OutQuart is 1 - 0.5⁴ =
// 0.9375, OutExpo is 1 - 2⁻⁵ = 0.96875, InSine is 1 - cos 45° ≈ 0.2929. An Out curve is one minus
// its In partner, and the InOut curves pass through 0.5. The Back curves leave the range 0 to 1 on
// purpose, so results must not be clamped.
INSTANTIATE_TEST_SUITE_P(
    Table, EaseCurves,
    ::testing::Values(EaseCase{Ease::Linear, 0.5f}, EaseCase{Ease::InQuad, 0.25f},
                      EaseCase{Ease::OutQuad, 0.75f}, EaseCase{Ease::InOutQuad, 0.5f},
                      EaseCase{Ease::InCubic, 0.125f}, EaseCase{Ease::OutCubic, 0.875f},
                      EaseCase{Ease::InOutCubic, 0.5f}, EaseCase{Ease::OutQuart, 0.9375f},
                      EaseCase{Ease::InSine, 0.2928932f}, EaseCase{Ease::OutSine, 0.7071068f},
                      EaseCase{Ease::InOutSine, 0.5f}, EaseCase{Ease::OutExpo, 0.96875f},
                      EaseCase{Ease::InBack, -0.0876975f}, EaseCase{Ease::OutBack, 1.0876975f},
                      EaseCase{Ease::InOutBack, 0.5f}, EaseCase{Ease::OutBounce, 0.765625f}));

// The name begins with that of a real curve, OutQuad, so matching by prefix would wrongly accept
// it.
TEST(EaseNames, UnknownNameIsRejected) {
    EXPECT_FALSE(ParseEase("OutQuadratic").has_value());
}

// expectedY is a world height and includes the starting height of 1.
struct JumpCase {
    float power;
    int jumps;
    int frames;  // of 20 (one second)
    float expectedY;
};

class JumpArcs : public Tweens, public ::testing::WithParamInterface<JumpCase> {};

// Start and target share y = 1, so whatever y has beyond 1 is the arc alone. Within a hop it is
// power · 4u(1 - u), with u the fraction of that hop. With two hops, 5 of 20 frames is a quarter
// of the way and u = 0.5 of the first hop, which gives 1 + 2 = 3. Each hop has the full power; it
// is not shared out between them.
TEST_P(JumpArcs, RiseByThePowerAtTheTopOfEachHop) {
    const JumpCase& c = GetParam();
    auto* o = world.CreateGameObject("O");
    o->transform().SetPosition({0, 1, 0});
    // Linear, so frames / 20 is the fraction travelled both along x and through the hops.
    tweens.Jump(o->transform(), {4, 1, 0}, c.power, c.jumps, 1.0f).SetEase(Ease::Linear);
    Run(c.frames);
    const Vector3 p = o->transform().GetPosition();
    EXPECT_NEAR(p.x, 4.0f * static_cast<float>(c.frames) / 20.0f, 1e-5f);
    EXPECT_NEAR(p.y, c.expectedY, 1e-5f);
    EXPECT_EQ(p.z, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, JumpArcs,
                         ::testing::Values(JumpCase{0.0f, 1, 10, 1.0f},  // no power: the straight line
                                           JumpCase{2.0f, 1, 10, 3.0f},  // the top of the only hop
                                           JumpCase{2.0f, 1, 5, 2.5f},   // a quarter: 4·¼·¾ of the power
                                           JumpCase{2.0f, 2, 5, 3.0f},   // the top of the first of two
                                           JumpCase{2.0f, 2, 10, 1.0f},  // landing between the two
                                           JumpCase{1.5f, 3, 20, 1.0f}));  // landed

TEST_F(Tweens, JumpWithNoPowerAndOneHopMovesStraightAndLandsOnTheTarget) {
    auto* o = world.CreateGameObject("O");
    o->transform().SetPosition({1, 2, 3});
    const Vector3 target{-2.25f, 7.5f, 11.125f};
    // Keeps the default ease. The loop takes the fraction from x instead of from the clock, so it
    // holds whatever the curve is.
    tweens.Jump(o->transform(), target, 0.0f, 1, 1.0f);
    for (int i = 1; i < 20; ++i) {
        Run(1);
        const Vector3 p = o->transform().GetPosition();
        // On the segment: the same fraction of the way along every axis.
        const float f = (p.x - 1.0f) / (target.x - 1.0f);
        // The target differs from the start on every axis (by -3.25, 5.5 and 8.125), which keeps
        // these divisions away from zero.
        EXPECT_NEAR((p.y - 2.0f) / (target.y - 2.0f), f, 1e-5f);
        EXPECT_NEAR((p.z - 3.0f) / (target.z - 3.0f), f, 1e-5f);
    }
    Run(1);
    EXPECT_EQ(o->transform().GetPosition(), target);
}

TEST_F(Tweens, SequencePlaysItsStepsInOrderWithIntervalsAndCallbacks) {
    auto* o = world.CreateGameObject("O");
    std::vector<std::string> log;
    SequenceHandle seq = tweens.Sequence(o);
    // On the timeline: the first move takes 0 to 0.5 s, the callback sits at 0.5, the interval
    // lasts until 0.75, then the second move runs to 1.25. Join starts the scale together with the
    // step appended last, so it covers 0.75 to 1.0.
    seq.Append(tweens.MoveLocal(o->transform(), {1, 0, 0}, 0.5f).SetEase(Ease::Linear))
        .AppendCallback([&] { log.push_back("first done"); })
        .AppendInterval(0.25f)
        .Append(tweens.MoveLocal(o->transform(), {1, 2, 0}, 0.5f).SetEase(Ease::Linear))
        .Join(tweens.ScaleTo(o->transform(), {3, 3, 3}, 0.25f))
        .OnComplete([&] { log.push_back("sequence done"); });
    // 0.5 + 0.25 + 0.5; the joined scale is shorter than the move beside it and adds nothing.
    EXPECT_FLOAT_EQ(seq.GetDuration(), 1.25f);

    Run(10);  // 0.5 s
    EXPECT_EQ(o->transform().GetLocalPosition(), Vector3(1, 0, 0));
    // The callback runs in the same frame in which the move before it ends.
    EXPECT_EQ(log, std::vector<std::string>{"first done"});
    // 14 frames are 0.7 s, just short of the interval's end at 0.75.
    Run(4);  // inside the interval: nothing moves
    EXPECT_EQ(o->transform().GetLocalPosition(), Vector3(1, 0, 0));
    Run(6);  // half of the second move, all of the joined scale
    EXPECT_FLOAT_EQ(o->transform().GetLocalPosition().y, 1.0f);
    EXPECT_EQ(o->transform().GetLocalScale(), Vector3(3, 3, 3));
    // 24 frames are 1.2 s, one frame before the end, so the sequence must not have reported yet.
    Run(4);
    EXPECT_EQ(log.size(), 1u);
    Run(1);
    EXPECT_EQ(o->transform().GetLocalPosition(), Vector3(1, 2, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"first done", "sequence done"}));
    EXPECT_FALSE(seq.IsActive());
    EXPECT_EQ(tweens.ActiveSequenceCount(), 0);
}

TEST_F(Tweens, SequenceDiesSilentlyWhenAMembersObjectIsDestroyed) {
    auto* a = world.CreateGameObject("A");
    auto* b = world.CreateGameObject("B");
    int done = 0;
    // The sequence has no owner of its own, so the loss of a member's object is what has to end
    // it.
    tweens.Sequence()
        .Append(tweens.MoveLocal(a->transform(), {1, 0, 0}, 0.5f))
        .Append(tweens.MoveLocal(b->transform(), {1, 0, 0}, 0.5f))
        .OnComplete([&] { ++done; });
    Run(2);
    world.Destroy(a);
    Run(30);
    EXPECT_EQ(done, 0);
    // The second move was still waiting for its turn. It is dropped with the sequence, not
    // released to run alone, although b is alive.
    EXPECT_EQ(b->transform().GetLocalPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(tweens.ActiveTweenCount(), 0);
    EXPECT_EQ(tweens.ActiveSequenceCount(), 0);
}

TEST_F(Tweens, ThrowingCallbacksAreContainedAndOthersGoOn) {
    // In place before the first throw, so that both error messages are caught.
    ScopedLogCapture log(LogLevel::Error);
    auto* o = world.CreateGameObject("Thrower");
    int setterCalls = 0;
    int otherDone = 0;
    tweens.MoveLocal(o->transform(), {1, 1, 1}, 0.5f).OnComplete([] { throw std::runtime_error("boom"); });
    tweens.Float(o, 0, 1, 0.5f, [&](float) {
        ++setterCalls;
        throw std::runtime_error("bad setter");
    });
    tweens.Float(o, 0, 1, 0.5f, [](float) {}).OnComplete([&] { ++otherDone; });
    // Twice the duration of these tweens. A setter retried each frame would have been called about
    // 10 times.
    Run(20);
    EXPECT_EQ(otherDone, 1);
    EXPECT_EQ(setterCalls, 1);  // dropped after its first fault, not retried every frame
    // One fault from the throwing completion and one from the throwing setter; the third tween on
    // the same object adds none.
    EXPECT_EQ(world.FaultCount(), 2u);
    EXPECT_TRUE(log.Contains("tween completion"));
    EXPECT_TRUE(log.Contains("Thrower"));
}

TEST_F(Tweens, CallbacksMayStartAndKillTweensWhileTheyRun) {
    auto* o = world.CreateGameObject("O");
    // Starts the pool small, so the 100 tweens started inside the setter force it to grow while a
    // tween in it is being updated.
    tweens.SetCapacity(4, 1);
    // Declared ahead of the call because the setter captures it by reference; it is filled in by
    // the time a tick runs the setter.
    TweenHandle self;
    int selfWrites = 0;
    self = tweens.Float(o, 0, 1, 1.0f, [&](float) {
        ++selfWrites;
        self.Kill();  // kills the tween whose setter is running
        for (int i = 0; i < 100; ++i) tweens.Float(o, 0, 1, 0.1f, [](float) {});  // grows the pool meanwhile
    });
    int chained = 0;
    tweens.MoveLocal(o->transform(), {1, 0, 0}, 0.1f).OnComplete([&] {
        // Started from the completion of the move before it. Each takes 0.1 s, or 2 frames, so 10
        // frames are enough for both and for the short tweens started by the setter.
        tweens.MoveLocal(o->transform(), {2, 0, 0}, 0.1f).OnComplete([&] { ++chained; });
    });
    Run(10);
    EXPECT_EQ(selfWrites, 1);
    EXPECT_EQ(chained, 1);
    EXPECT_EQ(o->transform().GetLocalPosition().x, 2.0f);
    EXPECT_EQ(tweens.ActiveTweenCount(), 0);
}
