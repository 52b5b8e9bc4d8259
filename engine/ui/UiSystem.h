#pragma once
/// The UI's frame work: touch routing in the input step, progress bar animation in the animate step,
/// and the registries of canvases and navigation controllers.
///
/// Touches reach the UI before the game. A press is hit-tested against every active canvas from the
/// top (highest sortOrder, then the later canvas; inside a canvas the element drawn last, i.e. last in
/// hierarchy order); if it lands on an interactable button, a raycast-target image or a showing popup
/// that blocks game input, the touch is captured and the game never sees it. Releasing inside the
/// same button, while it is still the topmost one there, clicks it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Subsystem.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {

class Button;
class ProgressBar;
class NavigationController;

/// What a touch at a point lands on.
struct UiHit {
    /// The topmost interactable button there, if any.
    Button* button = nullptr;
    /// The UI takes the touch (a button, a raycast-target image or a blocking popup is there).
    bool taken = false;
};

class UiSystem final : public Subsystem {
public:
    static constexpr int kOrder = 400;
    explicit UiSystem(World& world) : Subsystem(world) {}

    void OnInput() override;
    void OnAnimate() override;

    /// How the reference area fits the current screen (Input's screen size).
    ScreenFit GetScreenFit() const;
    Vector2 ScreenToReference(Vector2 pixels) const { return GetScreenFit().ScreenToReference(pixels); }
    Vector2 ReferenceToScreen(Vector2 reference) const { return GetScreenFit().ReferenceToScreen(reference); }

    /// Hit test at a screen point in pixels.
    UiHit HitTest(Vector2 pixels) const;
    /// The button held by the current touch, or null.
    Button* GetPressedButton() const;

    /// Clicks the button on the object at path ("Canvas/Panel/Button", from a scene root). False when
    /// there is no such object, it has no Button, is inactive or is not interactable; then a short
    /// reason ("the object is inactive") is written to *reason when given.
    bool ClickByPath(std::string_view path, std::string* reason = nullptr);

    /// A sound played on every click (none while either name is empty).
    void SetClickSound(std::string database, std::string sound) {
        m_clickSoundDatabase = std::move(database);
        m_clickSound = std::move(sound);
    }

    /// The camera of world-space canvases that have none of their own.
    void SetDefaultWorldCamera(WorldToScreenFn camera) { m_defaultCamera = std::move(camera); }
    const WorldToScreenFn& GetDefaultWorldCamera() const { return m_defaultCamera; }

    /// Active, enabled canvases from the bottom to the top (drawing order).
    std::vector<Canvas*> GetCanvasesInDrawOrder() const;
    std::vector<NavigationController*> GetNavigationControllers() const;

    /// Trace listeners: every click (with the button object's path) and every navigation.
    void SetClickListener(std::function<void(const std::string& path)> listener) {
        m_clickListener = std::move(listener);
    }
    void SetNavigationListener(
        std::function<void(const std::string& controller, const std::string& node)> listener) {
        m_navigationListener = std::move(listener);
    }

    // Called by the components themselves.
    void Register(Canvas& canvas);
    void Unregister(Canvas& canvas);
    void Register(ProgressBar& bar);
    void Unregister(ProgressBar& bar);
    void Register(NavigationController& controller);
    void Unregister(NavigationController& controller);
    void NotifyClick(const Button& button);
    void NotifyNavigation(const NavigationController& controller, const std::string& node);

private:
    struct CanvasEntry {
        Ref<Canvas> canvas;
        uint64_t sequence = 0;
    };
    void Prune();

    /// The world's components version at the last prune: while it stays, no registered
    /// component can have been destroyed.
    uint64_t m_prunedVersion = ~uint64_t{0};
    std::vector<Ref<ProgressBar>> m_barPass;  // the bars a frame advances (reused)
    std::vector<CanvasEntry> m_canvases;
    uint64_t m_nextSequence = 1;
    std::vector<Ref<ProgressBar>> m_bars;
    std::vector<Ref<NavigationController>> m_controllers;
    Ref<Button> m_pressed;
    std::string m_clickSoundDatabase, m_clickSound;
    WorldToScreenFn m_defaultCamera;
    std::function<void(const std::string&)> m_clickListener;
    std::function<void(const std::string&, const std::string&)> m_navigationListener;
};

/// "Root/Child/Leaf": the names from the scene root down to the object.
std::string PathOf(const GameObject& object);

}  // namespace engine::ui
