#pragma once
// The buttons of the level-end popups, as the shipped run scene names them.

namespace e2e {

inline constexpr const char* kNextLevelPath = "Popups/Settlement - Victory/Panel/Next Level Button";
inline constexpr const char* kRevivePath = "Popups/Settlement - Defeat/Panel/Revive Button";

}  // namespace e2e
