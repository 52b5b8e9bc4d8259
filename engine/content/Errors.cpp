/*
 * Collects the error messages of one file and builds the hints and name lists used in them. Enter
 * and At change the current path, which Error puts in front of each message, and return a Scope
 * that was given the previous path. That Scope must be held for as long as the new path should
 * apply. Finished messages from elsewhere go in through AddMessage.
 */
#include "engine/content/Errors.h"

#include <algorithm>
#include <cctype>

namespace engine::content {

ErrorSink::ErrorSink(std::string file) : m_file(std::move(file)) {}

std::string ErrorSink::Format(std::string_view path, std::string_view message) const {
    std::string out = m_file;
    if (!out.empty()) out += ": ";
    if (!path.empty()) {
        out += path;
        out += ": ";
    }
    out += message;
    return out;
}

void ErrorSink::Error(std::string_view message) {
    AddMessage(Format(m_path, message));
}

void ErrorSink::Error(std::string_view key, std::string_view message) {
    std::string path = m_path;
    AppendPathKey(path, key);
    AddMessage(Format(path, message));
}

void ErrorSink::AddMessage(std::string message) {
    // Exact repeats are dropped, so errors passed on from a shared file show up once.
    if (std::find(m_messages.begin(), m_messages.end(), message) == m_messages.end()) {
        m_messages.push_back(std::move(message));
    }
}

ErrorSink::Scope ErrorSink::Enter(std::string_view key) {
    // The Scope must be made before the path changes, as it takes the old one.
    Scope scope(*this, m_path);
    AppendPathKey(m_path, key);
    return scope;
}

ErrorSink::Scope ErrorSink::Enter(size_t index) {
    Scope scope(*this, m_path);
    m_path += '[';
    m_path += std::to_string(index);
    m_path += ']';
    return scope;
}

ErrorSink::Scope ErrorSink::At(std::string path) {
    Scope scope(*this, m_path);
    m_path = std::move(path);
    return scope;
}

void AppendPathKey(std::string& path, std::string_view key) {
    // "speed" after "a" gives a.speed, while "max speed" or "2nd" needs the quoted form: a["max
    // speed"].
    bool plain = !key.empty() && (std::isalpha(static_cast<unsigned char>(key[0])) || key[0] == '_');
    for (char c : key) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') plain = false;
    }
    if (plain) {
        if (!path.empty()) path += '.';
        path += key;
    } else {
        path += "[\"";
        path += key;
        path += "\"]";
    }
}

namespace {
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // One row is reused for the whole table; `diagonal` saves the cell of the previous row
        // before it is overwritten. Case is ignored.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}
}  // namespace

std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates) {
    const std::string* best = nullptr;
    // A 3-letter word accepts up to 2 edits, a 10-letter word up to 5. On a tie the first
    // candidate stays.
    size_t bestDistance = std::max<size_t>(2, word.size() / 2) + 1;  // accept distances up to this - 1
    for (const std::string& c : candidates) {
        size_t d = EditDistance(word, c);
        if (d < bestDistance) {
            bestDistance = d;
            best = &c;
        }
    }
    return best ? " (did you mean \"" + *best + "\"?)" : std::string();
}

std::string QuotedList(const std::vector<std::string>& names, size_t limit) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        // With a limit of 2, three names give "a", "b", ...
        if (i == limit) {
            out += ", ...";
            break;
        }
        if (i) out += ", ";
        out += '"';
        out += names[i];
        out += '"';
    }
    return out.empty() ? "none" : out;
}

}  // namespace engine::content
