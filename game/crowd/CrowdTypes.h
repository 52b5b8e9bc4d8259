#pragma once
// States shared by the player's crowd, enemy crowds and bosses, and the members' clip names.

#include <string_view>

namespace Core {

/// State of the player's crowd, of enemy crowds and of bosses.
enum class CrowdState : int {
    Ready = 0,     ///< standing: before the first touch, after the end trigger, after a rebuild
    Running = 1,   ///< running forward and steerable
    Fighting = 2,  ///< walking to a fight centre and pulled together four times harder
};

/// A member's clip; each name is also the name of a clip of the member's vertex animation player.
enum class AnimationState : int { Running = 0, Idle = 1, Fight = 2, Cheering = 3 };

/// "Running", "Idle", "Fight" or "Cheering".
std::string_view ToString(AnimationState state);

}  // namespace Core
