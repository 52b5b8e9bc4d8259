#pragma once
// Every analytics event goes through Track, to the attribution SDK.

#include <string>

namespace attribution {
class AttributionSdk;
}

namespace Tracking {

struct TrackingProxy {
    /// Sends the event with a one-entry map {eventName: value}. Nothing happens without an SDK.
    static void Track(const std::string& eventName, const std::string& value);
    /// The SDK events go to (the app installs the stand-in; tests their own).
    static void SetSdk(attribution::AttributionSdk* sdk);
    static attribution::AttributionSdk* Sdk();
};

}  // namespace Tracking
