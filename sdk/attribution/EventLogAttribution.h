#pragma once
/// Stand-in attribution SDK for desktop and headless runs: keeps the latest events in memory and,
/// if given a file, appends each as one JSON line `{"name":...,"parameters":{...}}`.
///
/// Nothing grows without bound over a long session: memory holds the last kKeptEvents events, and
/// once the file passes kMaxFileBytes it is renamed to `<file>.1` (replacing an older one) and a
/// fresh file is started.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/attribution/AttributionSdk.h"

namespace attribution {

/// One event as it was sent.
struct SentEvent {
    std::string name;
    std::map<std::string, std::string> parameters;
    friend bool operator==(const SentEvent&, const SentEvent&) = default;
};

class EventLogAttribution final : public AttributionSdk {
public:
    /// Receives a one-line description of a file problem.
    using ErrorSink = std::function<void(std::string_view message)>;
    /// Events kept in memory; older ones are dropped (they are in the file).
    static constexpr size_t kKeptEvents = 256;
    /// Size after which the file is rotated.
    static constexpr uintmax_t kMaxFileBytes = 4u << 20;

    /// Appends to `file` (created with its parent directories if missing) when one is given.
    /// A file that cannot be opened or written is reported to `errorSink` (stderr when empty)
    /// once; from then on events are only kept in memory.
    explicit EventLogAttribution(std::optional<std::filesystem::path> file = std::nullopt,
                                 ErrorSink errorSink = {}, uintmax_t maxFileBytes = kMaxFileBytes);
    ~EventLogAttribution() override;
    EventLogAttribution(const EventLogAttribution&) = delete;
    EventLogAttribution& operator=(const EventLogAttribution&) = delete;

    /// Records the event, writes and flushes its line, then calls the listener.
    void SendEvent(const std::string& name, const std::map<std::string, std::string>& parameters) override;

    /// The last kKeptEvents events sent since construction or the last Clear, oldest first.
    const std::vector<SentEvent>& Events() const { return m_events; }
    /// Forgets the events kept in memory (the file is left as it is).
    void Clear() { m_events.clear(); }
    /// Called after each event is recorded (an empty function removes it).
    void SetListener(std::function<void(const SentEvent&)> listener) { m_listener = std::move(listener); }

    /// The JSON line (without newline) written for an event. Invalid UTF-8 is replaced, not thrown on.
    static std::string ToJsonLine(const SentEvent& event);

private:
    void ReportOnce(std::string message);
    void Open();
    void Rotate();

    std::optional<std::filesystem::path> m_path;
    std::FILE* m_file = nullptr;  // owned; null when there is no file or it failed
    ErrorSink m_errorSink;
    bool m_reported = false;
    uintmax_t m_maxFileBytes = kMaxFileBytes;
    uintmax_t m_fileBytes = 0;
    std::vector<SentEvent> m_events;
    std::function<void(const SentEvent&)> m_listener;
};

}  // namespace attribution
