#include "game/util/Extensions.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Graphics.h"

namespace Misc {

int Extensions::RandomIndexByWeight(const std::vector<int>& weights, engine::Random& random) {
    long long total = 0;
    for (int w : weights) total += w;
    // Range(0, 0) gives 0, so an all-zero list falls through to -1 below.
    const int r = total > 0 ? random.Range(0, static_cast<int>(total)) : 0;
    long long prefix = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        prefix += weights[i];
        if (r < prefix) return static_cast<int>(i);
    }
    return -1;
}

void Extensions::ClearChildren(engine::Transform& node) {
    // Destruction waits for the end of the frame, but work on a copy so that nothing depends on it.
    const std::vector<engine::Transform*> children = node.Children();
    engine::World& world = node.gameObject().GetWorld();
    for (engine::Transform* child : children) world.Destroy(&child->gameObject());
}

std::vector<engine::Transform*> Extensions::GetChildren(engine::Transform& node) {
    return node.Children();
}

void Extensions::TextLazyUpdate(engine::ui::Text& label, const std::string& content) {
    if (label.GetText() != content) label.SetText(content);
}

engine::Routine Extensions::ExecuteDelay(std::function<void()> action, float delay) {
    co_await engine::WaitForSeconds{delay};
    if (action) action();
}

}  // namespace Misc
