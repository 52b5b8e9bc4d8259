/*
 * Covers the sound and haptics services, sound synthesis and the reading of sound databases from
 * JSON. Both services treat a play the same way: it is recorded and told to the listener even when
 * the service is off, while the backend hears it just when it is on. The tests plug in lambdas
 * that collect these calls and compare them with the recorded plays. Synthesis and parsing are
 * plain functions and need no world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/audio/Haptics.h"
#include "engine/audio/SoundService.h"
#include "engine/core/World.h"
#include "engine/platform/ScopedLogCapture.h"

using namespace engine;

namespace {

SoundDatabase UiSounds() {
    SoundDatabase db;
    db.name = "UI";
    db.sounds.push_back({"Tap", Waveform::Square, 660, 0, 0.05f, 0.5f});
    db.sounds.push_back({"Coin", Waveform::Sine, 880, 1320, 0.12f, 0.8f});
    return db;
}

TEST(SoundService, PlaysAreRecordedHeardAndForwardedWhileUnknownNamesAreReportedOnce) {
    World world;
    auto& sounds = world.GetSubsystem<SoundService>();
    sounds.AddDatabase(UiSounds());
    std::vector<std::pair<std::string, float>> backend;
    std::vector<std::string> heard;
    sounds.SetBackend([&](const SoundDefinition& s, float volume) { backend.emplace_back(s.name, volume); });
    sounds.SetListener([&](const std::string& db, const std::string& s) { heard.push_back(db + "/" + s); });
    sounds.SetMasterVolume(0.5f);

    // One tick first, so the recorded frame is 1 and cannot be mistaken for a zero default.
    world.Tick(0.02f);
    EXPECT_TRUE(sounds.Play("UI", "Coin"));
    sounds.SetEnabled(false);
    // Still true while switched off: the result says whether the sound is known, not whether it
    // was heard.
    EXPECT_TRUE(sounds.Play("UI", "Tap"));

    ASSERT_EQ(sounds.GetPlays().size(), 2u);
    EXPECT_EQ(sounds.GetPlays()[0].sound, "Coin");
    EXPECT_EQ(sounds.GetPlays()[0].frame, 1);
    EXPECT_EQ(sounds.GetPlays()[1].database, "UI");
    EXPECT_EQ(heard, (std::vector<std::string>{"UI/Coin", "UI/Tap"}));
    ASSERT_EQ(backend.size(), 1u) << "switched-off sound is recorded but not played";
    EXPECT_EQ(backend[0].first, "Coin");
    EXPECT_FLOAT_EQ(backend[0].second, 0.4f) << "the sound's volume times the master volume";

    // Six failing calls follow but two warnings are expected. "Tap" exists in the UI database, so
    // its failure comes from the unknown database "Music" alone.
    ScopedLogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(sounds.Play("UI", "Missing"));
        EXPECT_FALSE(sounds.Play("Music", "Tap"));
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u) << "once per unknown name";
    EXPECT_TRUE(log.Contains("Missing"));
    EXPECT_TRUE(log.Contains("Music"));
    EXPECT_EQ(sounds.GetPlayCount(), 2u) << "unknown names are not recorded";
}

TEST(SoundService, SynthesisGivesTheWholeDurationWithinTheVolume) {
    for (Waveform w :
         {Waveform::Sine, Waveform::Square, Waveform::Triangle, Waveform::Sawtooth, Waveform::Noise}) {
        SCOPED_TRACE(std::string(ToString(w)));
        SoundDefinition def{"Blip", w, 440, 880, 0.25f, 0.6f};
        std::vector<float> samples = SynthesizeSound(def, 8000);
        // 0.25 s × 8000 samples per second.
        ASSERT_EQ(samples.size(), 2000u);
        float peak = 0;
        for (float s : samples) peak = std::max(peak, std::abs(s));
        EXPECT_LE(peak, 0.6f + 1e-6f);
        EXPECT_GT(peak, 0.45f) << "audible";
        EXPECT_LT(std::abs(samples.front()) + std::abs(samples.back()), 0.01f) << "fades at both ends";
        // Noise is among the waveforms, so its samples must be repeatable rather than drawn from a
        // changing seed.
        EXPECT_EQ(SynthesizeSound(def, 8000), samples) << "the same every time";
    }
    // A duration of zero is valid input and gives no samples.
    EXPECT_TRUE(SynthesizeSound({"Silent", Waveform::Sine, 440, 0, 0.0f, 1.0f}, 8000).empty());
}

TEST(SoundService, DatabasesAreReadFromContentJson) {
    SoundDatabase db;
    std::string error;
    ASSERT_TRUE(ParseSoundDatabase(nlohmann::ordered_json::parse(R"({"name": "UI", "sounds": [
        {"name": "Tap", "waveform": "square", "frequency": 660, "duration": 0.05, "volume": 0.5},
        {"name": "Whoosh", "waveform": "noise", "endFrequency": 100}]})"),
                                   db, error))
        << error;
    // An assertion that stops the test, since the pointers returned by Find are dereferenced
    // below.
    ASSERT_EQ(db.sounds.size(), 2u);
    EXPECT_EQ(db.name, "UI");
    EXPECT_EQ(db.Find("Tap")->waveform, Waveform::Square);
    EXPECT_FLOAT_EQ(db.Find("Tap")->frequency, 660);
    EXPECT_FLOAT_EQ(db.Find("Tap")->volume, 0.5f);
    EXPECT_FLOAT_EQ(db.Find("Whoosh")->endFrequency, 100);
    EXPECT_FLOAT_EQ(db.Find("Whoosh")->duration, SoundDefinition{}.duration) << "defaults for missing fields";

    // The complaint is a piece of text the error must contain, so that it points to the faulty
    // field or entry; entries are counted from 0.
    struct Bad {
        const char* json;
        const char* complaint;
    };
    for (const Bad& bad :
         {Bad{R"({"sounds": []})", "\"name\""}, Bad{R"({"name": "UI", "sounds": {}})", "array"},
          Bad{R"({"name": "UI", "sounds": [{"waveform": "sine"}]})", "sounds[0]"},
          Bad{R"({"name": "UI", "sounds": [{"name": "A", "waveform": "organ"}]})", "waveform"},
          Bad{R"({"name": "UI", "sounds": [{"name": "A"}, {"name": "B", "volume": -1}]})", "sounds[1]"}}) {
        // Filled beforehand, so that a parser writing as it goes is caught: in the last case entry
        // A is valid and B fails, and A must not have been stored.
        SoundDatabase untouched = UiSounds();
        // Otherwise the message of the previous case could satisfy the search below.
        error.clear();
        EXPECT_FALSE(ParseSoundDatabase(nlohmann::ordered_json::parse(bad.json), untouched, error))
            << bad.json;
        EXPECT_NE(error.find(bad.complaint), std::string::npos) << bad.json << ": " << error;
        EXPECT_EQ(untouched.sounds.size(), 2u) << "left as it was";
    }
}

TEST(HapticsService, PlaysAreRecordedInOrderAndForwardedOnlyWhenOn) {
    World world;
    auto& haptics = world.GetSubsystem<HapticsService>();
    std::vector<HapticType> felt, heard;
    haptics.SetBackend([&](HapticType t) { felt.push_back(t); });
    haptics.SetListener([&](HapticType t) { heard.push_back(t); });

    haptics.Play(HapticType::Selection);
    haptics.Play(HapticType::HeavyImpact);
    // The Failure after this reaches the listener and the record, but not the backend.
    haptics.SetEnabled(false);
    haptics.Play(HapticType::Failure);

    EXPECT_EQ(felt, (std::vector<HapticType>{HapticType::Selection, HapticType::HeavyImpact}));
    EXPECT_EQ(heard,
              (std::vector<HapticType>{HapticType::Selection, HapticType::HeavyImpact, HapticType::Failure}));
    ASSERT_EQ(haptics.GetPlays().size(), 3u);
    EXPECT_EQ(haptics.GetPlays().back().type, HapticType::Failure);

    // Every kind has a content name that reads back as itself.
    for (int i = 0; i <= static_cast<int>(HapticType::SoftImpact); ++i) {
        auto type = static_cast<HapticType>(i);
        EXPECT_EQ(ParseHapticType(ToString(type)), type) << ToString(type);
    }
    EXPECT_FALSE(ParseHapticType("Buzz"));
}

}  // namespace
