#pragma once
/// Problems found while reading a content file.
///
/// Every message names the file, the JSON path inside it and the problem:
///
///     content/scenes/run.json: objects[0].components[1]: unknown component type "Crowdd"
///
/// A sink belongs to one file. Parsing moves a cursor (the current JSON path) with Enter(), and
/// reports at the cursor, so codecs and validators never build paths themselves.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine::content {

class ErrorSink {
public:
    /// `file` is how the file is named in messages (e.g. "content/scenes/run.json").
    explicit ErrorSink(std::string file = {});

    const std::string& File() const { return m_file; }
    /// The JSON path of the cursor, e.g. "objects[2].components[0].runningSpeed" ("" at the top).
    const std::string& CurrentPath() const { return m_path; }

    /// Reports a problem at the cursor.
    void Error(std::string_view message);
    /// Reports a problem at a key below the cursor (what validators use: Error("numRange", "x > y")).
    void Error(std::string_view key, std::string_view message);
    /// Adds a message formatted elsewhere (the errors of a file this one depends on); repeats are dropped.
    void AddMessage(std::string message);

    bool HasErrors() const { return !m_messages.empty(); }
    size_t ErrorCount() const { return m_messages.size(); }
    const std::vector<std::string>& Messages() const { return m_messages; }

    /// Moves the cursor while alive and puts it back when destroyed.
    class [[nodiscard]] Scope {
    public:
        Scope(Scope&& other) noexcept : m_sink(other.m_sink), m_saved(std::move(other.m_saved)) {
            other.m_sink = nullptr;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;
        ~Scope() {
            if (m_sink) m_sink->m_path = std::move(m_saved);
        }

    private:
        friend class ErrorSink;
        Scope(ErrorSink& sink, std::string saved) : m_sink(&sink), m_saved(std::move(saved)) {}
        ErrorSink* m_sink;
        std::string m_saved;
    };
    /// Into an object key: ".key", or ["key"] when the key is not a plain identifier.
    Scope Enter(std::string_view key);
    /// Into an array element: "[index]".
    Scope Enter(size_t index);
    /// To a path saved earlier with CurrentPath().
    Scope At(std::string path);

    /// "path: message" joined to the file name: the form every message takes.
    std::string Format(std::string_view path, std::string_view message) const;

private:
    std::string m_file;
    std::string m_path;
    std::vector<std::string> m_messages;
};

/// Appends one path step to a JSON path (the rule Enter uses).
void AppendPathKey(std::string& path, std::string_view key);

/// " (did you mean "X"?)" when a candidate is a close spelling of word, otherwise "".
std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates);

/// Quoted, comma-separated names for messages: "a", "b", "c" (the first `limit`, then "...").
std::string QuotedList(const std::vector<std::string>& names, size_t limit = 12);

}  // namespace engine::content
