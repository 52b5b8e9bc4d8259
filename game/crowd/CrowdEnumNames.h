#pragma once
// Content names of the crowd's enumerations, for every type that has such a field (the player's
// crowd, enemy crowds, bosses). Include this instead of naming the values again.

#include <string_view>
#include <utility>

#include "engine/content/FieldCodec.h"
#include "game/crowd/CrowdTypes.h"

namespace engine::content {

template <>
struct EnumNames<Core::CrowdState> {
    static constexpr std::string_view typeName = "CrowdState";
    static constexpr std::pair<std::string_view, Core::CrowdState> values[] = {
        {"Ready", Core::CrowdState::Ready},
        {"Running", Core::CrowdState::Running},
        {"Fighting", Core::CrowdState::Fighting},
    };
};

template <>
struct EnumNames<Core::AnimationState> {
    static constexpr std::string_view typeName = "AnimationState";
    static constexpr std::pair<std::string_view, Core::AnimationState> values[] = {
        {"Running", Core::AnimationState::Running},
        {"Idle", Core::AnimationState::Idle},
        {"Fight", Core::AnimationState::Fight},
        {"Cheering", Core::AnimationState::Cheering},
    };
};

}  // namespace engine::content
