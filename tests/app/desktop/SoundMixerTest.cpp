// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>

#include <vector>

#include "app/desktop/SoundMixer.h"

using namespace cellstorm::app::desktop;

namespace {

// Checks how the mixer adds playing sounds into an interleaved float buffer. The sounds are
// constant buffers, so the expected output is plain arithmetic: sample value times volume, summed
// over the voices that still have samples. Mix also moves the voices on and drops finished ones,
// which is why ActiveVoices is read after it.
SampleBuffer Constant(float value, size_t length) {
    return std::make_shared<const std::vector<float>>(length, value);
}

TEST(SoundMixerTest, VoicesAddUpOnEveryChannelAndEndWithTheirSamples) {
    SoundMixer mixer;
    mixer.Play(Constant(0.25f, 4), 1.0f);
    mixer.Play(Constant(0.5f, 2), 0.5f);
    // The -9 filler shows that Mix overwrites the buffer, including the silent frames at the end,
    // instead of adding to what was there.
    std::vector<float> out(6 * 2, -9.0f);
    mixer.Mix(out.data(), 6, 2);
    const std::vector<float> expected = {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
}

TEST(SoundMixerTest, ASoundLongerThanOneBufferGoesOnInTheNext) {
    SoundMixer mixer;
    mixer.Play(Constant(0.1f, 5), 2.0f);
    std::vector<float> out(3);
    mixer.Mix(out.data(), 3, 1);
    EXPECT_EQ(mixer.ActiveVoices(), 1u);
    mixer.Mix(out.data(), 3, 1);
    EXPECT_FLOAT_EQ(out[0], 0.2f);
    EXPECT_FLOAT_EQ(out[1], 0.2f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
}

TEST(SoundMixerTest, LoudMixesClipInsteadOfWrapping) {
    SoundMixer mixer;
    // The negative voice comes last on purpose: clipping after each voice would give 1.0 - 1.0 =
    // 0, so the limit must apply to the finished sum.
    for (int i = 0; i < 4; ++i) mixer.Play(Constant(0.6f, 2), 1.0f);
    mixer.Play(Constant(-1.0f, 2), 1.0f);  // 2.4 - 1.0 = 1.4
    std::vector<float> out(2);
    mixer.Mix(out.data(), 2, 1);
    EXPECT_EQ(out, (std::vector<float>{1.0f, 1.0f}));
}

TEST(SoundMixerTest, WhenEveryVoiceIsBusyTheOneNearestItsEndMakesRoom) {
    SoundMixer mixer;
    // Zero-valued samples still occupy a voice; only a zero volume is ignored.
    for (size_t i = 0; i < SoundMixer::kVoices; ++i) mixer.Play(Constant(0.0f, 100 + i), 1.0f);
    mixer.Play(Constant(0.0f, 1), 1.0f);  // takes the slot of the 100-sample sound
    EXPECT_EQ(mixer.ActiveVoices(), SoundMixer::kVoices);
    std::vector<float> out(100);
    mixer.Mix(out.data(), 100, 1);
    EXPECT_EQ(mixer.ActiveVoices(), SoundMixer::kVoices - 1) << "the short sound ended; the 101.. ones go on";
}

TEST(SoundMixerTest, SilentOrEmptyPlaysAreIgnored) {
    SoundMixer mixer;
    mixer.Play(nullptr, 1.0f);
    mixer.Play(Constant(0.5f, 0), 1.0f);
    mixer.Play(Constant(0.5f, 10), 0.0f);
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
