#pragma once

#include <optional>
#include <string_view>

/// The body parts of the island, stored and sent by number, named in keys and events by name.
enum class BodyPart : int { Stomach = 0, Heart = 1, Lungs = 2, Ear = 3, Eye = 4, Brains = 5 };

/// "Stomach", "Heart", "Lungs", "Ear", "Eye" or "Brains".
std::string_view ToString(BodyPart part);
std::optional<BodyPart> BodyPartFromNumber(int number);
