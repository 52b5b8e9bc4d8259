#include "game/track/PlayerHitDetector.h"

#include "engine/physics/Collider.h"

namespace Core::Detect {

void PlayerHitDetector::OnTriggerEnter(engine::Collider& other) { OnObjectEntered(other.gameObject()); }

void PlayerHitDetector::OnObjectEntered(engine::GameObject& entering) {
    // Members in transparent mode carry another tag and pass through unseen.
    if (isTriggered || !entering.CompareTag(kPlayerTag)) return;
    isTriggered = true;
    OnPlayerHit();
}

}  // namespace Core::Detect
