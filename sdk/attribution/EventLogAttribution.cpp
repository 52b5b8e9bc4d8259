/*
 * Keeps the latest sent events in a vector and, while m_file is open, also appends each one to a
 * file as a JSON line. The constructor opens the file, SendEvent writes and flushes to it, and
 * once the byte count reaches the limit Rotate renames the file and goes back through Open. A null
 * m_file is the shared state that turns file writing off: after a failure nothing opens it again,
 * while memory and the listener carry on.
 */
#include "sdk/attribution/EventLogAttribution.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

namespace attribution {

EventLogAttribution::EventLogAttribution(std::optional<std::filesystem::path> file, ErrorSink errorSink,
                                         uintmax_t maxFileBytes)
    : m_path(std::move(file)), m_errorSink(std::move(errorSink)), m_maxFileBytes(maxFileBytes) {
    if (!m_path) return;
    std::error_code ec;
    if (m_path->has_parent_path()) std::filesystem::create_directories(m_path->parent_path(), ec);
    if (ec) {
        ReportOnce(fmt::format("cannot create the directory of {}: {}", m_path->string(), ec.message()));
        return;
    }
    Open();
}

void EventLogAttribution::Open() {
    m_file = std::fopen(m_path->c_str(), "ab");
    if (m_file == nullptr) {
        const int failure = errno;
        ReportOnce(fmt::format("cannot open {}: {}", m_path->string(), std::strerror(failure)));
        return;
    }
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(*m_path, ec);
    // Append mode keeps what an earlier run wrote, so the count starts from the existing size. If
    // the size cannot be read it starts from 0 and rotation comes later.
    m_fileBytes = ec ? 0 : size;
}

void EventLogAttribution::Rotate() {
    std::fclose(m_file);
    m_file = nullptr;
    std::filesystem::path older = *m_path;
    // += adds to the file name without a separator: "events.log" becomes "events.log.1".
    older += ".1";
    std::error_code ec;
    std::filesystem::rename(*m_path, older, ec);
    if (ec) {
        ReportOnce(fmt::format("cannot move {} to {}: {}", m_path->string(), older.string(), ec.message()));
        return;
    }
    Open();
}

EventLogAttribution::~EventLogAttribution() {
    if (m_file != nullptr) std::fclose(m_file);
}

std::string EventLogAttribution::ToJsonLine(const SentEvent& event) {
    // nlohmann's objects keep keys sorted, so "name" comes before "parameters" and parameters
    // are in key order: the same event always gives the same line.
    const nlohmann::json line = {{"name", event.name}, {"parameters", event.parameters}};
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void EventLogAttribution::SendEvent(const std::string& name,
                                    const std::map<std::string, std::string>& parameters) {
    // Dropping the oldest before adding keeps the size at 256 or less. The erase shifts the
    // remaining events, so references into Events() do not survive a send.
    if (m_events.size() >= kKeptEvents) m_events.erase(m_events.begin());
    m_events.push_back({name, parameters});
    if (m_file != nullptr) {
        const std::string line = ToJsonLine(m_events.back()) + '\n';
        const bool written = std::fwrite(line.data(), 1, line.size(), m_file) == line.size();
        if (!written || std::fflush(m_file) != 0) {
            // errno is saved first because formatting the message may change it.
            const int failure = errno;
            ReportOnce(fmt::format("cannot write to {}: {}", m_path->string(), std::strerror(failure)));
            std::fclose(m_file);
            m_file = nullptr;
        } else if ((m_fileBytes += line.size()) >= m_maxFileBytes) {
            // Rotation follows a complete line, so no line is split between files. With a limit of
            // 100 and 90 bytes counted, a 20-byte line brings the file to 110 before it is moved.
            Rotate();
        }
    }
    if (m_listener) {
        // A copy: the listener may send or clear events, which would move the stored one.
        const SentEvent sent = m_events.back();
        m_listener(sent);
    }
}

void EventLogAttribution::ReportOnce(std::string message) {
    if (m_reported) return;
    m_reported = true;
    message = fmt::format("Attribution event log: {}; events are kept in memory only", message);
    if (m_errorSink) {
        m_errorSink(message);
    } else {
        fmt::print(stderr, "{}\n", message);
    }
}

}  // namespace attribution
