/*
 * Checks an event type that calls its subscribers in the order they were added and identifies each
 * by the token Subscribe returns. The second test changes the subscriptions from inside a running
 * handler, which must affect the current round for removals but only the next round for additions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/ads/Event.h"

namespace ads {
namespace {

TEST(AdsEvent, CallsHandlersInOrderWithTheArguments) {
    Event<const std::string&, int> event;
    std::vector<std::string> calls;
    event.Subscribe(
        [&](const std::string& unit, int n) { calls.push_back("a:" + unit + std::to_string(n)); });
    const auto b = event.Subscribe(
        [&](const std::string& unit, int n) { calls.push_back("b:" + unit + std::to_string(n)); });
    EXPECT_EQ(event.Subscribe({}), 0u);  // empty handlers are not kept
    EXPECT_EQ(event.SubscriberCount(), 2u);

    event.Invoke("x", 1);
    event.Unsubscribe(b);
    // A token that was already removed and the token 0, which stands for no subscription, must
    // both be ignored without disturbing the handler that remains.
    event.Unsubscribe(b);
    event.Unsubscribe(0);
    event.Invoke("y", 2);

    const std::vector<std::string> expected = {"a:x1", "b:x1", "a:y2"};
    EXPECT_EQ(calls, expected);
}

TEST(AdsEvent, HandlersMayUnsubscribeAndSubscribeDuringInvoke) {
    Event<> event;
    std::vector<std::string> calls;
    // Declared ahead of the handlers because the first one captures both tokens by reference and
    // needs the values assigned after it was created.
    Event<>::Token first = 0, second = 0;
    first = event.Subscribe([&] {
        calls.push_back("first");
        event.Unsubscribe(first);   // itself
        event.Unsubscribe(second);  // one still to be called this round
        // Uses a capture after the handler has unsubscribed itself, so the handler object has to
        // stay alive until its call returns.
        event.Subscribe([&] { calls.push_back("late"); });
    });
    second = event.Subscribe([&] { calls.push_back("second"); });
    event.Subscribe([&] { calls.push_back("third"); });

    event.Invoke();
    event.Invoke();
    // Round one runs first, which removes second before its turn, and then third. Round two runs
    // third and late, since late joined behind it.
    const std::vector<std::string> expected = {"first", "third", "third", "late"};
    EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace ads
