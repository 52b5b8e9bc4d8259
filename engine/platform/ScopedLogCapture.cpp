/*
 * Records log lines through a listener that appends to m_lines, which the queries then scan from
 * the start. The listener captures this, so the object has to stay at one address, and the
 * destructor removes the listener before m_lines is destroyed.
 */
#include "engine/platform/ScopedLogCapture.h"

#include <algorithm>

namespace engine {

ScopedLogCapture::ScopedLogCapture(LogLevel minimum) {
    m_listener = Log::AddListener([this, minimum](LogLevel level, std::string_view text) {
        // The text is copied because the view does not outlive the call.
        if (level >= minimum) m_lines.push_back({level, std::string(text)});
    });
}

ScopedLogCapture::~ScopedLogCapture() {
    Log::RemoveListener(m_listener);
}

bool ScopedLogCapture::Contains(std::string_view text) const {
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const LogLine& line) { return line.text.find(text) != std::string::npos; });
}

bool ScopedLogCapture::Contains(LogLevel level, std::string_view text) const {
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const LogLine& line) {
        return line.level == level && line.text.find(text) != std::string::npos;
    });
}

size_t ScopedLogCapture::Count(LogLevel level) const {
    return static_cast<size_t>(std::count_if(m_lines.begin(), m_lines.end(),
                                             [&](const LogLine& line) { return line.level == level; }));
}

}  // namespace engine
