#pragma once
/// The trace kinds that are off unless asked for (docs/trace.md): what the player sees of the UI,
/// animator parameters and states, effects, the crowd's centre, state and formation, how each
/// level was laid, the render settings and cameras, and the ad placements. Each is written only
/// when something changed; nothing here changes the game.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class World;
class GameObject;
class Camera;
namespace ui {
class Text;
class Image;
class Button;
class ProgressBar;
class RectTransform;
}  // namespace ui
}  // namespace engine
namespace ads {
class SimulatedSdk;
}

namespace cellstorm::app {

class Trace;

/// What a UI element shows, as the `ui` and `probe` lines report it.
struct UiElementState {
    bool active = false;      ///< active in the hierarchy: on screen unless covered
    bool activeSelf = false;  ///< its own flag (an ancestor's change is reported by the ancestor)
    engine::Vector2 position{0.0f};
    std::optional<std::string> text;
    std::optional<engine::Color> color;
    std::optional<bool> interactable;
    std::optional<float> progress;
};

class TraceWatch {
public:
    /// Installs the listeners the asked-for kinds need; they are removed again on destruction.
    TraceWatch(engine::World& world, Trace& trace, ads::SimulatedSdk& ads);
    ~TraceWatch();
    TraceWatch(const TraceWatch&) = delete;
    TraceWatch& operator=(const TraceWatch&) = delete;

    /// A scene has been built (before its objects' Start): the UI as laid out.
    void OnSceneLoaded();
    /// After each frame: the crowd line (members always; the details when asked), then the UI,
    /// render settings and cameras that changed.
    void AfterFrame();
    /// Writes a `probe` line with the current state of the UI element at path.
    void Probe(const std::string& path);

    /// The state of one UI element now.
    static UiElementState Snapshot(const engine::GameObject& object);

private:
    struct UiEntry {
        engine::Ref<engine::GameObject> object;
        engine::Ref<engine::ui::RectTransform> rect;
        engine::Ref<engine::ui::Text> text;
        engine::Ref<engine::ui::Image> image;
        engine::Ref<engine::ui::Button> button;
        engine::Ref<engine::ui::ProgressBar> bar;
        std::string path;
        UiElementState last;
        bool reported = false;
        double movedAt = -1;  ///< game time of the last position or bar value written
    };
    struct CameraEntry {
        engine::Ref<engine::Camera> camera;
        std::string path;
        float size = -1;
        float width = -1;
    };
    struct RenderState {
        std::string sky;
        engine::Color ambient;
        bool fog = false;
        engine::Color fogColor;
        float fogStart = 0, fogEnd = 0;
    };

    void InstallListeners();
    void InstallEngineListeners();
    void WriteCrowd();
    void ScanUi();
    void RefreshUiEntries();
    void WriteRender();
    void WriteLevelBuild();

    engine::World& m_world;
    Trace& m_trace;
    ads::SimulatedSdk& m_ads;

    bool m_animListening = false;
    bool m_fxListening = false;

    // crowd
    int m_lastMembers = -1;
    std::optional<nlohmann::ordered_json> m_crowdDetail;  // state, formation, speeds last written
    std::optional<engine::Vector2> m_lastCentre;
    double m_lastCentreTime = -1;

    // ui
    std::vector<UiEntry> m_ui;
    uint64_t m_uiComponentsVersion = 0;
    bool m_uiListed = false;

    // render
    std::optional<RenderState> m_render;
    std::vector<CameraEntry> m_cameras;
    uint64_t m_cameraComponentsVersion = 0;
    bool m_camerasListed = false;
};

}  // namespace cellstorm::app
