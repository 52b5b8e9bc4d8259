/*
 * Maps each clip state to the name the animation players are given, with "Idle" for a value
 * outside the enumeration.
 */
#include "game/crowd/CrowdTypes.h"

namespace Core {

std::string_view ToString(AnimationState state) {
    switch (state) {
        case AnimationState::Running: return "Running";
        case AnimationState::Idle: return "Idle";
        case AnimationState::Fight: return "Fight";
        case AnimationState::Cheering: return "Cheering";
    }
    return "Idle";
}

}  // namespace Core
