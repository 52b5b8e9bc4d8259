/*
 * Converts body parts to the names used in keys and events, and turns stored numbers back into
 * parts.
 */
#include "game/progress/BodyPart.h"

std::string_view ToString(BodyPart part) {
    switch (part) {
        case BodyPart::Stomach:
            return "Stomach";
        case BodyPart::Heart:
            return "Heart";
        case BodyPart::Lungs:
            return "Lungs";
        case BodyPart::Ear:
            return "Ear";
        case BodyPart::Eye:
            return "Eye";
        case BodyPart::Brains:
            return "Brains";
    }
    return "";
}

// The range test relies on the enum running without gaps from 0 to 5: -1 and 6 give nullopt.
std::optional<BodyPart> BodyPartFromNumber(int number) {
    if (number < static_cast<int>(BodyPart::Stomach) || number > static_cast<int>(BodyPart::Brains))
        return std::nullopt;
    return static_cast<BodyPart>(number);
}
