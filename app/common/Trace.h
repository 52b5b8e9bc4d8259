#pragma once
/// The headless trace: one JSON object per line and per happening, each with the frame, the game
/// time in seconds and a kind. The kinds and their fields are documented in docs/trace.md.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cellstorm::app {

class Trace {
public:
    /// Writes to file; with an empty path nothing is written but lines are still counted.
    explicit Trace(const std::filesystem::path& file);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    /// Whether a line goes anywhere (the file or the lines kept in memory): a run without a
    /// trace builds none.
    bool Writes() const { return m_file != nullptr || m_keep; }
    /// Where frame and time come from (the world).
    void SetClock(std::function<int()> frame, std::function<double()> time) {
        m_frame = std::move(frame);
        m_time = std::move(time);
    }
    /// The optional kinds to write (docs/trace.md); the default kinds are always written.
    void SetOptionalKinds(std::set<std::string> kinds) { m_kinds = std::move(kinds); }
    bool Wants(std::string_view kind) const {
        return !m_kinds.empty() && m_kinds.count(std::string(kind)) != 0;
    }
    bool WantsAnyOptional() const { return !m_kinds.empty(); }
    /// Appends {"frame":…, "time":…, "kind": kind, …fields}.
    void Write(std::string_view kind, const nlohmann::ordered_json& fields);
    /// Every line written so far (kept for tests when keepInMemory is set).
    void SetKeepInMemory(bool keep) { m_keep = keep; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    size_t LineCount() const { return m_count; }

private:
    std::FILE* m_file = nullptr;
    std::function<int()> m_frame;
    std::function<double()> m_time;
    std::set<std::string> m_kinds;
    bool m_keep = false;
    std::vector<std::string> m_lines;
    size_t m_count = 0;
};

}  // namespace cellstorm::app
