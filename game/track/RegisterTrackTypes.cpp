/*
 * Describes the decision door to the content registry, so that level files can set its fields and
 * name HidePic as a method. The EnumNames table spells the operations, and the validator then
 * looks at several fields of one door together. Both of its checks run, so one door can report a
 * bad range and a bad label at once.
 */
#include <fmt/format.h>

#include "engine/content/TypeRegistry.h"
#include "game/GameTypes.h"
#include "engine/ui/Graphics.h"
#include "game/track/DecisionDoor.h"

namespace engine::content {
template <>
struct EnumNames<Core::Detect::DecisionDoor::Operate> {
    using Operate = Core::Detect::DecisionDoor::Operate;
    static constexpr std::string_view typeName = "Operate";
    static constexpr std::pair<std::string_view, Operate> values[] = {
        {"Add", Operate::Add}, {"Subtract", Operate::Subtract}, {"Multiply", Operate::Multiply}, {"Divide", Operate::Divide}};
};
}  // namespace engine::content

void RegisterTrackTypes(engine::content::TypeRegistry& registry) {
    using Core::Detect::DecisionDoor;
    // PlayerHitDetector is abstract, so each concrete detector registers isTriggered itself.
    registry.RegisterComponent<DecisionDoor>("DecisionDoor")
        .Field("isTriggered", &DecisionDoor::isTriggered)
        .Field("linkedDoor", &DecisionDoor::linkedDoor)
        .Field("operate", &DecisionDoor::operate)
        .Field("numRange", &DecisionDoor::numRange)
        .Field("labelText", &DecisionDoor::labelText)
        .Field("gainLook", &DecisionDoor::gainLook)
        .Field("lossLook", &DecisionDoor::lossLook)
        .Field("label", &DecisionDoor::label)
        .Method("HidePic", &DecisionDoor::HidePic)
        .Validate([](const DecisionDoor& door, engine::content::ErrorSink& errors) {
            // Equal ends are fine and give a fixed number: 2 to 2 passes, while 15 to 5 is
            // reported because nothing can be drawn from it.
            if (door.numRange.first > door.numRange.second) {
                errors.Error("numRange", fmt::format("the lower end {} is above the upper end {}",
                                                     door.numRange.first, door.numRange.second));
            }
            // An empty label is skipped, since the field is optional. For Subtract with 5 to 5,
            // "-5" passes and "+5" is reported together with the label the door will show.
            if (!door.label.empty() && !DecisionDoor::LabelMatches(door.label, door.operate, door.numRange)) {
                errors.Error("label", fmt::format("the label \"{}\" does not match the door's operation: it shows \"{}\"",
                                                  door.label,
                                                  DecisionDoor::LabelFor(door.operate, door.numRange)));
            }
        });
}
