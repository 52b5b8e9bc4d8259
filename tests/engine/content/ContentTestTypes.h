/*
 * Gives the content loader a set of C++ types to fill from JSON, together with the rules for
 * reading and checking them. RegisterTestTypes ties JSON keys and method names to members and adds
 * validators for values that parse but do not fit together. The enum name table and the swatch
 * codec teach the loader two further field types. A swatch starts as a material name, is parsed
 * into a record reference and becomes a shared object when the world is built. Register the types
 * before loading content with the registry.
 */
#pragma once
/// Component types and an asset kind used only by the content tests, registered in a test-local
/// registry.

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"

namespace content_test {

using namespace engine;
using namespace engine::content;

// JSON uses the names in the EnumNames table below, so a new value needs an entry there too.
enum class Lane { Left, Middle, Right };

}  // namespace content_test

namespace engine::content {
template <>
struct EnumNames<content_test::Lane> {
    static constexpr std::string_view typeName = "Lane";
    // Error messages list the valid values in this order.
    static constexpr std::pair<std::string_view, content_test::Lane> values[] = {
        {"Left", content_test::Lane::Left},
        {"Middle", content_test::Lane::Middle},
        {"Right", content_test::Lane::Right}};
};
}  // namespace engine::content

namespace content_test {

using namespace engine;
using namespace engine::content;

struct Level {
    std::string title;
    // The default lies below the validator's minimum of 1, so a level file that omits the key is
    // rejected.
    int blocks = 0;
    Prefab finish;
    std::vector<Lane> lanes;
};

/// Holds a field of every kind the loader knows, and records what Awake saw.
class Probe : public Behaviour {
public:
    int count = 0;
    float speed = 0;
    bool flag = false;
    std::string label;
    Lane lane = Lane::Left;
    Vector3 offset{0.0f};
    Vector2 size{0.0f};
    Color tint;
    Quaternion turn{1, 0, 0, 0};
    std::pair<int, int> cell{0, 0};
    std::vector<float> weights;
    // Sorted by key, so the order in the file is lost here.
    std::map<std::string, int> costs;
    OrderedMap<Lane, int> laneOrder;
    Ref<GameObject> target;
    Ref<Probe> partner;
    Prefab spawn;
    Prefab coin;
    AssetRef<Level> level;
    std::vector<BoundAction> onHit;

    // Differs from the default speed of 0, so a test can tell "Awake never ran" from "Awake ran
    // before the field was set".
    float speedAtAwake = -1;
    std::string partnerLabelAtAwake;
    std::string targetNameAtAwake;
    // Copies the values at this moment, so later changes cannot hide a wrong order. The partner's
    // label comes out right only if the partner's fields were filled before this call.
    void Awake() override {
        speedAtAwake = speed;
        partnerLabelAtAwake = partner ? partner->label : "";
        targetNameAtAwake = target ? target->GetName() : "";
    }
};

class HitDetector : public Behaviour {
public:
    float radius = 1;
    int hits = 0;
    void Hit() { ++hits; }
};

class Door : public HitDetector {
public:
    Lane side = Lane::Left;
    // First and last value. A last value of 0, the default, switches off the radius check in the
    // validator.
    std::pair<int, int> range{0, 0};
    int opened = 0;
    void Open() { ++opened; }
    // Throws on each call, which gives tests a bound method that fails.
    void Jam() { throw std::runtime_error("jammed"); }
};

/// A material record (asset kind "Material") and what a world shares between its users: the
/// shape of a module codec that resolves a name through a per-world subsystem.
struct MaterialRecord {
    Color color;
};
struct Swatch {
    Color color;
};
class Palette : public Subsystem {
public:
    static constexpr int kOrder = 0;
    using Subsystem::Subsystem;
    // The first request for a name leaves an empty slot in the map and fills it; later requests
    // return the same object. The record must not be null, because its colour is read; Build
    // checks that before calling.
    std::shared_ptr<Swatch> Get(const AssetRef<MaterialRecord>& record) {
        auto& swatch = m_swatches[record.Name()];
        if (!swatch) swatch = std::make_shared<Swatch>(Swatch{record->color});
        return swatch;
    }

private:
    std::map<std::string, std::shared_ptr<Swatch>> m_swatches;
};

}  // namespace content_test

