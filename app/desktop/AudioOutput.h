#pragma once
/// The sound service's desktop backend: sounds are synthesised from their definitions (once each,
/// cached) and mixed into an SDL audio device. Without an audio device the game runs silent.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "app/desktop/SoundMixer.h"

namespace engine {
class SoundService;
struct SoundDefinition;
}  // namespace engine

namespace cellstorm::app::desktop {

class AudioOutput {
public:
    static constexpr int kSampleRate = 44100;

    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    /// Detaches from the sound service and closes the device.
    ~AudioOutput();

    /// Opens the default output device. False (logged, and the game stays silent) when there is none.
    bool Open();
    bool IsOpen() const { return m_device != 0; }
    /// Becomes the service's backend and synthesises every sound its databases hold.
    void Attach(engine::SoundService& service);

    /// Starts a sound at volume (the definition's volume times the master volume).
    void Play(const engine::SoundDefinition& sound, float volume);
    /// The cached samples of a sound at full scale, synthesising them on first use.
    SampleBuffer SamplesFor(const engine::SoundDefinition& sound);
    size_t CachedSoundCount() const { return m_cache.size(); }

private:
    static void Callback(void* self, uint8_t* stream, int bytes);
    using Key = std::tuple<std::string, int, float, float, float>;
    static Key KeyOf(const engine::SoundDefinition& sound);

    uint32_t m_device = 0;
    int m_channels = 2;
    SoundMixer m_mixer;
    std::map<Key, SampleBuffer> m_cache;
    engine::SoundService* m_service = nullptr;
};

}  // namespace cellstorm::app::desktop
