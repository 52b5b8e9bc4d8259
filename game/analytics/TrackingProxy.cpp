/*
 * Forwards events through one shared SDK pointer, read on each call, so SetSdk redirects the next
 * event.
 */
#include "game/analytics/TrackingProxy.h"

#include <map>

#include "sdk/attribution/AttributionSdk.h"

namespace Tracking {
namespace {
// Never deleted here; clear it before the SDK is destroyed.
attribution::AttributionSdk* g_sdk = nullptr;
}

void TrackingProxy::Track(const std::string& eventName, const std::string& value) {
    if (!g_sdk) return;
    g_sdk->SendEvent(eventName, std::map<std::string, std::string>{{eventName, value}});
}

void TrackingProxy::SetSdk(attribution::AttributionSdk* sdk) {
    g_sdk = sdk;
}

attribution::AttributionSdk* TrackingProxy::Sdk() {
    return g_sdk;
}

}  // namespace Tracking
