#pragma once
/// Sound effects by name. Content lists sound databases, each a set of named sounds described by a
/// few synthesis parameters; Play(database, sound) records the play and hands the sound to the
/// backend (the desktop player synthesises and plays it; headless there is none).
///
///     world.GetSubsystem<SoundService>().Play("UI", "ButtonTap");
///
/// A name that is not known is logged once and otherwise ignored.

#include <cstddef>
#include <deque>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Subsystem.h"

namespace engine {

enum class Waveform { Sine, Square, Triangle, Sawtooth, Noise };

/// "sine", "square", "triangle", "sawtooth", "noise".
std::string_view ToString(Waveform waveform);
std::optional<Waveform> ParseWaveform(std::string_view text);

/// One synthesised sound.
struct SoundDefinition {
    std::string name;
    Waveform waveform = Waveform::Sine;
    /// Pitch at the start, in hertz.
    float frequency = 440.0f;
    /// Pitch at the end, in hertz (a linear sweep); 0 keeps the start pitch.
    float endFrequency = 0.0f;
    /// Length in seconds.
    float duration = 0.1f;
    /// Peak amplitude, 0..1.
    float volume = 1.0f;
};

struct SoundDatabase {
    std::string name;
    std::vector<SoundDefinition> sounds;

    const SoundDefinition* Find(std::string_view soundName) const;
};

/// Mono samples at sampleRate for the whole duration, within ±volume, with a short fade in and out
/// so the sound does not click. Noise is the same for the same definition every time.
std::vector<float> SynthesizeSound(const SoundDefinition& sound, int sampleRate);

/// Reads {"name": "UI", "sounds": [{"name": "ButtonTap", "waveform": "square", "frequency": 660,
/// "endFrequency": 880, "duration": 0.08, "volume": 0.5}, ...]}; only the names are required.
/// On failure returns false and says why in error (with the sound's index).
bool ParseSoundDatabase(const nlohmann::ordered_json& json, SoundDatabase& out, std::string& error);

/// A recorded play.
struct SoundPlay {
    std::string database;
    std::string sound;
    int frame = 0;
    double unscaledTime = 0;
};

class SoundService final : public Subsystem {
public:
    static constexpr int kOrder = 900;
    /// Gets the sound and the volume to play it at (the sound's volume times the master volume).
    using Backend = std::function<void(const SoundDefinition& sound, float volume)>;
    using Listener = std::function<void(const std::string& database, const std::string& sound)>;
    /// How many recent plays GetPlays keeps.
    static constexpr size_t kHistory = 256;

    explicit SoundService(World& world) : Subsystem(world) {}

    /// Adds a database, replacing one with the same name.
    void AddDatabase(SoundDatabase database);
    const SoundDatabase* FindDatabase(std::string_view name) const;

    /// Records the play, tells the listener and, when sound is on, the backend. False (logged the
    /// first time for each name) when the database or the sound is unknown.
    bool Play(std::string_view database, std::string_view sound);

    void SetBackend(Backend backend) { m_backend = std::move(backend); }
    void SetListener(Listener listener) { m_listener = std::move(listener); }
    /// The player's sound setting: when off, plays are still recorded but not heard.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return m_masterVolume; }

    /// The most recent plays, oldest first.
    const std::deque<SoundPlay>& GetPlays() const { return m_plays; }
    /// Plays since the start (or the last ClearPlays), including those no longer kept.
    size_t GetPlayCount() const { return m_playCount; }
    void ClearPlays();

private:
    std::vector<SoundDatabase> m_databases;
    Backend m_backend;
    Listener m_listener;
    bool m_enabled = true;
    float m_masterVolume = 1.0f;
    std::deque<SoundPlay> m_plays;
    size_t m_playCount = 0;
    std::set<std::pair<std::string, std::string>> m_reported;
};

}  // namespace engine
