/*
 * Turns the state of the running game into trace lines, mostly by comparing it with what was last
 * reported and writing the differences. Callbacks write when something happens: a level is built,
 * an ad placed, an animator or effect active. Polls run from AfterFrame cover the crowd, the UI
 * and the render settings, whose numbers are rounded on capture so that later comparisons can be
 * exact. The constructor hooks the level and ad callbacks; the animator and effect ones wait until
 * their services exist, so that attempt repeats each frame. The destructor unhooks them.
 */
#include "app/common/TraceWatch.h"

#include <cmath>

#include "app/common/Trace.h"
#include "engine/anim/Animator.h"
#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "game/crowd/Crowd.h"
#include "game/level/LevelManager.h"
#include "sdk/ads/SimulatedSdk.h"

namespace cellstorm::app {

namespace {

// Values are rounded before they are compared, so a tween or a bar that settles by a hair does
// not write a line a frame: positions to a tenth of a reference unit, colours and bar values to
// a thousandth, world positions to a hundredth.
double Round(double v, double step) {
    // Dividing by the whole inverse of the step gives the shortest decimal ("1.4", not
    // "1.4000000000000001").
    const double inverse = std::round(1.0 / step);
    // With v = 1.44 and step = 0.1 the inverse is 10, so 14.4 rounds to 14 and the result is 1.4.
    // A value such as -0.04 rounds to negative zero, which the next line turns into plain zero.
    const double r = std::round(v * inverse) / inverse;
    return r == 0 ? 0.0 : r;  // no "-0"
}
// Values that fall on the same step become the identical float, which is what makes the !=
// comparisons on stored state reliable.
float RoundF(float v, double step) {
    return static_cast<float>(Round(v, step));
}
/// A value rounded earlier as a float, written as the short decimal it stands for.
double Short(float v, double step) {
    // The float nearest to 1.4 widens to about 1.39999998; rounding again as a double brings back
    // 1.4 for the JSON text. The step must be the one the value was first rounded with, or a
    // coarser result is written.
    return Round(static_cast<double>(v), step);
}

// Seconds between two lines of a UI element's moving position or bar value.
constexpr double kMoveInterval = 0.1;

// A braced list of plain numbers becomes a JSON array, here in the order red, green, blue, alpha.
nlohmann::ordered_json ColorJson(const engine::Color& c) {
    return {Round(c.r, 0.001), Round(c.g, 0.001), Round(c.b, 0.001), Round(c.a, 0.001)};
}
// The form kept for comparison; ColorJson later rounds it once more, to the same thousandth, when
// it is written.
engine::Color RoundColor(const engine::Color& c) {
    return {RoundF(c.r, 0.001), RoundF(c.g, 0.001), RoundF(c.b, 0.001), RoundF(c.a, 0.001)};
}
nlohmann::ordered_json Vec3Json(const engine::Vector3& v) {
    return {Round(v.x, 0.01), Round(v.y, 0.01), Round(v.z, 0.01)};
}

// The strings are part of the trace output, so changing one changes what readers of the trace see.
// A value outside the listed cases falls through to "Unknown".
const char* StateName(Core::CrowdState s) {
    switch (s) {
        case Core::CrowdState::Ready:
            return "Ready";
        case Core::CrowdState::Running:
            return "Running";
        case Core::CrowdState::Fighting:
            return "Fighting";
    }
    return "Unknown";
}

const char* BackgroundName(Core::BackgroundView v) {
    switch (v) {
        case Core::BackgroundView::WaterGreen:
            return "WaterGreen";
        case Core::BackgroundView::WaterRed:
            return "WaterRed";
        case Core::BackgroundView::Bubbles:
            return "Bubbles";
        case Core::BackgroundView::CristalStones:
            return "CristalStones";
        case Core::BackgroundView::Spike:
            return "Spike";
        case Core::BackgroundView::WireFrame:
            return "WireFrame";
    }
    return "Unknown";
}

const char* ParameterKind(engine::AnimatorParameterType t) {
    switch (t) {
        case engine::AnimatorParameterType::Trigger:
            return "trigger";
        case engine::AnimatorParameterType::Bool:
            return "bool";
        case engine::AnimatorParameterType::Float:
            return "float";
    }
    return "unknown";
}

/// The name of the template an object was made from: its own, or that of the nearest ancestor
/// built from one; its own name when there is none.
std::string TemplateName(const engine::GameObject& object) {
    // The walk starts at the object's own transform, so its own template wins over that of a
    // parent.
    for (const engine::Transform* t = &object.transform(); t; t = t->GetParent()) {
        if (const auto& origin = t->gameObject().GetOrigin()) return origin->GetName();
    }
    return object.GetName();
}

/// Writes the fields of now that differ from before (all of them without before). An element
/// shown or hidden only because an ancestor was gets no `active` field: the ancestor's line says
/// it. Positions and bar values move every frame while they animate; with moving false their
/// changes wait (the caller writes them at most every 0.1 s).
void AddChangedFields(nlohmann::ordered_json& line, const UiElementState& now, const UiElementState* before,
                      bool moving = true) {
    // Both flags must have changed. If a panel is hidden, a button inside it turns inactive while
    // its activeSelf stays true, so only the panel's line carries the field.
    if (!before || (now.active != before->active && now.activeSelf != before->activeSelf))
        line["active"] = now.active;
    if (moving && (!before || now.position != before->position))
        line["position"] = {Short(now.position.x, 0.1), Short(now.position.y, 0.1)};
    // Text, colour, interactable and progress are optional: an element without the matching
    // component has no value, and the field is left out even from a full line.
    if (now.text && (!before || now.text != before->text)) line["text"] = *now.text;
    if (now.color && (!before || now.color != before->color)) line["color"] = ColorJson(*now.color);
    if (now.interactable && (!before || now.interactable != before->interactable)) {
        line["interactable"] = *now.interactable;
    }
    if (moving && now.progress && (!before || now.progress != before->progress))
        line["progress"] = Short(*now.progress, 0.01);
}

}  // namespace

// The references are kept for the watcher's whole life, so world, trace and ads must outlive it.
// The optional kinds must be set on the trace before this runs, since "levelbuild" and "adcreate"
// are looked at only once, here.
TraceWatch::TraceWatch(engine::World& world, Trace& trace, ads::SimulatedSdk& ads)
    : m_world(world), m_trace(trace), m_ads(ads) {
    InstallListeners();
}

TraceWatch::~TraceWatch() {
    // The callbacks hold this or a reference to the trace, so they must be gone before either is.
    // The two flags are set only after a service was found and hooked, so a service that was never
    // hooked is not touched.
    if (m_animListening) m_world.GetSubsystem<engine::AnimatorSystem>().SetActivityListener(nullptr);
    if (m_fxListening) m_world.GetSubsystem<engine::ParticleSystemManager>().SetPlayListener(nullptr);
    if (m_trace.Wants("levelbuild")) Core::LevelManager::BuiltListener = nullptr;
    if (m_trace.Wants("adcreate")) m_ads.SetPlacementListener(nullptr);
}

void TraceWatch::InstallListeners() {
    Trace& t = m_trace;
    if (t.Wants("levelbuild")) {
        // BuiltListener is one static slot, not a list: a second watcher that wants this kind
        // would replace the first one's callback.
        Core::LevelManager::BuiltListener = [this](const Core::LevelManager&) { WriteLevelBuild(); };
    }
    if (t.Wants("adcreate")) {
        m_ads.SetPlacementListener([&t](const ads::AdPlacement& p) {
            nlohmann::ordered_json line;
            line["format"] = std::string(ads::ToString(p.format));
            // The position field has two shapes: the name of the anchor as a string when there is
            // one, otherwise an array of x and y.
            if (p.anchor) {
                line["position"] = std::string(ads::ToString(*p.anchor));
            } else {
                line["position"] = {Round(p.x, 0.01), Round(p.y, 0.01)};
            }
            // The field appears only for a placement that has a background, and its components are
            // written without rounding.
            if (p.background) {
                line["color"] = {p.background->r, p.background->g, p.background->b, p.background->a};
            }
            line["size"] = {Round(p.width, 0.01), Round(p.height, 0.01)};
            t.Write("adcreate", line);
        });
    }
}

// Runs from the level manager's callback and reads the manager through its Instance; with no
// manager or no current level it writes nothing.
void TraceWatch::WriteLevelBuild() {
    const Core::LevelManager* manager = Core::LevelManager::Instance.Get();
    if (!manager || !manager->currentLevel) return;
    const Core::Level& level = *manager->currentLevel;
    nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
    if (const engine::GameObject* container = manager->blockContainer.Get()) {
        for (const engine::Transform* child : container->transform().Children()) {
            const engine::GameObject& block = child->gameObject();
            // A block that has been asked to go can still be listed among the children, and
            // counting it would mix it with the blocks that stay.
            if (block.IsDestroyRequested()) continue;
            blocks.push_back({{"name", block.GetName()}, {"z", Round(child->GetPosition().z, 0.01)}});
        }
    }
    nlohmann::ordered_json fog = {{"enabled", false}};
    // Missing render settings and fog that is switched off give the same result, an object holding
    // only "enabled": false.
    if (const auto* render = m_world.FindSubsystem<engine::RenderSettings>(); render && render->fog) {
        fog["enabled"] = true;
        fog["color"] = ColorJson(render->fogColor);
        fog["start"] = Round(render->fogStartDistance, 0.01);
        fog["end"] = Round(render->fogEndDistance, 0.01);
    }
    m_trace.Write("levelbuild", {{"level", level.name},
                                 {"blocks", blocks},
                                 {"lastBlockEndPos", Vec3Json(manager->lastBlockEndPos)},
                                 {"fog", fog},
                                 {"background", BackgroundName(level.backgroundView)},
                                 {"ground", ColorJson(level.groundColor)}});
}

void TraceWatch::InstallEngineListeners() {
    // The engine's services are looked up, never created here: making one earlier than the game
    // does (the effects draw their seed stream from the world's random source) would change the run.
    Trace& t = m_trace;
    // The flag makes the hook happen once, although this method is called after every frame; until
    // the service is found, the next call tries again.
    if (!m_animListening && t.Wants("anim")) {
        if (auto* animators = m_world.FindSubsystem<engine::AnimatorSystem>()) {
            m_animListening = true;
            animators->SetActivityListener(
                [&t](const engine::Animator& animator, const engine::AnimatorActivity& a) {
                    nlohmann::ordered_json line;
                    line["path"] = engine::ui::PathOf(animator.gameObject());
                    // An activity is either a state, which gives a "state" field, or a parameter,
                    // which gives "parameter", "type" and "value".
                    if (a.kind == engine::AnimatorActivity::Kind::State) {
                        line["state"] = std::string(a.name);
                    } else {
                        line["parameter"] = std::string(a.name);
                        line["type"] = ParameterKind(a.type);
                        // Parameter values arrive as numbers whatever their type. Floats keep four
                        // decimals; bools and triggers become JSON true or false, so a bool stored
                        // as 1 is written as true.
                        if (a.type == engine::AnimatorParameterType::Float) {
                            line["value"] = Round(a.value, 0.0001);
                        } else {
                            line["value"] = a.value != 0.0f;
                        }
                    }
                    t.Write("anim", line);
                });
        }
    }
    if (!m_fxListening && t.Wants("fx")) {
        if (auto* effects = m_world.FindSubsystem<engine::ParticleSystemManager>()) {
            m_fxListening = true;
            // Position and colour are read at the moment of the call, so the line tells where the
            // effect started, not where it moved afterwards.
            effects->SetPlayListener([&t](const engine::ParticleSystem& fx) {
                t.Write("fx", {{"template", TemplateName(fx.gameObject())},
                               {"position", Vec3Json(fx.gameObject().transform().GetPosition())},
                               {"color", ColorJson(fx.main.startColor)}});
            });
        }
    }
}

// Hooking comes before the scan so that services which came with the scene can already report. The
// scan writes the elements visible at this point without waiting for a frame to end.
void TraceWatch::OnSceneLoaded() {
    InstallEngineListeners();
    if (m_trace.Wants("ui")) ScanUi();
}

// Crowd changes are checked whatever kinds were asked for, because the member count belongs to the
// default trace; the UI and render polls cost nothing unless wanted.
void TraceWatch::AfterFrame() {
    InstallEngineListeners();
    WriteCrowd();
    if (m_trace.Wants("ui")) ScanUi();
    if (m_trace.Wants("render")) WriteRender();
}

void TraceWatch::WriteCrowd() {
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    if (!crowd) return;
    const int members = crowd->MemberCount();
    if (!m_trace.Writes()) {
        // Nothing is traced: the count is only remembered, so a trace started later reports changes.
        m_lastMembers = members;
        return;
    }
    nlohmann::ordered_json line;
    // The line collects only what changed, and whether it stays empty decides later if anything is
    // written.
    if (members != m_lastMembers) line["members"] = members;
    if (m_trace.Wants("crowd")) {
        nlohmann::ordered_json detail = {{"state", StateName(crowd->crowdState)},
                                         {"formation", crowd->isTransformed ? "stacked" : "flat"},
                                         {"runningSpeed", Round(crowd->runningSpeed, 0.001)},
                                         {"centripetalSpeed", Round(crowd->centripetalSpeed, 0.001)}};
        // Without an earlier detail all four fields are written; afterwards only those whose value
        // differs. With just the state changed, the line gains "state" and nothing else.
        for (auto it = detail.begin(); it != detail.end(); ++it) {
            if (!m_crowdDetail || (*m_crowdDetail)[it.key()] != it.value()) line[it.key()] = it.value();
        }
        m_crowdDetail = detail;
        if (const engine::GameObject* centre = crowd->playerCenter.Get()) {
            const engine::Vector3 p = centre->transform().GetPosition();
            // The ground position is kept as x and z, so c.y below holds the world's z.
            const engine::Vector2 c{RoundF(p.x, 0.01), RoundF(p.z, 0.01)};
            const double now = m_world.GetTime().time;
            // The centre moves every frame while running: at most one report per 0.1 s of game time.
            if (c != m_lastCentre && (m_lastCentreTime < 0 || now - m_lastCentreTime >= 0.1 - 1e-9)) {
                line["x"] = Short(c.x, 0.01);
                line["z"] = Short(c.y, 0.01);
                // The remembered centre changes only when it is written. Movement held back by the
                // interval is therefore still a difference on a later frame, and the place where
                // the crowd stops gets reported.
                m_lastCentre = c;
                m_lastCentreTime = now;
            }
        }
    }
    if (line.empty()) return;
    // The members field leads, so a line of the default trace reads as it always has.
    nlohmann::ordered_json out = {{"members", members}};
    // If 12 members stay 12 while a fight begins, the output is members 12 followed by state
    // "Fighting": the count goes along even when it did not change. Assigning "members" again
    // keeps its first place, since ordered_json preserves insertion order.
    for (auto it = line.begin(); it != line.end(); ++it) out[it.key()] = it.value();
    m_lastMembers = members;
    m_trace.Write("crowd", out);
}

// Captures what a "ui" or "probe" line can tell about an object, rounded for comparison. Fields
// whose component is missing stay empty, and an object without a RectTransform keeps the default
// position.
UiElementState TraceWatch::Snapshot(const engine::GameObject& object) {
    UiElementState s;
    s.active = object.IsActiveInHierarchy();
    s.activeSelf = object.IsActiveSelf();
    if (const auto* rect = object.GetComponent<engine::ui::RectTransform>()) {
        s.position = {RoundF(rect->anchoredPosition.x, 0.1), RoundF(rect->anchoredPosition.y, 0.1)};
    }
    const auto* text = object.GetComponent<engine::ui::Text>();
    const auto* image = object.GetComponent<engine::ui::Image>();
    if (text) s.text = text->text;
    // An image's colour takes precedence when an object has both an image and a text, so a change
    // of the text's colour alone is not seen there.
    if (image) {
        s.color = RoundColor(image->color);
    } else if (text) {
        s.color = RoundColor(text->color);
    }
    if (const auto* button = object.GetComponent<engine::ui::Button>())
        s.interactable = button->IsInteractable();
    if (const auto* bar = object.GetComponent<engine::ui::ProgressBar>())
        s.progress = RoundF(bar->GetValue(), 0.01);
    return s;
}

// Rebuilds m_ui from the elements that exist now. Path, last state and reported flag move over
// from the old entry with the same object id; without them, each element on screen would be
// written in full again whenever some component was added.
void TraceWatch::RefreshUiEntries() {
    // Components came or went: list the elements again, keeping what was known of the old ones.
    std::vector<UiEntry> entries;
    for (engine::ui::RectTransform* rect : m_world.FindObjectsOfType<engine::ui::RectTransform>(true)) {
        engine::GameObject& object = rect->gameObject();
        UiEntry e;
        e.object = &object;
        e.rect = rect;
        e.text = object.GetComponent<engine::ui::Text>();
        e.image = object.GetComponent<engine::ui::Image>();
        e.button = object.GetComponent<engine::ui::Button>();
        e.bar = object.GetComponent<engine::ui::ProgressBar>();
        for (UiEntry& old : m_ui) {
            if (old.object.GetId() == e.object.GetId()) {
                // The path is moved out of the old entry, which is harmless because clearing its
                // reported flag keeps the loop below from using it.
                e.path = std::move(old.path);
                e.last = old.last;
                e.reported = old.reported;
                old.reported = false;  // carried over: no "destroyed" line for it
                break;
            }
        }
        entries.push_back(std::move(e));
    }
    for (UiEntry& old : m_ui) {
        // What is left are reported elements that were not found again. A line is written only if
        // the object itself is gone, and the stored path is needed because the object can no
        // longer be asked for it.
        if (old.reported && !old.object.Get()) m_trace.Write("ui", {{"path", old.path}, {"destroyed", true}});
    }
    m_ui = std::move(entries);
    // Remembering the version lets ScanUi reuse this list until components change again.
    m_uiComponentsVersion = m_world.ComponentsVersion();
    m_uiListed = true;
}

void TraceWatch::ScanUi() {
    // Listing searches the whole world and matches old entries against new ones, so it is done
    // only on first use or after a change of components.
    if (!m_uiListed || m_world.ComponentsVersion() != m_uiComponentsVersion) RefreshUiEntries();
    for (UiEntry& e : m_ui) {
        const engine::GameObject* object = e.object.Get();
        // An object that is merely marked for destruction counts as destroyed already. Clearing
        // reported ensures that the line is written once, and that an element never shown
        // disappears without one.
        if (!object || object->IsDestroyRequested()) {
            if (e.reported) m_trace.Write("ui", {{"path", e.path}, {"destroyed", true}});
            e.reported = false;
            e.object = nullptr;
            continue;
        }
        const UiElementState now = Snapshot(*object);
        if (!e.reported) {
            // Seen for the first time, or never shown yet: a full line once it is on screen.
            if (now.active) {
                e.path = engine::ui::PathOf(*object);
                nlohmann::ordered_json line = {{"path", e.path}};
                AddChangedFields(line, now, nullptr);
                m_trace.Write("ui", line);
                e.reported = true;
            }
            // The state is stored while the element is still hidden too, but the first line does
            // not depend on it: it passes no earlier state and so contains all fields.
            e.last = now;
            continue;
        }
        // Changes made while it stays hidden wait until it is shown.
        if (!now.active && !e.last.active) continue;
        const double time = m_world.GetTime().time;
        // A negative movedAt means that no movement has been written yet. The tolerance is needed
        // because differences of times fall short: 0.3 - 0.2 gives 0.09999999999999998, which
        // would otherwise miss the interval by a frame.
        const bool moving = e.movedAt < 0 || time - e.movedAt >= kMoveInterval - 1e-9;
        nlohmann::ordered_json line = {{"path", e.path}};
        AddChangedFields(line, now, &e.last, moving);
        // The path alone makes a size of one, so anything above that means a field changed.
        if (line.size() > 1) {
            // The path is looked up again only when a line is due, so a renamed or moved element
            // appears under its current path and quiet frames skip the work.
            e.path = engine::ui::PathOf(*object);
            line["path"] = e.path;
            m_trace.Write("ui", line);
        }
        const bool moved = line.contains("position") || line.contains("progress");
        if (moved) e.movedAt = time;
        // What waits is compared again next frame, so the value it settles on is always written.
        const engine::Vector2 position = e.last.position;
        const std::optional<float> progress = e.last.progress;
        // Suppose a bar was written at 2.00 s and moves at 2.05 s: the new state is stored, but
        // the old position and progress are put back below. At 2.10 s the comparison is still
        // against the value from 2.00 s, and the move is written. Storing the new value at once
        // would lose it if the bar then stood still.
        e.last = now;
        if (!moving) {
            e.last.position = position;
            e.last.progress = progress;
        }
    }
}

// Answers one question about one element, as asked by a scenario. It writes the full state
// whatever kinds are chosen and leaves the stored UI entries alone, so it does not change what the
// next scan reports.
void TraceWatch::Probe(const std::string& path) {
    nlohmann::ordered_json line = {{"path", path}};
    const engine::GameObject* object = m_world.Find(path);
    line["found"] = object != nullptr;
    // An unknown path still produces a line, with "found" false and no further fields.
    if (object) AddChangedFields(line, Snapshot(*object), nullptr);
    m_trace.Write("probe", line);
}

void TraceWatch::WriteRender() {
    const engine::RenderSettings* settings = m_world.FindSubsystem<engine::RenderSettings>();
    if (!settings) return;
    const engine::RenderSettings& r = *settings;
    RenderState now;
    // The sky is kept as JSON text so that one string comparison covers both modes. A solid sky is
    // an array and a gradient an object, so switching modes always counts as a change.
    if (r.skyMode == engine::SkyMode::Solid) {
        now.sky = ColorJson(r.skyColor).dump();
    } else {
        now.sky = nlohmann::ordered_json{{"horizon", ColorJson(r.skyHorizonColor)},
                                         {"top", ColorJson(r.skyTopColor)}}
                      .dump();
    }
    now.ambient = RoundColor(r.ambientLight);
    now.fog = r.fog;
    now.fogColor = RoundColor(r.fogColor);
    now.fogStart = RoundF(r.fogStartDistance, 0.01);
    now.fogEnd = RoundF(r.fogEndDistance, 0.01);
    // This points into m_render, so the new state may be stored there only after all comparisons
    // are done.
    const RenderState* before = m_render ? &*m_render : nullptr;
    nlohmann::ordered_json line;
    if (!before || now.ambient != before->ambient) line["ambient"] = ColorJson(now.ambient);
    if (!before || now.sky != before->sky) line["sky"] = nlohmann::ordered_json::parse(now.sky);
    // Fog is reported as a unit: if just its end distance changes, the line repeats the colour and
    // start as well, so a reader needs no earlier line to know the fog.
    if (!before || now.fog != before->fog || now.fogColor != before->fogColor ||
        now.fogStart != before->fogStart || now.fogEnd != before->fogEnd) {
        line["fog"] = {{"enabled", now.fog}};
        if (now.fog) {
            line["fog"]["color"] = ColorJson(now.fogColor);
            line["fog"]["start"] = Short(now.fogStart, 0.01);
            line["fog"]["end"] = Short(now.fogEnd, 0.01);
        }
    }
    if (!line.empty()) m_trace.Write("render", line);
    m_render = now;

    // The camera list follows the same scheme as the UI list, rebuilt only when the components
    // version changes.
    if (!m_camerasListed || m_world.ComponentsVersion() != m_cameraComponentsVersion) {
        std::vector<CameraEntry> cameras;
        for (engine::Camera* camera : m_world.FindObjectsOfType<engine::Camera>(true)) {
            CameraEntry e;
            e.camera = camera;
            for (const CameraEntry& old : m_cameras) {
                // Copying the old entry keeps the last reported size, so a camera that was already
                // known is not written again after a rebuild.
                if (old.camera.GetId() == e.camera.GetId()) e = old;
            }
            cameras.push_back(e);
        }
        m_cameras = std::move(cameras);
        m_cameraComponentsVersion = m_world.ComponentsVersion();
        m_camerasListed = true;
    }
    const engine::Input& input = m_world.GetInput();
    const double aspect =
        static_cast<double>(input.ScreenWidth()) / static_cast<double>(input.ScreenHeight());
    for (CameraEntry& e : m_cameras) {
        const engine::Camera* camera = e.camera.Get();
        // Perspective cameras are skipped, as the size and width below describe an orthographic
        // view only.
        if (!camera || !camera->orthographic) continue;
        const float size = RoundF(camera->orthographicSize, 0.0001);
        // The size alone decides whether a line is written; the width is worked out afresh only
        // then.
        if (size == e.size) continue;
        e.size = size;
        e.path = engine::ui::PathOf(camera->gameObject());
        // The world width the camera shows across the screen.
        e.width = RoundF(2.0 * camera->orthographicSize * aspect, 0.0001);
        // The orthographic size is half the visible height. A size of 10 on a 1080 by 1920 screen
        // has an aspect of 0.5625, so the width written is 2 * 10 * 0.5625 = 11.25.
        m_trace.Write("render", {{"camera", e.path},
                                 {"orthographicSize", Short(e.size, 0.0001)},
                                 {"width", Short(e.width, 0.0001)}});
    }
}

}  // namespace cellstorm::app
