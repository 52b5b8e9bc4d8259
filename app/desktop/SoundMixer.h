#pragma once
/// Mixes short synthesised sounds into the audio device's buffer.
///
/// The main thread starts sounds with Play; the audio thread pulls samples with Mix. The mixer
/// itself does no locking: AudioOutput holds the device lock around Play. Voices come from a fixed
/// pool, so playing allocates nothing; when every voice is busy the one closest to its end makes
/// room.

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace cellstorm::app::desktop {

/// Mono samples of one synthesised sound, shared by every voice playing it.
using SampleBuffer = std::shared_ptr<const std::vector<float>>;

class SoundMixer {
public:
    static constexpr size_t kVoices = 16;

    /// Starts samples at gain (already including the sound's own volume and the master volume).
    void Play(SampleBuffer samples, float gain);
    /// Writes frames of interleaved output for channels channels (each voice mono, on all channels),
    /// clipped to -1..1. Silence where nothing plays.
    void Mix(float* out, size_t frames, int channels);
    /// Voices still playing.
    size_t ActiveVoices() const;
    void StopAll();

private:
    struct Voice {
        SampleBuffer samples;
        size_t position = 0;
        float gain = 0;
    };
    std::array<Voice, kVoices> m_voices;
};

}  // namespace cellstorm::app::desktop
