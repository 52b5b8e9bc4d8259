#include "app/common/Trace.h"

#include <cmath>

namespace cellstorm::app {

Trace::Trace(const std::filesystem::path& file) {
    if (file.empty()) return;
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    m_file = std::fopen(file.c_str(), "w");
    if (!m_file) std::fprintf(stderr, "cellstorm: cannot write the trace to %s\n", file.c_str());
}

Trace::~Trace() {
    if (m_file) std::fclose(m_file);
}

void Trace::Write(std::string_view kind, const nlohmann::ordered_json& fields) {
    if (!Writes()) {
        ++m_count;
        return;
    }
    nlohmann::ordered_json line;
    line["frame"] = m_frame ? m_frame() : 0;
    // Game time rounded to the microsecond keeps lines stable across runs and readable.
    double t = m_time ? m_time() : 0.0;
    line["time"] = std::round(t * 1e6) / 1e6;
    line["kind"] = kind;
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    // Text reaches the trace from content, saves and logs; bytes that are not UTF-8 are replaced
    // (U+FFFD) rather than thrown on, so no happening can stop the game by being traced.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    ++m_count;
    if (m_file) {
        std::fputs(text.c_str(), m_file);
        std::fputc('\n', m_file);
        // What was stored and saved is on its way to the file at once, so a trace cut short by a
        // crash still tells which saves the game made.
        if (kind == "store" || kind == "save") std::fflush(m_file);
    }
    if (m_keep) m_lines.push_back(std::move(text));
}

}  // namespace cellstorm::app
