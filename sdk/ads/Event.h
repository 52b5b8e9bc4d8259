#pragma once
/// A multicast callback list, the shape in which the mediation SDK reports what happened:
///
///     auto token = sdk.onInterstitialLoaded.Subscribe([](const std::string& unitId) { ... });
///     sdk.onInterstitialLoaded.Unsubscribe(token);
///
/// Handlers run in subscription order. A handler may subscribe or unsubscribe (itself included)
/// while the event is being invoked: one unsubscribed then is not called again, one subscribed
/// then first hears the next invocation.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ads {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    /// Names a subscription; never 0.
    using Token = uint64_t;

    Event() = default;
    // Handlers usually capture their owner; copying them to another event would be a surprise.
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    /// Adds a handler (an empty one is ignored and gets token 0).
    Token Subscribe(Handler handler) {
        if (!handler) return 0;
        auto entry = std::make_shared<Entry>();
        entry->token = m_nextToken++;
        entry->handler = std::move(handler);
        m_entries.push_back(std::move(entry));
        return m_entries.back()->token;
    }

    /// Removes a handler; unknown tokens (and 0) are ignored.
    void Unsubscribe(Token token) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if ((*it)->token == token) {
                (*it)->active = false;
                m_entries.erase(it);
                return;
            }
        }
    }

    /// Calls every handler with the arguments.
    void Invoke(Args... args) const {
        // The copy keeps each handler alive while it runs, even if it unsubscribes itself.
        const std::vector<std::shared_ptr<Entry>> snapshot = m_entries;
        for (const auto& entry : snapshot) {
            if (entry->active) entry->handler(args...);
        }
    }

    /// Number of handlers subscribed.
    size_t SubscriberCount() const { return m_entries.size(); }

private:
    struct Entry {
        Token token = 0;
        Handler handler;
        bool active = true;
    };
    std::vector<std::shared_ptr<Entry>> m_entries;
    Token m_nextToken = 1;
};

}  // namespace ads
