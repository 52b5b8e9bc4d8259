// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/desktop/AudioOutput.h"
#include "engine/audio/SoundService.h"
#include "engine/platform/ScopedLogCapture.h"
#include "tests/app/desktop/DesktopFixture.h"

using namespace cellstorm::app::desktop;

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class AudioOutputTest : public desktop_test::DesktopWorldTest {
protected:
    void SetUp() override {
        engine::SoundDatabase db;
        db.name = "General";
        db.sounds.push_back({"Unit Lost", engine::Waveform::Square, 220, 110, 0.08f, 0.6f});
        db.sounds.push_back({"Boss Die", engine::Waveform::Noise, 100, 0, 0.5f, 1.0f});
        sounds().AddDatabase(std::move(db));
    }
    engine::SoundService& sounds() { return world.GetSubsystem<engine::SoundService>(); }
};

TEST_F(AudioOutputTest, PlaysSynthesiseEachSoundOnceAtFullScale) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioOutput audio;
    ASSERT_TRUE(audio.Open()) << SDL_GetError();
    audio.Attach(sounds());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sounds().Play("General", "Unit Lost"));
    EXPECT_TRUE(sounds().Play("General", "Boss Die"));
    EXPECT_EQ(audio.CachedSoundCount(), 2u);

    // The cache holds the shape at full scale; the play's volume becomes the voice's gain.
    const engine::SoundDefinition& lost = *sounds().FindDatabase("General")->Find("Unit Lost");
    SampleBuffer samples = audio.SamplesFor(lost);
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), static_cast<size_t>(0.08f * AudioOutput::kSampleRate));
    float peak = 0;
    for (float s : *samples) peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, 1.0f, 0.05f);
}

TEST_F(AudioOutputTest, WithoutAnAudioDeviceTheGameRunsSilent) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    engine::ScopedLogCapture log;
    {
        AudioOutput audio;
        EXPECT_FALSE(audio.Open());
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no audio"));
        audio.Attach(sounds());
        EXPECT_TRUE(sounds().Play("General", "Unit Lost")) << "the play is still recorded";
    }
    // Once the output is gone, the service no longer calls into it.
    EXPECT_TRUE(sounds().Play("General", "Boss Die"));
    EXPECT_EQ(sounds().GetPlayCount(), 2u);
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
