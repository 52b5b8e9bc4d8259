/*
 * Checks that an Animator follows the states, transitions, events and tracks of its controller,
 * and that a faulty controller is refused with a useful message. Most tests share a small tree of
 * objects and one controller parsed from JSON; they set parameters or call Play, advance the world
 * by fixed frames, and then read the state, the normalised time or the pose. Clip events end up in
 * a log component on the animated object unless a dispatcher is installed. The error table needs
 * no world, and the last test binds a definition built by hand.
 */
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorJson.h"
#include "engine/core/World.h"
#include "engine/platform/ScopedLogCapture.h"

using namespace engine;

namespace {

// With 20 frames to the second, a clip of 0.5 s takes 10 frames and the Idle loop 20; the frame
// counts below follow from this.
constexpr float kAnimatorDt = 0.05f;

// Idle loops (1 s, event "Step" at half), Run loops, Hit plays once (0.5 s, event "HitEnd" at its
// end) and returns to Idle by exit time, Once plays once with no way out, Pose moves a child.
const char* kController = R"({
  "name": "Member",
  "defaultState": "Idle",
  "parameters": [
    {"name": "Hit", "type": "trigger"},
    {"name": "Running", "type": "bool"},
    {"name": "Speed", "type": "float", "default": 1.0}
  ],
  "states": [
    {"name": "Idle", "duration": 1.0, "loop": true, "events": [{"time": 0.5, "method": "Step"}]},
    {"name": "Run", "duration": 0.5, "loop": true, "events": [{"time": 0, "method": "Stride"}]},
    {"name": "Hit", "duration": 0.5, "events": [{"time": 1, "method": "HitEnd"}]},
    {"name": "Once", "duration": 0.5, "events": [{"time": 1, "method": "OnceEnd"}]},
    {"name": "Slow", "duration": 2.0},
    {"name": "Pose", "duration": 1.0, "tracks": [
      {"path": "Body", "property": "localPosition",
       "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 0.5, "value": [0, 2, 0]}, {"time": 1, "value": [0, 2, 4]}]},
      {"path": "Body/Flag", "property": "active", "keys": [{"time": 0, "value": true}, {"time": 0.5, "value": false}]},
      {"property": "localScale", "keys": [{"time": 0, "value": [1, 1, 1]}, {"time": 1, "value": [3, 1, 1]}]}
    ]}
  ],
  "transitions": [
    {"from": "any", "to": "Hit", "conditions": [{"trigger": "Hit"}]},
    {"from": "Idle", "to": "Run", "conditions": [{"bool": "Running"}]},
    {"from": "Run", "to": "Idle", "conditions": [{"bool": "Running", "equals": false}]},
    {"from": "Run", "to": "Slow", "conditions": [{"float": "Speed", "less": 0.5}]},
    {"from": "Hit", "to": "Idle", "exitTime": 1.0}
  ]
})";

// A parse failure is reported here with its message and null is returned. Each call parses again,
// so no test shares a definition with another.
std::shared_ptr<const AnimatorControllerDef> LoadController() {
    std::string error;
    auto def = AnimatorControllerFromJson(nlohmann::json::parse(kController), error);
    EXPECT_TRUE(def) << error;
    return def;
}

// Counts calls by method name. A method that hasn't been called has no entry, so the size of the
// map tells how many different events arrived.
struct EventLog : Behaviour, AnimationEventReceiver {
    std::map<std::string, int> calls;
    void OnAnimationEvent(const std::string& method) override { ++calls[method]; }
};

class AnimatorFixture : public ::testing::Test {
protected:
    World world;
    // Member, Body and Flag are nested to match the Pose tracks, whose paths Body and Body/Flag
    // start from the animator's object. The world comes first because the members after it are
    // made from it during construction.
    GameObject* member = world.CreateGameObject("Member");
    GameObject* body = world.CreateGameObject("Body", &member->transform());
    GameObject* flag = world.CreateGameObject("Flag", &body->transform());
    EventLog* events = member->AddComponent<EventLog>();
    Animator* animator = member->AddComponent<Animator>();

    // The controller is assigned before the first tick, so the animator already has it when the
    // world starts to run.
    void SetUp() override { animator->controller = LoadController(); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) world.Tick(kAnimatorDt);
    }
};

}  // namespace

TEST_F(AnimatorFixture, StartsInTheDefaultStateAndIsFoundFromTheRoot) {
    GameObject* root = world.CreateGameObject("Root");
    member->transform().SetParent(&root->transform());
    EXPECT_EQ(FindAnimatorInSelfOrChildren(*root), animator);
    // The search goes down from the object given and not up: Body has the animator on its parent,
    // and nothing is found.
    EXPECT_EQ(FindAnimatorInSelfOrChildren(*body), nullptr);
    Run(1);
    EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
}

