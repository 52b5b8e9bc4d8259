/*
 * Turns named sound definitions into samples and dispatches plays of them. JSON is parsed into a
 * SoundDatabase, AddDatabase stores it in the service, and Play looks up database and sound by
 * name before recording, notifying the listener and calling the backend. SynthesizeSound stands
 * apart: it needs just a definition and a sample rate and keeps no state between calls. Names are
 * matched exactly by linear scans.
 */
#include "engine/audio/SoundService.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/core/World.h"
#include "engine/platform/Log.h"

namespace engine {

namespace {
constexpr std::pair<Waveform, std::string_view> kWaveformNames[] = {
    {Waveform::Sine, "sine"},         {Waveform::Square, "square"}, {Waveform::Triangle, "triangle"},
    {Waveform::Sawtooth, "sawtooth"}, {Waveform::Noise, "noise"},
};
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

std::string_view ToString(Waveform waveform) {
    for (const auto& [w, name] : kWaveformNames) {
        if (w == waveform) return name;
    }
    return "sine";
}

std::optional<Waveform> ParseWaveform(std::string_view text) {
    for (const auto& [w, name] : kWaveformNames) {
        if (name == text) return w;
    }
    return std::nullopt;
}

// With duplicate names the first entry wins; the parser does not reject duplicates. The result
// points into sounds, so changing that vector can invalidate it.
const SoundDefinition* SoundDatabase::Find(std::string_view soundName) const {
    for (const SoundDefinition& s : sounds) {
        if (s.name == soundName) return &s;
    }
    return nullptr;
}

std::vector<float> SynthesizeSound(const SoundDefinition& sound, int sampleRate) {
    if (sampleRate <= 0 || !(sound.duration > 0.0f)) return {};
    const size_t count = static_cast<size_t>(std::lround(static_cast<double>(sound.duration) * sampleRate));
    const double volume = std::clamp(sound.volume, 0.0f, 1.0f);
    const double f0 = std::max(sound.frequency, 0.0f);
    const double f1 = sound.endFrequency > 0.0f ? sound.endFrequency : f0;
    // The fade is about 5 ms, capped at a quarter of the sound and at least one sample so the
    // envelope never divides by zero. At 44100 Hz a 0.1 s sound has 4410 samples, and min(1102,
    // 220) gives a fade of 220.
    const size_t fade =
        std::max<size_t>(1, std::min<size_t>(count / 4, static_cast<size_t>(sampleRate / 200)));
    // Noise from a fixed xorshift seed derived from the definition, so a sound is always the same.
    uint32_t noise = 2463534242u ^ static_cast<uint32_t>(std::hash<std::string>{}(sound.name)) ^
                     static_cast<uint32_t>(f0 * 1000.0);
    // Xorshift maps zero to zero, so a zero seed would yield a constant value instead of noise.
    if (noise == 0) noise = 1;

    std::vector<float> out(count);
    double phase = 0;  // in cycles
    for (size_t i = 0; i < count; ++i) {
        double progress = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
        double frac = phase - std::floor(phase);
        double v = 0;
        switch (sound.waveform) {
            case Waveform::Sine:
                v = std::sin(kTwoPi * frac);
                break;
            case Waveform::Square:
                v = frac < 0.5 ? 1.0 : -1.0;
                break;
            case Waveform::Triangle:
                // Rises from -1 at frac 0 to 1 at 0.5, then falls back; 0.25 and 0.75 both give 0.
                v = frac < 0.5 ? 4.0 * frac - 1.0 : 3.0 - 4.0 * frac;
                break;
            case Waveform::Sawtooth:
                v = 2.0 * frac - 1.0;
                break;
            case Waveform::Noise:
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                // The divisor is half of the largest 32-bit value, so noise spans about -1 to 1.
                v = static_cast<double>(noise) / 2147483647.5 - 1.0;
                break;
        }
        double envelope = 1.0;
        if (i < fade) envelope = static_cast<double>(i) / static_cast<double>(fade);
        // Mirrors the fade-in, so the last sample is 0 just as the first one is.
        if (count - 1 - i < fade) envelope = std::min(envelope, static_cast<double>(count - 1 - i) / fade);
        out[i] = static_cast<float>(std::clamp(v, -1.0, 1.0) * volume * envelope);
        // Adding up phase step by step keeps the wave continuous while the pitch sweeps. At 48000
        // Hz, a pitch of 480 Hz advances it by 0.01 cycle per sample.
        phase += (f0 + (f1 - f0) * progress) / sampleRate;
    }
    return out;
}

bool ParseSoundDatabase(const nlohmann::ordered_json& json, SoundDatabase& out, std::string& error) {
    if (!json.is_object() || !json.contains("name") || !json["name"].is_string()) {
        error = "a sound database needs a \"name\" string";
        return false;
    }
    // Everything is built in a local, so a failure partway leaves out untouched.
    SoundDatabase db;
    db.name = json["name"].get<std::string>();
    const nlohmann::ordered_json empty = nlohmann::ordered_json::array();
    // contains comes first because operator[] on a const json must not be given a missing key;
    // without "sounds" the database is simply empty.
    const nlohmann::ordered_json& sounds = json.contains("sounds") ? json["sounds"] : empty;
    if (!sounds.is_array()) {
        error = "\"sounds\" of '" + db.name + "' must be an array";
        return false;
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        const nlohmann::ordered_json& s = sounds[i];
        std::string where = "sounds[" + std::to_string(i) + "] of '" + db.name + "'";
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
            error = where + " needs a \"name\" string";
            return false;
        }
        SoundDefinition def;
        def.name = s["name"].get<std::string>();
        if (s.contains("waveform")) {
            // A value that is not a string becomes nullopt and so gets the same error as an
            // unknown name.
            std::optional<Waveform> w =
                s["waveform"].is_string() ? ParseWaveform(s["waveform"].get<std::string>()) : std::nullopt;
            if (!w) {
                error = where + ": \"waveform\" must be one of sine, square, triangle, sawtooth, noise";
                return false;
            }
            def.waveform = *w;
        }
        // Each number with the range a short synthesised sound can use.
        struct NumberField {
            const char* key;
            float* field;
            double max;
        };
        // Each entry ties a key to the def field it fills; an absent key keeps that field's
        // default.
        for (const NumberField& f :
             {NumberField{"frequency", &def.frequency, 20000.0},
              NumberField{"endFrequency", &def.endFrequency, 20000.0},
              NumberField{"duration", &def.duration, 10.0}, NumberField{"volume", &def.volume, 1.0}}) {
            if (!s.contains(f.key)) continue;
            if (!s[f.key].is_number() || !(s[f.key].get<double>() >= 0 && s[f.key].get<double>() <= f.max)) {
                error = fmt::format("{}: \"{}\" must be a number from 0 to {}", where, f.key, f.max);
                return false;
            }
            *f.field = static_cast<float>(s[f.key].get<double>());
        }
        db.sounds.push_back(std::move(def));
    }
    out = std::move(db);
    return true;
}

void SoundService::AddDatabase(SoundDatabase database) {
    // Replacing in place keeps the database's position. Pointers from FindDatabase should not be
    // kept across this call, since the push_back below may reallocate.
    for (SoundDatabase& existing : m_databases) {
        if (existing.name == database.name) {
            existing = std::move(database);
            return;
        }
    }
    m_databases.push_back(std::move(database));
}

const SoundDatabase* SoundService::FindDatabase(std::string_view name) const {
    for (const SoundDatabase& db : m_databases) {
        if (db.name == name) return &db;
    }
    return nullptr;
}

bool SoundService::Play(std::string_view database, std::string_view sound) {
    const SoundDatabase* db = FindDatabase(database);
    const SoundDefinition* def = db ? db->Find(sound) : nullptr;
    if (!def) {
        // The insertion succeeds just the first time, so each database and sound pair warns once.
        // Two unknown sounds in the same missing database give two warnings.
        if (m_reported.emplace(std::string(database), std::string(sound)).second) {
            if (!db) {
                Log::Warning("Sound '{}/{}': there is no sound database '{}'", database, sound, database);
            } else {
                Log::Warning("Sound '{}/{}': database '{}' has no such sound", database, sound, database);
            }
        }
        return false;
    }
    const Time& time = m_world.GetTime();
    // The names are copied into the record, so the history does not depend on the database staying
    // as it is.
    m_plays.push_back({db->name, def->name, time.frameCount, time.unscaledTime});
    if (m_plays.size() > kHistory) m_plays.pop_front();
    ++m_playCount;
    if (m_listener) m_listener(db->name, def->name);
    if (m_enabled && m_backend) {
        SoundDefinition copy = *def;  // the backend may add databases
        // A sound volume of 0.5 with a master volume of 0.4 gives 0.2; both factors lie in 0..1,
        // so the product does too.
        float volume = std::clamp(copy.volume, 0.0f, 1.0f) * m_masterVolume;
        m_world.SafeCall(nullptr, "sound backend", [&] { m_backend(copy, volume); });
    }
    return true;
}

void SoundService::SetMasterVolume(float volume) {
    m_masterVolume = std::clamp(volume, 0.0f, 1.0f);
}

// m_reported is kept, so names already warned about stay quiet.
void SoundService::ClearPlays() {
    m_plays.clear();
    m_playCount = 0;
}

}  // namespace engine
