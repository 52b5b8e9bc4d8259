#pragma once
/// Popups: named templates instantiated on demand under a popup canvas, shown and hidden with a short
/// scale-and-fade on unscaled time (so they animate while the game's time is frozen).
///
///     auto& popups = world.GetSubsystem<ui::PopupService>();
///     popups.Register("Settings", settingsPrefab);          // the content loader does this
///     if (ui::Popup* p = popups.GetPopup("Settings")) {     // a new, inactive instance
///         p->AddShowCompletedCallback([] { ... });
///         p->Show();
///     }
///     ...
///     ui::Popup::FindOwner(*this)->Hide();                  // from a behaviour inside the popup

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Subsystem.h"

namespace engine::ui {

class Canvas;

enum class PopupState {
    /// Not shown yet (inactive), or hidden.
    Hidden,
    /// Show animation running.
    Opening,
    Open,
    /// Hide animation running; destroyed when it ends.
    Closing
};

class Popup final : public Component {
public:
    float showDuration = 0.25f;
    float hideDuration = 0.2f;
    /// Scale at the start of showing and the end of hiding (1 at rest).
    float hiddenScale = 0.8f;
    /// While shown, every touch is taken by the UI (the game beneath sees none).
    bool blocksGameInput = true;

    /// Activates the popup on top of the other popups and animates it in (or shows it at once).
    /// Does nothing when it is already opening or open.
    void Show(bool animated);
    void Show() { Show(true); }
    /// Animates out, then destroys the instance; instantly, deactivates it at once and destroys it
    /// at the end of the frame. A popup that was never shown goes at once either way.
    void Hide(bool animated);
    void Hide() { Hide(true); }
    /// Runs once after the show animation completes: in the animate step that ends the animation, or
    /// the next animate step after an instant show or when the popup is already open. Dropped when
    /// the popup is hidden first.
    void AddShowCompletedCallback(std::function<void()> callback);
    /// Runs once when the popup has finished hiding.
    void AddHideCompletedCallback(std::function<void()> callback);

    /// Opening or open.
    bool IsShowing() const { return m_state == PopupState::Opening || m_state == PopupState::Open; }
    PopupState GetState() const { return m_state; }
    /// The name it was registered under (its object's name for a popup placed directly in a scene).
    const std::string& GetPopupName() const;

    /// The popup a component belongs to: the nearest Popup on its object or an ancestor.
    static Popup* FindOwner(const Component& component);
    static Popup* FindOwner(const GameObject& object);

    /// Moves the animation to the time now (unscaled seconds); PopupService calls this every frame.
    void Advance(double unscaledNow);

private:
    friend class PopupService;
    void Apply(float scale, float alpha, bool interactable);
    void FinishHide();

    std::string m_popupName;
    PopupState m_state = PopupState::Hidden;
    double m_startTime = 0;
    bool m_wasShown = false;
    std::vector<std::function<void()>> m_onShown;
    std::vector<std::function<void()>> m_onHidden;
};

class PopupService final : public Subsystem {
public:
    static constexpr int kOrder = 410;
    using Listener = std::function<void(const std::string& popupName, const std::string& action)>;

    explicit PopupService(World& world) : Subsystem(world) {}

    void OnAnimate() override;

    /// Adds or replaces a named template.
    void Register(std::string name, Prefab prefab);
    bool IsRegistered(std::string_view name) const;
    std::vector<std::string> GetRegisteredNames() const;

    /// A new instance of the named template under the popup canvas, inactive until shown (its
    /// behaviours' Awake and OnEnable run at Show); null (and an error logged) for a name that is not
    /// registered. The instance's root gets a Popup, a full-screen RectTransform and a CanvasGroup
    /// when its template has none.
    Popup* GetPopup(const std::string& name);

    /// The screen-space canvas popups live under (created on first use, kept across scene loads).
    Canvas& GetRootCanvas();
    /// Sort order of that canvas (1000 unless changed), above the game's canvases.
    void SetRootSortOrder(int order);

    /// Popups opening or open, bottom to top.
    std::vector<Popup*> GetShowingPopups() const;

    /// Called with "show" when a popup starts showing and "hide" when it starts hiding.
    void SetListener(Listener listener) { m_listener = std::move(listener); }

    // Called by Popup.
    void Track(Popup& popup);
    void Notify(const Popup& popup, const std::string& action);

private:
    std::unordered_map<std::string, Prefab> m_templates;
    Ref<Canvas> m_root;
    int m_rootSortOrder = 1000;
    std::vector<Ref<Popup>> m_popups;
    Listener m_listener;
};

}  // namespace engine::ui