TEST_F(AnimatorFixture, ATriggerTakesATransitionOnceAndIsConsumed) {
    Run(1);
    animator->SetTrigger("Hit");
    animator->SetTrigger("Hit");  // setting it twice is still one trigger
    EXPECT_TRUE(animator->IsTriggerSet("Hit"));
    Run(1);
    EXPECT_EQ(animator->GetCurrentStateName(), "Hit");
    EXPECT_FALSE(animator->IsTriggerSet("Hit"));
    // Ten frames are the 0.5 s of Hit, so its exit-time transition has fired. The 40 frames after
    // that would show a second Hit if setting the trigger twice had stored two.
    Run(10);  // Hit has played and left by its exit time
    EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
    Run(40);
    EXPECT_EQ(animator->GetCurrentStateName(), "Idle");

    animator->SetTrigger("Hit");
    // A trigger withdrawn before the next tick leaves no trace, because transitions are evaluated
    // during the tick.
    animator->ResetTrigger("Hit");
    Run(1);
    EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
}

TEST_F(AnimatorFixture, BoolAndFloatConditionsSteerTheStateWhileTheyHold) {
    struct Step {
        bool running;
        float speed;
        const char* expected;
    };
    // Each row starts from the state the previous one left. Slow comes last because its one way
    // out is the Hit trigger. In that row Running is still true, so the way back to Idle is shut
    // and a speed of 0.2, below 0.5, decides.
    const Step steps[] = {
        {false, 1.0f, "Idle"}, {true, 1.0f, "Run"}, {true, 1.0f, "Run"},
        {false, 1.0f, "Idle"}, {true, 1.0f, "Run"}, {true, 0.2f, "Slow"},
    };
    for (const Step& s : steps) {
        animator->SetBool("Running", s.running);
        animator->SetFloat("Speed", s.speed);
        Run(1);
        EXPECT_EQ(animator->GetCurrentStateName(), s.expected)
            << "running=" << s.running << " speed=" << s.speed;
        EXPECT_EQ(animator->GetBool("Running"), s.running);
    }
}

TEST_F(AnimatorFixture, ExitTimeTransitionWaitsForTheClipToFinish) {
    Run(1);
    animator->SetTrigger("Hit");
    Run(1);  // enters Hit at time 0
    ASSERT_EQ(animator->GetCurrentStateName(), "Hit");
    Run(9);  // 0.45 of 0.5 s
    EXPECT_EQ(animator->GetCurrentStateName(), "Hit");
    EXPECT_NEAR(animator->GetNormalizedTime(), 0.9f, 1e-5f);
    // The tenth frame completes 0.5 s and reaches the exit time of 1.0. The change happens within
    // that frame, and Idle is found at exactly 0.
    Run(1);
    EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
    EXPECT_EQ(animator->GetNormalizedTime(), 0.0f);
}

struct EventCase {
    const char* state;
    const char* method;
    int frames;
    int expectedCalls;
};

// Runs the animator fixture once for each row of the table below: start a state, play some frames,
// count one event.
class ClipEvents : public AnimatorFixture, public ::testing::WithParamInterface<EventCase> {};

TEST_P(ClipEvents, FireOncePerLoopOrOnceAtTheEndOfAOneShotClip) {
    const EventCase& c = GetParam();
    // The parameter must suit the state under test: false would send Run back to Idle, and true
    // would send Idle on to Run, so the wrong clip's events would be counted.
    animator->SetBool("Running", std::string_view(c.state) == "Run");  // keeps Run (and only Run) playing
    ASSERT_TRUE(animator->Play(c.state));
    Run(c.frames);
    // Looked up with find because operator[] would insert an entry of 0 and upset the size check
    // that follows.
    const auto it = events->calls.find(c.method);
    EXPECT_EQ(it == events->calls.end() ? 0 : it->second, c.expectedCalls);
    EXPECT_EQ(events->calls.size(), c.expectedCalls > 0 ? 1u : 0u);  // no other state's events
}

