#include "engine/platform/Log.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

namespace {

struct ListenerEntry {
    LogListenerId id = 0;
    LogListener callback;
    std::atomic<bool> active{true};
};

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<ListenerEntry>> listeners;
    LogListenerId nextId = 1;
    bool consoleEnabled = true;
    LogLevel consoleMinimum = LogLevel::Info;
};

// Built on first use, so logging from other static initialisers is safe; never destroyed, so
// logging from static destructors is too.
LogState& State() {
    static LogState* state = new LogState();
    return *state;
}

// A listener that logs hears its own line again; past this depth such lines only reach the console.
constexpr int kMaxListenerDepth = 4;
thread_local int t_listenerDepth = 0;

}  // namespace

std::string_view ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "unknown";
}

void Log::Write(LogLevel level, std::string_view text) {
    LogState& state = State();
    std::vector<std::shared_ptr<ListenerEntry>> snapshot;
    bool toConsole;
    {
        std::lock_guard lock(state.mutex);
        toConsole = state.consoleEnabled && level >= state.consoleMinimum;
        if (t_listenerDepth < kMaxListenerDepth) snapshot = state.listeners;
    }
    if (toConsole) {
        // One write per line keeps lines from different sources whole.
        const std::string line = fmt::format("[{}] {}\n", ToString(level), text);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    // The snapshot keeps each callback alive while it runs, even if it removes itself.
    ++t_listenerDepth;
    for (const auto& entry : snapshot) {
        if (!entry->active.load()) continue;
        // Logging never throws: a listener that fails is reported on the console and the line
        // goes on to the others.
        try {
            entry->callback(level, text);
        } catch (const std::exception& e) {
            const std::string note = fmt::format("[error] a log listener failed: {}\n", e.what());
            std::fwrite(note.data(), 1, note.size(), stderr);
        } catch (...) {
            static constexpr std::string_view kNote = "[error] a log listener failed\n";
            std::fwrite(kNote.data(), 1, kNote.size(), stderr);
        }
    }
    --t_listenerDepth;
}

LogListenerId Log::AddListener(LogListener listener) {
    LogState& state = State();
    auto entry = std::make_shared<ListenerEntry>();
    entry->callback = std::move(listener);
    std::lock_guard lock(state.mutex);
    entry->id = state.nextId++;
    state.listeners.push_back(entry);
    return entry->id;
}

void Log::RemoveListener(LogListenerId id) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    auto& listeners = state.listeners;
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->active.store(false);
            listeners.erase(it);
            return;
        }
    }
}

void Log::SetConsoleEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().consoleEnabled = enabled;
}

bool Log::IsConsoleEnabled() {
    std::lock_guard lock(State().mutex);
    return State().consoleEnabled;
}

void Log::SetConsoleMinimumLevel(LogLevel level) {
    std::lock_guard lock(State().mutex);
    State().consoleMinimum = level;
}

LogLevel Log::ConsoleMinimumLevel() {
    std::lock_guard lock(State().mutex);
    return State().consoleMinimum;
}

}  // namespace engine
