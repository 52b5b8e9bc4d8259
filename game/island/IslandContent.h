#pragma once
// How the island's types read from content: body parts by name, and a body part's configuration
// as {"building": path, "tip": path, "unlockLevel": n, "unlockPoint": n}.

#include <optional>
#include <string_view>
#include <utility>

#include "engine/content/FieldCodec.h"
#include "game/island/BodyIsland.h"
#include "game/progress/BodyPart.h"

namespace engine::content {

template <>
struct EnumNames<BodyPart> {
    static constexpr std::string_view typeName = "BodyPart";
    static constexpr std::pair<std::string_view, BodyPart> values[] = {
        {"Stomach", BodyPart::Stomach}, {"Heart", BodyPart::Heart}, {"Lungs", BodyPart::Lungs},
        {"Ear", BodyPart::Ear},         {"Eye", BodyPart::Eye},     {"Brains", BodyPart::Brains}};
};

/// Every key is optional (BiHelper's copies leave out building and tip); an unknown key is an error.
template <>
struct FieldCodec<Island::BodyPartConfig> {
    struct Parsed {
        std::optional<ObjectIndex> building;
        std::optional<ObjectIndex> tip;
        int unlockLevel = 1;
        int unlockPoint = 0;
    };
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out);
    static void Build(const Parsed& parsed, BuildContext& ctx, Island::BodyPartConfig& out);
    /// The numbers only (what validators see); the object references stay unset.
    static void BuildDetached(const Parsed& parsed, Island::BodyPartConfig& out);
};

}  // namespace engine::content