// The rows sit on both sides of the moment an event is due. For Idle with 60 frames, 3 s pass and
// Step fires at 0.5, 1.5 and 2.5 s, which makes 3; for Run with 10 frames, one call on entry and
// one at the wrap make 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ClipEvents,
    ::testing::Values(EventCase{"Idle", "Step", 9, 0},      // 0.45 of a loop
                      EventCase{"Idle", "Step", 10, 1},     // at exactly half
                      EventCase{"Idle", "Step", 60, 3},     // three loops
                      EventCase{"Run", "Stride", 1, 1},     // an event at 0 fires on entry...
                      EventCase{"Run", "Stride", 10, 2},    // ...and again when the loop wraps
                      EventCase{"Run", "Stride", 9, 1},     //
                      EventCase{"Once", "OnceEnd", 9, 0},   // not before the end
                      EventCase{"Once", "OnceEnd", 10, 1},  // at the end
                      EventCase{"Once", "OnceEnd", 60, 1})  // and never again
);

TEST_F(AnimatorFixture, AnInstalledDispatcherReceivesTheObjectAndMethod) {
    std::vector<std::pair<GameObject*, std::string>> received;
    world.GetSubsystem<AnimatorSystem>().SetEventDispatcher(
        [&](GameObject& o, const std::string& method) { received.emplace_back(&o, method); });
    animator->Play("Once");
    // Ten frames bring Once to its end, where its single event lies.
    Run(10);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, member);
    EXPECT_EQ(received[0].second, "OnceEnd");
    EXPECT_TRUE(events->calls.empty());  // the dispatcher replaces the default receivers
}

TEST_F(AnimatorFixture, PlaySwitchesAtOnceAndRejectsUnknownStates) {
    Run(3);
    EXPECT_TRUE(animator->Play("Slow"));
    // No tick lies between Play and these checks: the new state and its time of 0 must be readable
    // at once.
    EXPECT_EQ(animator->GetCurrentStateName(), "Slow");
    EXPECT_EQ(animator->GetNormalizedTime(), 0.0f);

    // Captures the log while the unknown name is tried. The failed call must return false, leave
    // Slow playing and name the missing state in a message.
    ScopedLogCapture log(LogLevel::Warning);
    EXPECT_FALSE(animator->Play("Dance"));
    EXPECT_EQ(animator->GetCurrentStateName(), "Slow");
    EXPECT_TRUE(log.Contains("Dance"));
}

TEST_F(AnimatorFixture, SpeedAndTimeScaleScalePlayback) {
    struct Case {
        float speed;
        float timeScale;
        float expected;  // normalised time of the 2-second state after 0.5 s
    };
    // Speed and time scale multiply: 10 frames are 0.5 s, a quarter of the 2 s clip, so speed 2
    // with scale 0.5 gives 0.25 again, and a 0 in either place stops playback.
    for (const Case c : {Case{1, 1, 0.25f}, Case{2, 1, 0.5f}, Case{0.5f, 1, 0.125f}, Case{0, 1, 0},
                         Case{1, 0, 0}, Case{2, 0.5f, 0.25f}}) {
        animator->speed = c.speed;
        world.GetTime().timeScale = c.timeScale;
        // Slow is already playing from the second case on, so this call must restart it from 0;
        // otherwise the times of the cases would add up.
        animator->Play("Slow");
        Run(10);
        EXPECT_NEAR(animator->GetNormalizedTime(), c.expected, 1e-5f)
            << "speed " << c.speed << " scale " << c.timeScale;
    }
}

TEST_F(AnimatorFixture, TracksPoseTheObjectAndItsChildren) {
    struct Case {
        float time;
        Vector3 bodyPosition;
        bool flagActive;
        float scaleX;
    };
    // Positions and scales are interpolated between keys, while active holds its value until the
    // next key. At 0.75 the body is halfway from z 0 to z 4, so at 2, the scale is 1 + 2 × 0.75 =
    // 2.5, and the flag has been off since 0.5.
    for (const Case c : {Case{0.0f, {0, 0, 0}, true, 1.0f}, Case{0.25f, {0, 1, 0}, true, 1.5f},
                         Case{0.75f, {0, 2, 2}, false, 2.5f}, Case{1.0f, {0, 2, 4}, false, 3.0f}}) {
        // Play with a start time must apply the pose itself, as no tick follows before the checks.
        animator->Play("Pose", c.time);
        EXPECT_EQ(body->transform().GetLocalPosition(), c.bodyPosition) << "at " << c.time;
        EXPECT_EQ(flag->IsActiveSelf(), c.flagActive) << "at " << c.time;
        EXPECT_FLOAT_EQ(member->transform().GetLocalScale().x, c.scaleX) << "at " << c.time;
    }
    // And through time: a one-shot clip holds its last pose.
    animator->Play("Pose");
    // Ten frames reach the middle key, where y is 2. The next 30 bring the total to 2 s, twice the
    // clip's length, and the pose must still be that of the last keys.
    Run(10);
    EXPECT_NEAR(body->transform().GetLocalPosition().y, 2.0f, 1e-5f);
    Run(30);
    EXPECT_EQ(body->transform().GetLocalPosition(), Vector3(0, 2, 4));
}

