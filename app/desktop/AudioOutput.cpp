/*
 * Turns sound definitions into cached samples and plays them through an SDL device. Play runs on
 * the caller's side and hands buffers to the mixer, while SDL's audio thread pulls mixed frames
 * through Callback. The mixer is shared between the two and guarded by the device lock; the cache
 * is touched only outside the callback.
 */
#include "app/desktop/AudioOutput.h"

#include <SDL.h>

#include "engine/audio/SoundService.h"
#include "engine/platform/Log.h"

namespace cellstorm::app::desktop {

namespace {
// Synthesises everything up front when the service can list its databases, so no sound is first
// made in the middle of a frame; otherwise each is made on its first play (a few microseconds).
template <class Service>
void PrewarmAll(Service& service, AudioOutput& out) {
    // Service is a template parameter so that a type without GetDatabases drops this branch
    // instead of failing to compile.
    if constexpr (requires { service.GetDatabases(); }) {
        for (const auto& db : service.GetDatabases()) {
            for (const auto& sound : db.sounds) out.SamplesFor(sound);
        }
    }
}
}  // namespace

// The backend lambda holds this, so it is removed first, and the service must still be alive here.
// Closing the device ends the callbacks before the mixer is destroyed.
AudioOutput::~AudioOutput() {
    if (m_service) m_service->SetBackend(nullptr);
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool AudioOutput::Open() {
    if (m_device != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::Log::Warning("no audio: {}", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &AudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the channel count may differ from the request; SDL converts rate and format, so
    // Callback can count on floats at kSampleRate.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (m_device == 0) {
        engine::Log::Warning("no audio device: {}", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The device opens paused, so the channel count is in place before the first callback.
    m_channels = have.channels;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void AudioOutput::Attach(engine::SoundService& service) {
    m_service = &service;
    service.SetBackend([this](const engine::SoundDefinition& sound, float volume) { Play(sound, volume); });
    PrewarmAll(service, *this);
}

// Volume is left out, so plays that differ only in loudness share one buffer.
AudioOutput::Key AudioOutput::KeyOf(const engine::SoundDefinition& sound) {
    return {sound.name, static_cast<int>(sound.waveform), sound.frequency, sound.endFrequency, sound.duration};
}

SampleBuffer AudioOutput::SamplesFor(const engine::SoundDefinition& sound) {
    Key key = KeyOf(sound);
    auto it = m_cache.find(key);
    if (it != m_cache.end()) return it->second;
    // Synthesised at full scale; the play's volume is applied as the voice's gain.
    engine::SoundDefinition unit = sound;
    unit.volume = 1.0f;
    auto samples = std::make_shared<const std::vector<float>>(engine::SynthesizeSound(unit, kSampleRate));
    m_cache.emplace(std::move(key), samples);
    return samples;
}

void AudioOutput::Play(const engine::SoundDefinition& sound, float volume) {
    if (m_device == 0) return;
    // Samples are made before the lock is taken, so a first play's synthesis does not hold up the
    // audio thread.
    SampleBuffer samples = SamplesFor(sound);
    SDL_LockAudioDevice(m_device);
    m_mixer.Play(std::move(samples), volume);
    SDL_UnlockAudioDevice(m_device);
}

void AudioOutput::Callback(void* self, uint8_t* stream, int bytes) {
    auto* out = static_cast<AudioOutput*>(self);
    auto* samples = reinterpret_cast<float*>(stream);
    // A frame is one sample per channel: 4096 bytes in stereo are 4096 / 4 / 2 = 512 frames.
    size_t frames = static_cast<size_t>(bytes) / sizeof(float) / static_cast<size_t>(out->m_channels);
    out->m_mixer.Mix(samples, frames, out->m_channels);
}

}  // namespace cellstorm::app::desktop
