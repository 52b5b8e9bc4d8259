#pragma once
/// The attribution SDK as the game sees it: named events with string parameters, sent for
/// install and campaign attribution.

#include <map>
#include <string>

namespace attribution {

class AttributionSdk {
public:
    virtual ~AttributionSdk() = default;
    /// Sends one event. Never blocks on the network and never throws.
    virtual void SendEvent(const std::string& name, const std::map<std::string, std::string>& parameters) = 0;
};

}  // namespace attribution
