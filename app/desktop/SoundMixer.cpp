/*
 * Holds a pool of voices, each a shared sample buffer with a read position and a gain, and sums
 * them into interleaved float output. A voice is free when its buffer pointer is null: Play fills
 * a slot, Mix advances it and clears it at the end, and StopAll clears the whole pool.
 */
#include "app/desktop/SoundMixer.h"

#include <algorithm>

namespace cellstorm::app::desktop {

void SoundMixer::Play(SampleBuffer samples, float gain) {
    if (!samples || samples->empty() || gain <= 0) return;
    Voice* slot = nullptr;
    size_t leastLeft = static_cast<size_t>(-1);
    for (Voice& v : m_voices) {
        if (!v.samples) {
            slot = &v;
            break;
        }
        // This cannot wrap below zero: Play refuses empty buffers and Mix clears a voice once its
        // position reaches the size.
        size_t left = v.samples->size() - v.position;
        if (left < leastLeft) {
            leastLeft = left;
            slot = &v;
        }
    }
    slot->samples = std::move(samples);
    slot->position = 0;
    slot->gain = gain;
}

void SoundMixer::Mix(float* out, size_t frames, int channels) {
    const size_t channelCount = static_cast<size_t>(std::max(channels, 1));
    std::fill(out, out + frames * channelCount, 0.0f);
    for (Voice& v : m_voices) {
        if (!v.samples) continue;
        const std::vector<float>& s = *v.samples;
        size_t n = std::min(frames, s.size() - v.position);
        for (size_t i = 0; i < n; ++i) {
            float sample = s[v.position + i] * v.gain;
            for (size_t c = 0; c < channelCount; ++c) out[i * channelCount + c] += sample;
        }
        v.position += n;
        // Freeing the buffer here runs on the audio thread; it is only the last reference when the
        // cache that made it is already gone, i.e. at shutdown.
        if (v.position >= s.size()) v.samples.reset();
    }
    // Clipping waits for the full sum: 0.8 + 0.6 - 0.5 gives 0.9, while clipping midway would give
    // 0.5.
    for (size_t i = 0; i < frames * channelCount; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

size_t SoundMixer::ActiveVoices() const {
    return static_cast<size_t>(std::count_if(m_voices.begin(), m_voices.end(), [](const Voice& v) { return v.samples != nullptr; }));
}

void SoundMixer::StopAll() {
    for (Voice& v : m_voices) v.samples.reset();
}

}  // namespace cellstorm::app::desktop
