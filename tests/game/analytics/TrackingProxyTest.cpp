/*
 * Runs the static tracking entry point against a recording SDK and compares the whole record at
 * the end, then detaches the SDK before the local object goes out of scope.
 */
#include <gtest/gtest.h>

#include "game/analytics/TrackingProxy.h"
#include "sdk/attribution/EventLogAttribution.h"

namespace {

using Tracking::TrackingProxy;

TEST(TrackingProxyTest, SendsOneEventWhoseOnlyParameterIsKeyedByItsName) {
    TrackingProxy::SetSdk(nullptr);
    TrackingProxy::Track("Level Start", "level : 1 count : 1");  // no SDK yet: dropped, no failure

    attribution::EventLogAttribution sdk;
    TrackingProxy::SetSdk(&sdk);
    TrackingProxy::Track("Show Ad Int", "level : 7 count : 12");
    TrackingProxy::Track("Level_Archieved_15", "");
    TrackingProxy::SetSdk(nullptr);

    // Comparing the full list also shows that the call made without an SDK was not kept and sent
    // later.
    const std::vector<attribution::SentEvent> expected = {
        {"Show Ad Int", {{"Show Ad Int", "level : 7 count : 12"}}},
        {"Level_Archieved_15", {{"Level_Archieved_15", ""}}},
    };
    EXPECT_EQ(sdk.Events(), expected);
}

}  // namespace
