/*
 * Checks particle systems from emission to the last particle's death, and the JSON reader that
 * fills in their settings. The tests set fields directly, call Play or Emit, advance the World in
 * fixed 0.05 s frames and then look at particle counts, particle values or the owning object. Most
 * start from MakeSystem, which switches off automatic play and continuous emission, so that a test
 * sees only what it asks for. Two tests compare whole runs with each other, to show that a seed
 * repeats an effect and that an undrawn world plays it out alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <fmt/format.h>

#include "engine/core/World.h"
#include "engine/fx/ParticleJson.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/platform/Random.h"

using namespace engine;

namespace {

// Twenty frames make one second, which is how the frame counts below turn into times.
constexpr float kParticleDt = 0.05f;

void Advance(World& world, int frames) {
    for (int i = 0; i < frames; ++i) world.Tick(kParticleDt);
}

/// A system that lives long and emits nothing until told.
ParticleSystem* MakeSystem(World& world, const char* name = "Effect", Transform* parent = nullptr) {
    auto* ps = world.CreateGameObject(name, parent)->AddComponent<ParticleSystem>();
    // Setting this after AddComponent is early enough, since the flag is read at the first frame.
    ps->main.playOnAwake = false;
    // Long enough that, where a test keeps it, no particle dies during the run and the count
    // equals the number emitted.
    ps->main.startLifetime = 10.0f;
    ps->main.duration = 5.0f;
    ps->main.looping = false;
    ps->emission.rateOverTime = 0;
    return ps;
}

// One row of the emission table. expected is the number alive after the last frame. name becomes
// part of the test's name, so it must be unique and made of letters and digits.
struct EmitCase {
    const char* name;
    float rate;
    std::vector<ParticleBurst> bursts;
    float duration;
    bool looping;
    int maxParticles;
    int frames;
    size_t expected;
};

class Emission : public ::testing::TestWithParam<EmitCase> {};

}  // namespace

TEST_P(Emission, CountFollowsRateBurstsAndTheCap) {
    const EmitCase& c = GetParam();
    World world;
    ParticleSystem* ps = MakeSystem(world);
    ps->emission.rateOverTime = c.rate;
    ps->emission.bursts = c.bursts;
    ps->main.duration = c.duration;
    ps->main.looping = c.looping;
    ps->main.maxParticles = c.maxParticles;
    ps->Play();
    // The peak is tracked frame by frame, because the bound on room has to hold throughout the run
    // and not just at its end.
    size_t most = 0;
    for (int i = 0; i < c.frames; ++i) {
        Advance(world, 1);
        most = std::max(most, ps->ParticleCount());
    }
    EXPECT_EQ(ps->ParticleCount(), c.expected);
    // The room made at the first emission is what the settings can have alive: never outgrown,
    // and not the whole of maxParticles for a handful of particles.
    EXPECT_LE(most, ps->MostAlive());
    // Rows whose bursts are not reached emit nothing, so there is no first emission to make room
    // and the capacity is not checked.
    if (most > 0) {
        EXPECT_EQ(ps->ParticleCapacity(), ps->MostAlive());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Emission,
    ::testing::Values(EmitCase{"BurstAtStart", 0, {{0, 30}}, 5, false, 1000, 1, 30},
                      EmitCase{"RateOverOneSecond", 20, {}, 5, false, 1000, 20, 20},
                      EmitCase{"RateAndBurst", 20, {{0, 30}}, 5, false, 1000, 20, 50},
                      EmitCase{"LaterBurstNotYet", 0, {{0.5f, 10}}, 5, false, 1000, 9, 0},
                      EmitCase{"LaterBurstPassed", 0, {{0.5f, 10}}, 5, false, 1000, 11, 10},
                      EmitCase{"RateStopsAtTheDuration", 20, {}, 0.5f, false, 1000, 40, 10},
                      EmitCase{"LoopingRepeatsBursts", 0, {{0, 5}}, 0.5f, true, 1000, 25, 15},
                      EmitCase{"CappedAtMaxParticles", 100, {{0, 30}}, 5, false, 40, 20, 40},
                      EmitCase{"BurstsBeyondTheDurationNever", 0, {{6, 10}}, 5, false, 1000, 200, 0},
                      EmitCase{"LoopingRateOutlivedByItsParticles", 30, {{0, 4}}, 1, true, 1000, 90, 155}),
    [](const ::testing::TestParamInfo<EmitCase>& info) { return std::string(info.param.name); });

TEST(ParticleSystem, StopEndsEmissionAndTheParticlesDieOut) {
    World world;
    ParticleSystem* ps = MakeSystem(world);
    ps->main.looping = true;
    ps->main.startLifetime = 0.5f;
    ps->emission.rateOverTime = 40;
    ps->Play();
    // One second is two lifetimes, so births and deaths have reached a balance by now.
    Advance(world, 20);
    EXPECT_TRUE(ps->IsPlaying());
    EXPECT_TRUE(ps->IsEmitting());
    const size_t steady = ps->ParticleCount();
    EXPECT_NEAR(static_cast<double>(steady), 20.0, 1.0);  // 40/s living 0.5 s

    ps->Stop();
    // Stop ends playing at once but leaves the flying particles, so the system counts as alive
    // until they are gone.
    EXPECT_FALSE(ps->IsPlaying());
    EXPECT_TRUE(ps->IsAlive());
    Advance(world, 1);
    EXPECT_LE(ps->ParticleCount(), steady);
    // Together with the frame before, this makes 0.55 s, just over the 0.5 s that the youngest
    // particle can live.
    Advance(world, 10);
    EXPECT_EQ(ps->ParticleCount(), 0u);
    EXPECT_FALSE(ps->IsAlive());
}

// active is compared only when the object survives, so its value in the Destroy rows has no
// effect.
struct StopActionCase {
    const char* name;
    ParticleStopAction action;
    bool looping;
    bool destroyed;
    bool active;
};

class StopActions : public ::testing::TestWithParam<StopActionCase> {};

TEST_P(StopActions, RunOnceTheEffectHasFinishedAndItsParticlesDied) {
    const StopActionCase& c = GetParam();
    World world;
    ParticleSystem* ps = MakeSystem(world);
    ps->main.stopAction = c.action;
    ps->main.looping = c.looping;
    ps->main.duration = 0.3f;
    ps->main.startLifetime = 0.4f;
    ps->emission.bursts = {{0, 5}};
    // Turns empty when the object is destroyed, so the outcome can be read without touching ps,
    // which may be dangling by then.
    Ref<GameObject> object(&ps->gameObject());
    ps->Play();
    Advance(world, 6);  // 0.3 s: emission over (unless looping), particles still flying
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->IsActiveSelf());
    EXPECT_TRUE(ps->IsAlive());
    // A looping system does not finish by itself, so its stop action can run only after an
    // explicit Stop.
    if (c.looping) ps->Stop();
    // Brings the total to 0.8 s. The first burst dies at 0.4 s, and even one repeated at 0.3 s
    // would be dead by 0.7.
    Advance(world, 10);  // past the last particle's death
    EXPECT_EQ(!object, c.destroyed);
    if (object) {
        EXPECT_EQ(object->IsActiveSelf(), c.active);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopActions,
    ::testing::Values(StopActionCase{"Destroy", ParticleStopAction::Destroy, false, true, false},
                      StopActionCase{"DestroyAfterStop", ParticleStopAction::Destroy, true, true, false},
                      StopActionCase{"Disable", ParticleStopAction::Disable, false, false, false},
                      StopActionCase{"None", ParticleStopAction::None, false, false, true}),
    [](const ::testing::TestParamInfo<StopActionCase>& info) { return std::string(info.param.name); });

TEST(ParticleSystem, PlayOnAwakeIsReadAtTheFirstFrameAndOnEveryActivation) {
    World world;
    // Added directly and not through MakeSystem, which would switch playOnAwake off and hide the
    // default that eager relies on.
    auto* quiet = world.CreateGameObject("Quiet")->AddComponent<ParticleSystem>();
    quiet->main.playOnAwake = false;  // set after adding: must still hold
    auto* eager = world.CreateGameObject("Eager")->AddComponent<ParticleSystem>();
    eager->emission.bursts = {{0, 3}};
    // With no continuous emission, the three particles can only come from the burst.
    eager->emission.rateOverTime = 0;
    Advance(world, 1);
    EXPECT_FALSE(quiet->IsPlaying());
    EXPECT_TRUE(eager->IsPlaying());
    EXPECT_EQ(eager->ParticleCount(), 3u);

    eager->gameObject().SetActive(false);  // back to the pool: particles gone
    // Checked without a frame in between: deactivating has to clear the particles and stop playing
    // immediately.
    EXPECT_EQ(eager->ParticleCount(), 0u);
    EXPECT_FALSE(eager->IsPlaying());
    eager->gameObject().SetActive(true);
    // Activation starts the effect from its beginning, so the burst at time 0 fires again.
    Advance(world, 1);
    EXPECT_EQ(eager->ParticleCount(), 3u);
}

TEST(ParticleSystem, PlayAndStopReachChildrenWhenAsked) {
    World world;
    ParticleSystem* parent = MakeSystem(world, "Parent");
    ParticleSystem* child = MakeSystem(world, "Child", &parent->transform());
    ParticleSystem* other = MakeSystem(world, "Other");

    // false limits the call to this system. Without it the child would start as well and the next
    // check would fail.
    parent->Play(false);
    EXPECT_TRUE(parent->IsPlaying());
    EXPECT_FALSE(child->IsPlaying());

    // The null entry has to be skipped. The child is not in the list and is reached through its
    // parent, which is already playing.
    PlayAll(std::vector<ParticleSystem*>{parent, nullptr, other});
    EXPECT_TRUE(child->IsPlaying());
    EXPECT_TRUE(other->IsPlaying());

    // Emitted by hand because no frame is run in this test and the rates are zero; these two are
    // the only particles in the family.
    child->Emit(2);
    parent->Stop(false);
    EXPECT_TRUE(parent->IsAlive(true));  // the child still has particles
    EXPECT_FALSE(parent->IsAlive(false));

    // The parent was already stopped on its own above, yet the call must still pass through it to
    // the child.
    StopAll(std::vector<Ref<ParticleSystem>>{Ref<ParticleSystem>(parent), Ref<ParticleSystem>(other)});
    EXPECT_FALSE(child->IsEmitting());
    EXPECT_FALSE(other->IsEmitting());
}

TEST(ParticleSystem, ParticlesStartOnTheShapeFlyOutwardsAndFall) {
    struct Case {
        ParticleShapeType type;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*onShape)(const Vector3& offset);
    };
    const Case cases[] = {
        {ParticleShapeType::Sphere, [](const Vector3& o) { return glm::length(o) <= 2.0f + 1e-5f; }},
        {ParticleShapeType::Hemisphere,
         [](const Vector3& o) { return glm::length(o) <= 2.0f + 1e-5f && o.y >= 0; }},
        {ParticleShapeType::Circle,
         [](const Vector3& o) { return glm::length(o) <= 2.0f + 1e-5f && o.y == 0; }},
    };
    for (const Case& c : cases) {
        World world;
        ParticleSystem* ps = MakeSystem(world);
        ps->transform().SetPosition({3, 4, 5});
        ps->shape.shapeType = c.type;
        ps->shape.radius = 2;
        ps->main.startSpeed = 6;
        ps->emission.bursts = {{0, 200}};
        ps->Play();
        // Exactly one frame: the particles must still lie where they were born. Had they moved in
        // the frame that emitted them, 6 * 0.05 = 0.3 would carry those near the rim outside the
        // radius of 2.
        Advance(world, 1);
        ASSERT_EQ(ps->ParticleCount(), 200u);
        for (const Particle& p : ps->Particles()) {
            const Vector3 offset = p.position - Vector3(3, 4, 5);
            EXPECT_TRUE(c.onShape(offset)) << "shape " << static_cast<int>(c.type);
            EXPECT_NEAR(glm::length(p.velocity), 6.0f, 1e-4f);
            // A positive dot product means that the particle flies away from the centre rather
            // than back through it.
            EXPECT_GT(glm::dot(offset, p.velocity), 0.0f);
        }
    }

    // Straight down under gravity, from rest.
    World world;
    ParticleSystem* ps = MakeSystem(world);
    // Without a shape the particle starts at the system's position, here the origin, so its
    // position is also the distance it has fallen.
    ps->shape.enabled = false;
    ps->main.startSpeed = 0;
    ps->main.gravityModifier = 2;
    ps->main.startSize = 0.8f;
    ps->main.startColor = {1, 0.5f, 0, 1};
    ps->main.startLifetime = 2.0f;
    ps->colorOverLifetime = {true, Color::White(), {1, 1, 1, 0}};
    ps->sizeOverLifetime = {true, 1, 0};
    // Emitted without Play: a system that is not playing must still move and age its particles.
    ps->Emit(1);
    Advance(world, 20);  // one second: half the life
    const Particle& p = ps->Particles()[0];
    EXPECT_NEAR(p.velocity.y, -2 * 9.81f, 1e-3f);
    // The curve gives -9.81. Stepping at 0.05 s misses it by about 19.62 * 0.05 / 2 = 0.49, which
    // the tolerance of 0.6 covers.
    EXPECT_NEAR(p.position.y, -0.5f * 2 * 9.81f, 0.6f);  // stepped integration, close to the curve
    EXPECT_LT(p.position.y, 0.0f);
    EXPECT_EQ(p.position.x, 0.0f);
    // The values over life multiply the start values. Halfway through, alpha is 1 * 0.5, green
    // stays at 0.5 * 1 and the size is 0.8 * 0.5 = 0.4.
    EXPECT_NEAR(p.color.a, 0.5f, 1e-4f);
    EXPECT_NEAR(p.color.g, 0.5f, 1e-6f);
    EXPECT_NEAR(p.size, 0.4f, 1e-5f);
}

TEST(ParticleSystem, ASeedReplaysAnEffectAndEffectsLeaveTheGameNumbersAlone) {
    // Plays one burst in a fresh World and returns the particle positions together with the next
    // number from the game's generator, taken after the effect has run. Had particles drawn from
    // that stream, the number would depend on the burst size.
    auto run = [](uint64_t seed, int burst) {
        World world(WorldConfig{.seed = seed});
        ParticleSystem* ps = MakeSystem(world);
        // A range instead of a single value, so each particle's speed depends on the random
        // numbers and the seed shows in the positions.
        ps->main.startSpeed = {1, 9};
        ps->main.startSize = {0.1f, 0.5f};
        ps->emission.bursts = {{0, burst}};
        ps->Play();
        Advance(world, 3);
        std::vector<Vector3> positions;
        for (const Particle& p : ps->Particles()) positions.push_back(p.position);
        return std::make_pair(positions, world.GetRandom().NextUInt32());
    };
    const auto [a, gameA] = run(7, 20);
    const auto [b, gameB] = run(7, 20);
    const auto [c, gameC] = run(8, 20);
    const auto [d, gameD] = run(7, 500);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(gameA, gameD);  // five hundred particles drew nothing from the game's stream
}

TEST(ParticleSystem, AWorldNobodyDrawsPlaysEveryEffectOutAsADrawnOne) {
    // Random lifetimes and a rejection-sampled shape: the undrawn particles must draw the same
    // numbers in the same order, or deaths, the cap and the stop action drift apart.
    struct Shape {
        bool enabled;
        ParticleShapeType type;
    };
    for (const Shape shape : {Shape{true, ParticleShapeType::Sphere}, Shape{true, ParticleShapeType::Hemisphere},
                              Shape{true, ParticleShapeType::Circle}, Shape{false, ParticleShapeType::Sphere}}) {
        // Plays three systems in a fresh World and returns one line of text per frame, so that two
        // runs can be compared as a whole and a mismatch shows the frame where they part.
        auto run = [&shape](bool drawn) {
            World world(WorldConfig{.seed = 3, .drawn = drawn});
            std::vector<std::string> story;
            std::vector<Ref<ParticleSystem>> systems;
            for (int i = 0; i < 3; ++i) {
                ParticleSystem* ps = MakeSystem(world);
                ps->shape.enabled = shape.enabled;
                ps->shape.shapeType = shape.type;
                ps->main.startLifetime = {0.2f, 0.9f};
                ps->main.startSpeed = {1, 4};
                ps->main.startSize = {0.1f, 0.4f};
                ps->main.duration = 0.6f;
                // Low enough to be reached: the third system would have 12 + 80 * 0.2 = 28
                // particles before the first can die at 0.2 s.
                ps->main.maxParticles = 25;
                ps->main.stopAction = i == 0 ? ParticleStopAction::Destroy : ParticleStopAction::Disable;
                ps->emission.rateOverTime = 40.0f * static_cast<float>(i);
                ps->emission.bursts = {{0, 12}, {0.3f, 9}};
                ps->Play();
                systems.emplace_back(ps);
            }
            // Two seconds cover the whole life of an effect: emission ends at 0.6 s and the last
            // particle is dead by 0.6 + 0.9 = 1.5 s.
            for (int frame = 0; frame < 40; ++frame) {
                Advance(world, 1);
                std::string line;
                for (const Ref<ParticleSystem>& r : systems) {
                    // Empty once the stop action has destroyed the object, so it is tested before
                    // anything is read through it.
                    const ParticleSystem* ps = r.Get();
                    line += !ps ? "gone " : fmt::format("{}{}{} ", ps->ParticleCount(), ps->IsPlaying() ? "p" : "",
                                                        ps->gameObject().IsActiveSelf() ? "" : "off");
                    if (ps) {
                        // Writes lifetimes in particle order, so a random number drawn out of turn
                        // shows up even while the counts still agree. Positions and sizes are not
                        // compared.
                        for (const Particle& p : ps->Particles()) line += fmt::format("{},", p.lifetime);
                    }
                }
                story.push_back(line);
            }
            return story;
        };
        const std::vector<std::string> drawn = run(true);
        EXPECT_EQ(run(false), drawn) << "shape " << static_cast<int>(shape.type) << (shape.enabled ? "" : " off");
        // The first system was destroyed and the other two disabled, each with no particles left.
        // This also guards against two runs that agree only because nothing happened.
        EXPECT_EQ(drawn.back(), "gone 0off 0off ") << "every system finished within the run";
    }
}

// json must be well-formed, since the parser would throw otherwise; the mistake lies in a field's
// name or value. error is only a part of the expected message.
struct SettingsError {
    const char* json;
    const char* error;
};

class ParticleSettingsErrors : public ::testing::TestWithParam<SettingsError> {};

TEST_P(ParticleSettingsErrors, NameWhereAndWhatAndLeaveTheSystemAlone) {
    World world;
    ParticleSystem* ps = MakeSystem(world);
    std::string error;
    EXPECT_FALSE(ApplyParticleSettings(nlohmann::json::parse(GetParam().json), *ps, error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    // 5 is the value from MakeSystem. The first row holds a valid duration of 1 next to an unknown
    // field, so settings applied before the error was found would show here.
    EXPECT_EQ(ps->main.duration, 5.0f);
}

// The messages give the path to the field, with list entries counted from 0. The rows cover an
// unknown name, a number out of range, a wrong word, a list of the wrong length, a colour with
// five digits and a fraction where a whole number is needed.
INSTANTIATE_TEST_SUITE_P(
    Table, ParticleSettingsErrors,
    ::testing::Values(
        SettingsError{R"({"main": {"duration": 1, "lifetime": 2}})", "main.lifetime: unknown field"},
        SettingsError{R"({"main": {"duration": 0}})", "main.duration: must be a positive"},
        SettingsError{R"({"main": {"stopAction": "explode"}})", "expected none, disable or destroy"},
        SettingsError{R"({"main": {"startSpeed": [1, 2, 3]}})",
                      "main.startSpeed: expected a number or [min, max]"},
        SettingsError{R"({"main": {"startColor": "#12345"}})", "main.startColor: expected [r, g, b]"},
        SettingsError{R"({"emission": {"bursts": [{"time": 0, "count": 1.5}]}})",
                      "emission.bursts[0].count: expected a whole number"},
        SettingsError{R"({"shape": {"type": "cone"}})",
                      "shape.type: expected sphere, hemisphere or circle"}));

TEST(ParticleSettings, ReadEveryModule) {
    World world;
    ParticleSystem* ps = MakeSystem(world);
    std::string error;
    // An ASSERT, because the checks that follow mean nothing if the settings were refused.
    ASSERT_TRUE(ApplyParticleSettings(nlohmann::json::parse(R"({
        "main": {"duration": 1.5, "looping": true, "startLifetime": [0.4, 0.8], "startSpeed": 6,
                 "startSize": [0.1, 0.2], "startColor": "#FF8000", "gravityModifier": 1.5, "maxParticles": 200,
                 "playOnAwake": true, "stopAction": "destroy"},
        "emission": {"rateOverTime": 12, "bursts": [{"time": 0, "count": 40}, {"time": 0.5, "count": 8}]},
        "shape": {"type": "hemisphere", "radius": 0.3},
        "colorOverLifetime": {"start": [1, 1, 1, 1], "end": [1, 0, 0, 0]},
        "sizeOverLifetime": {"end": 0.25}
    })"),
                                      *ps, error))
        << error;
    EXPECT_EQ(ps->main.duration, 1.5f);
    EXPECT_TRUE(ps->main.looping);
    EXPECT_EQ(ps->main.startLifetime.min, 0.4f);
    EXPECT_EQ(ps->main.startLifetime.max, 0.8f);
    // startSpeed was given as one number, which must read as a constant, while the pairs above
    // become a minimum and a maximum.
    EXPECT_TRUE(ps->main.startSpeed.IsConstant());
    // Hexadecimal 80 is 128, hence 128 / 255 for green. The text gives no alpha, which must then
    // come out as 1.
    EXPECT_EQ(ps->main.startColor, Color(1, 128.0f / 255.0f, 0, 1));
    EXPECT_EQ(ps->main.maxParticles, 200);
    EXPECT_EQ(ps->main.stopAction, ParticleStopAction::Destroy);
    // Must stop the test when it fails, as the next lines index the second burst.
    ASSERT_EQ(ps->emission.bursts.size(), 2u);
    EXPECT_EQ(ps->emission.bursts[1].time, 0.5f);
    EXPECT_EQ(ps->emission.bursts[1].count, 8);
    EXPECT_EQ(ps->shape.shapeType, ParticleShapeType::Hemisphere);
    // The JSON never says that the module is enabled; naming it is enough to switch it on. The
    // same holds for sizeOverLifetime, which gives just its end value.
    EXPECT_TRUE(ps->colorOverLifetime.enabled);
    EXPECT_EQ(ps->colorOverLifetime.end, Color(1, 0, 0, 0));
    EXPECT_TRUE(ps->sizeOverLifetime.enabled);
    EXPECT_EQ(ps->sizeOverLifetime.end, 0.25f);
}
