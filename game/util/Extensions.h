#pragma once
// Random picks and orders, list copies, children of a node, vector copies and delayed actions.

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/platform/Random.h"
#include "game/EngineFwd.h"

namespace Misc {

/// The one error the game raises: a random pick asked for more elements than the list holds.
class ListNotEnoughError : public std::runtime_error {
public:
    ListNotEnoughError() : std::runtime_error("List member is not enough") {}
};

struct Extensions {
    /// The list in random order (sorted by a fresh UUID per element).
    template <class T>
    static std::vector<T> DisOrderedList(const std::vector<T>& list, engine::Random& random) {
        std::vector<std::pair<engine::Uuid, size_t>> keys;
        keys.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) keys.emplace_back(random.NewUuid(), i);
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<T> out;
        out.reserve(list.size());
        for (const auto& k : keys) out.push_back(list[k.second]);
        return out;
    }

    /// num distinct elements in random order; throws ListNotEnoughError when the list is shorter.
    template <class T>
    static std::vector<T> GetRandomElems(const std::vector<T>& list, int num, engine::Random& random) {
        if (static_cast<int>(list.size()) < num) throw ListNotEnoughError();
        std::vector<T> shuffled = DisOrderedList(list, random);
        shuffled.resize(static_cast<size_t>(std::max(0, num)));
        return shuffled;
    }

    template <class T>
    static T GetRandomOne(const std::vector<T>& list, engine::Random& random) {
        return GetRandomElems(list, 1, random).front();
    }

    /// Index drawn in proportion to the weights; -1 when no weight is positive.
    static int RandomIndexByWeight(const std::vector<int>& weights, engine::Random& random);

    template <class T, class... U>
    static std::vector<T> GetExtendedList(const std::vector<T>& list, U&&... values) {
        std::vector<T> out(list);
        (out.push_back(std::forward<U>(values)), ...);
        return out;
    }

    template <class T>
    static const T& RandomOne(const std::vector<T>& values, engine::Random& random) {
        return values[static_cast<size_t>(random.Range(0, static_cast<int>(values.size())))];
    }

    /// Destroys every direct child of node.
    static void ClearChildren(engine::Transform& node);
    /// The node's direct children in child order.
    static std::vector<engine::Transform*> GetChildren(engine::Transform& node);

    static engine::Vector3 ReplaceX(engine::Vector3 v, float x) { return {x, v.y, v.z}; }
    static engine::Vector3 ReplaceY(engine::Vector3 v, float y) { return {v.x, y, v.z}; }
    static engine::Vector3 ReplaceZ(engine::Vector3 v, float z) { return {v.x, v.y, z}; }

    /// Sets the label's text only when it differs.
    static void TextLazyUpdate(engine::ui::Text& label, const std::string& content);

    /// Waits delay seconds of game time, then runs the action (if any). Not yet running: start
    /// it on a behaviour with StartCoroutine.
    static engine::Routine ExecuteDelay(std::function<void()> action, float delay);
};

}  // namespace Misc