TEST_F(AnimatorFixture, DeactivationReturnsToTheDefaultStateUnlessKept) {
    // Both passes enter Slow, switch the object off for a frame and on again; only the flag
    // differs. Slow has no transition back to Idle that could explain the change, so a return to
    // Idle comes from the deactivation.
    for (bool keep : {false, true}) {
        animator->keepStateOnDisable = keep;
        animator->Play("Slow");
        Run(1);
        member->SetActive(false);
        Run(1);
        member->SetActive(true);
        Run(1);
        EXPECT_EQ(animator->GetCurrentStateName(), keep ? "Slow" : "Idle") << "keep " << keep;
    }
}

// A faulty document and a part of the message it must cause. Matching only a part leaves the rest
// of the wording free.
struct BadController {
    const char* json;
    const char* error;
};

class ControllerErrors : public ::testing::TestWithParam<BadController> {};

TEST_P(ControllerErrors, AreReportedWithWhereAndWhat) {
    std::string error;
    // Each text is valid JSON, so parsing succeeds and the refusal comes from the controller
    // reader, which must return null and fill in the error.
    EXPECT_FALSE(AnimatorControllerFromJson(nlohmann::json::parse(GetParam().json), error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// Where a message gives a place, it is a path with indices from 0, such as
// states[0].tracks[0].keys[0].value for the first key of the first track. The later rows need more
// than one part to show the fault: a transition to a state that isn't declared, or a trigger
// condition on a bool parameter.
INSTANTIATE_TEST_SUITE_P(
    Table, ControllerErrors,
    ::testing::Values(
        BadController{R"({"states": []})", "has no states"},
        BadController{R"({"states": [{"name": "A", "loops": true}]})", "states[0].loops: unknown field"},
        BadController{R"({"states": [{"name": "A", "duration": 0}]})", "duration must be a positive"},
        BadController{R"({"states": [{"name": "A"}, {"name": "A"}]})", "state 'A' is declared twice"},
        BadController{R"({"defaultState": "B", "states": [{"name": "A"}]})", "default state 'B'"},
        BadController{
            R"({"states": [{"name": "A", "tracks": [{"property": "pos", "keys": [{"time": 0, "value": [0,0,0]}]}]}]})",
            "states[0].tracks[0].property: unknown property 'pos'"},
        BadController{
            R"({"states": [{"name": "A", "tracks": [{"property": "localScale", "keys": [{"time": 0, "value": [1,1]}]}]}]})",
            "states[0].tracks[0].keys[0].value: expected [x, y, z]"},
        BadController{R"({"states": [{"name": "A", "events": [{"time": 1.5, "method": "X"}]}]})",
                      "must lie in 0..1"},
        BadController{
            R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})",
            "no state 'B'"},
        BadController{
            R"({"states": [{"name": "A"}, {"name": "B"}], "transitions": [{"from": "A", "to": "B"}]})",
            "needs a condition or an exit time"},
        BadController{R"({"parameters": [{"name": "Go", "type": "bool"}], "states": [{"name": "A"}],
                          "transitions": [{"from": "any", "to": "A", "conditions": [{"trigger": "Go"}]}]})",
                      "does not fit bool parameter 'Go'"},
        BadController{R"({"parameters": [{"name": "Go", "type": "integer"}], "states": [{"name": "A"}]})",
                      "parameters[0].type: expected trigger, bool or float"}));

TEST(AnimatorController, UnbuiltDefinitionsAreBuiltWhenBound) {
    World world;
    // Filled in field by field, without the JSON reader. States and parameters are referred to by
    // name, and nothing here calls a separate build step.
    auto def = std::make_shared<AnimatorControllerDef>();
    def->states.push_back({.name = "A", .duration = 1.0f});
    def->states.push_back({.name = "B", .duration = 1.0f});
    def->parameters.push_back({.name = "Go", .type = AnimatorParameterType::Trigger});
    def->transitions.push_back({.from = "A", .to = "B", .conditions = {{.parameter = "Go"}}});
    auto* animator = world.CreateGameObject("O")->AddComponent<Animator>();
    // Binding has to come before SetTrigger, so that the Go parameter is known when it is set. A
    // single tick must then be enough to take the transition to B.
    animator->SetController(def);
    animator->SetTrigger("Go");
    world.Tick(kAnimatorDt);
    EXPECT_EQ(animator->GetCurrentStateName(), "B");
}