namespace engine::content {
template <>
struct FieldCodec<std::shared_ptr<content_test::Swatch>> {
    using Parsed = AssetRef<content_test::MaterialRecord>;
    // Works without a world, so a bad material name is reported before anything is built.
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out) {
        return FieldCodec<Parsed>::Parse(json, ctx, out);  // the record must exist and be valid
    }
    // An empty reference gives a null swatch. Otherwise two components naming the same material in
    // one world share one Swatch.
    static void Build(const Parsed& parsed, BuildContext& ctx, std::shared_ptr<content_test::Swatch>& out) {
        out = parsed ? ctx.world.GetSubsystem<content_test::Palette>().Get(parsed) : nullptr;
    }
};
}  // namespace engine::content

namespace content_test {

class Painted : public Behaviour {
public:
    std::shared_ptr<Swatch> swatch;
};

class Marker : public Behaviour {
public:
    int id = 0;
};

class Spawner : public Behaviour {
public:
    Prefab block;
};

inline void RegisterTestTypes(TypeRegistry& r) {
    r.RegisterAsset<Level>("Level", "levels")
        .Field("title", &Level::title)
        .Field("blocks", &Level::blocks)
        .Field("finish", &Level::finish)
        .Field("lanes", &Level::lanes)
        .Validate([](const Level& level, ErrorSink& errors) {
            if (level.blocks < 1) errors.Error("blocks", "a level needs at least one block");
        });
    r.RegisterComponent<Probe>("Probe")
        .Field("count", &Probe::count, FieldRange{0, 1000})
        .Field("speed", &Probe::speed)
        .Field("flag", &Probe::flag)
        .Field("label", &Probe::label)
        .Field("lane", &Probe::lane)
        .Field("offset", &Probe::offset)
        .Field("size", &Probe::size, FieldRange{0, 100})
        .Field("tint", &Probe::tint)
        .Field("turn", &Probe::turn)
        .Field("cell", &Probe::cell)
        .Field("weights", &Probe::weights)
        .Field("costs", &Probe::costs)
        .Field("laneOrder", &Probe::laneOrder)
        .Field("target", &Probe::target)
        .Field("partner", &Probe::partner)
        .Field("spawn", &Probe::spawn)
        .Field("coin", &Probe::coin)
        .Field("level", &Probe::level)
        .Field("onHit", &Probe::onHit);
    r.RegisterComponent<HitDetector>("HitDetector")
        .Field("radius", &HitDetector::radius)
        .Method("Hit", &HitDetector::Hit);
    // Through its base a Door also accepts "radius" and "Hit". Error messages list the inherited
    // method last, as "Door.Hit".
    r.RegisterComponent<Door>("Door")
        .Base<HitDetector>()
        .Field("side", &Door::side)
        .Field("range", &Door::range)
        .Method("Open", &Door::Open)
        .Method("Jam", &Door::Jam)
        .Validate([](const Door& door, ErrorSink& errors) {
            if (door.range.first > door.range.second) errors.Error("range", "range starts after it ends");
            // Independent of the check above, so one door can give both errors. With radius 2, a
            // range of [1, 1] fails here because 2 > 1, while [9, 2] fails only the check above.
            if (door.range.second > 0 && door.radius > static_cast<float>(door.range.second)) {
                errors.Error("radius", "the radius does not fit in the range");
            }
        });
    r.RegisterAsset<MaterialRecord>("Material", "materials").Field("color", &MaterialRecord::color);
    r.RegisterComponent<Painted>("Painted").Field("swatch", &Painted::swatch);
    // Without the flag a missing id would look the same as an id of 0.
    r.RegisterComponent<Marker>("Marker").Field("id", &Marker::id, FieldFlags::Required);
    r.RegisterComponent<Spawner>("Spawner")
        .Field("block", &Spawner::block)
        .Validate([](const Spawner& s, ErrorSink& errors) {
            // Without an outline the check is skipped. The prefab "unit" has no Door on its root
            // and is reported; "blocks/door" passes.
            auto outline = OutlineOf(s.block);
            if (outline && !outline->HasComponent<Door>())
                errors.Error("block", "the block template needs a Door on its root");
        });
}

/// The fixtures next to this file.
inline std::filesystem::path DataDir() {
    // Uses the path the compiler saw, so the source tree must still be there when the tests run.
    return std::filesystem::path(__FILE__).parent_path() / "data";
}

}  // namespace content_test
