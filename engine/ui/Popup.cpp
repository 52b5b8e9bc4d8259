/*
 * Runs each popup through Hidden, Opening, Open and Closing, and creates popups from named
 * templates under one shared canvas. Show hands the popup to the service's tracking list;
 * OnAnimate then calls Advance on the tracked popups with work pending, and Advance writes scale
 * and alpha through Apply until the state changes. Hiding ends in FinishHide, which deactivates
 * the object, runs the hide callbacks and requests destruction, so an instance serves until it is
 * hidden and a new one comes from GetPopup. Callbacks may show, hide or create popups, so lists
 * are copied or swapped out before they are walked.
 */
#include "engine/ui/Popup.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {
// Fast at first, then settling: t = 0.5 gives u = 0.5 and a result of 1 - 0.125 = 0.875.
float EaseOutCubic(float t) {
    float u = 1.0f - math::Clamp01(t);
    return 1.0f - u * u * u;
}
float EaseInQuad(float t) {
    t = math::Clamp01(t);
    return t * t;
}
}  // namespace

// ---------------------------------------------------------------- Popup

const std::string& Popup::GetPopupName() const {
    return m_popupName.empty() ? gameObject().GetName() : m_popupName;
}

Popup* Popup::FindOwner(const GameObject& object) {
    return object.GetComponentInParent<Popup>();
}
Popup* Popup::FindOwner(const Component& component) {
    return FindOwner(component.gameObject());
}

void Popup::Show(bool animated) {
    // A popup in Closing passes this test, so it can be shown again while it is animating out.
    if (IsShowing() || gameObject().IsDestroyRequested()) return;
    World& world = GetWorld();
    PopupService& service = world.GetSubsystem<PopupService>();
    // OnAnimate advances tracked popups alone; without this the animation would not move and show
    // callbacks would not run.
    service.Track(*this);
    service.Notify(*this, "show");
    m_wasShown = true;
    m_startTime = world.GetTime().unscaledTime;
    if (animated && showDuration > 0.0f) {
        m_state = PopupState::Opening;
        // Applied before the object is activated, so it does not appear at full size for a moment
        // before the animation starts.
        Apply(hiddenScale, 0.0f, true);
    } else {
        m_state = PopupState::Open;
        Apply(1.0f, 1.0f, true);
    }
    transform().SetAsLastSibling();
    gameObject().SetActive(true);  // OnEnable of its behaviours may already hide it again
}

void Popup::Hide(bool animated) {
    if (gameObject().IsDestroyRequested()) return;
    // A repeated animated hide leaves the running animation alone, while an instant one goes on
    // and cuts it short.
    if (m_state == PopupState::Closing && animated) return;
    bool wasVisible = m_state != PopupState::Hidden;
    m_onShown.clear();
    // Closing and Hidden are left out, so the listener hears one "hide" for each "show", and none
    // for a popup that was not shown.
    if (m_state == PopupState::Opening || m_state == PopupState::Open) {
        GetWorld().GetSubsystem<PopupService>().Notify(*this, "hide");
    }
    if (!animated || hideDuration <= 0.0f || !wasVisible) {
        FinishHide();
        return;
    }
    m_state = PopupState::Closing;
    m_startTime = GetWorld().GetTime().unscaledTime;
    // Interaction goes off as soon as hiding starts, so the buttons inside do not react during the
    // fade.
    Apply(1.0f, 1.0f, false);
}

void Popup::AddShowCompletedCallback(std::function<void()> callback) {
    if (!callback) return;
    m_onShown.push_back(std::move(callback));
}

void Popup::AddHideCompletedCallback(std::function<void()> callback) {
    if (callback) m_onHidden.push_back(std::move(callback));
}

void Popup::Advance(double now) {
    World& world = GetWorld();
    // Subtracted as doubles and narrowed afterwards, which keeps short intervals exact even when
    // the clock value is large.
    float elapsed = static_cast<float>(now - m_startTime);
    if (m_state == PopupState::Opening) {
        float t = elapsed / showDuration;
        if (t >= 1.0f) {
            m_state = PopupState::Open;
            Apply(1.0f, 1.0f, true);
        } else {
            // Halfway with hiddenScale 0.8 the scale is 0.8 + 0.2 * 0.875 = 0.975, while alpha
            // rises linearly to 0.5.
            Apply(hiddenScale + (1.0f - hiddenScale) * EaseOutCubic(t), math::Clamp01(t), true);
        }
    }
    // Tests the state afresh, so the step that ends the animation also runs the callbacks, as does
    // the first step after an instant show.
    if (m_state == PopupState::Open && !m_onShown.empty()) {
        std::vector<std::function<void()>> callbacks;
        // Swapped out first because a callback may call Hide, which clears m_onShown, or add
        // another callback, which then waits for the next step.
        callbacks.swap(m_onShown);
        for (auto& cb : callbacks) world.SafeCall(this, "popup show completed", cb);
    } else if (m_state == PopupState::Closing) {
        float t = elapsed / hideDuration;
        if (t >= 1.0f) {
            FinishHide();
        } else {
            // The mirror of opening, but slow at first: halfway with hiddenScale 0.8 the scale is
            // 1 - 0.2 * 0.25 = 0.95 and alpha is 0.5.
            Apply(1.0f + (hiddenScale - 1.0f) * EaseInQuad(t), 1.0f - math::Clamp01(t), false);
        }
    }
}

void Popup::Apply(float scale, float alpha, bool interactable) {
    if (auto* rt = GetComponent<RectTransform>()) rt->SetScale(scale);
    if (auto* group = GetComponent<CanvasGroup>()) {
        group->alpha = alpha;
        group->interactable = interactable;
    }
}

void Popup::FinishHide() {
    // Set before deactivation, so code that runs because of it already sees the popup as hidden.
    m_state = PopupState::Hidden;
    m_wasShown = true;
    World& world = GetWorld();
    Ref<Popup> self(this);
    gameObject().SetActive(false);
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(m_onHidden);
    for (auto& cb : callbacks) world.SafeCall(this, "popup hide completed", cb);
    // A callback may already have destroyed the popup, in which case there is no object left to
    // ask for.
    if (self) world.Destroy(&gameObject());
}

// ---------------------------------------------------------------- PopupService

void PopupService::Register(std::string name, Prefab prefab) {
    m_templates[std::move(name)] = std::move(prefab);
}

bool PopupService::IsRegistered(std::string_view name) const {
    return m_templates.contains(std::string(name));
}

std::vector<std::string> PopupService::GetRegisteredNames() const {
    std::vector<std::string> names;
    for (const auto& [name, prefab] : m_templates) names.push_back(name);
    // The hash map has no useful order; sorting makes the result the same from call to call.
    std::sort(names.begin(), names.end());
    return names;
}

Canvas& PopupService::GetRootCanvas() {
    // A canvas already marked for destruction counts as gone, since popups placed under it would
    // go with it.
    if (Canvas* c = m_root.Get(); c && !c->gameObject().IsDestroyRequested()) return *c;
    GameObject* o = m_world.CreateGameObject("Popups");
    m_world.DontDestroyOnLoad(o);
    o->AddComponent<RectTransform>()->Stretch();
    auto* canvas = o->AddComponent<Canvas>();
    canvas->sortOrder = m_rootSortOrder;
    m_root = canvas;
    return *canvas;
}

void PopupService::SetRootSortOrder(int order) {
    // Remembered as well as applied, so a canvas created later gets the same order.
    m_rootSortOrder = order;
    if (Canvas* c = m_root.Get()) c->sortOrder = order;
}

Popup* PopupService::GetPopup(const std::string& name) {
    auto it = m_templates.find(name);
    // A name registered with an empty prefab is treated like an unknown name.
    if (it == m_templates.end() || !it->second) {
        Log::Error("GetPopup: no popup is registered as '{}'", name);
        return nullptr;
    }
    Canvas& root = GetRootCanvas();
    GameObject* o = nullptr;
    {
        // Deactivated before the copy wakes: its behaviours get Awake and OnEnable when it is shown.
        World::ActivationBatch batch(m_world);
        o = m_world.Instantiate(it->second, &root.transform());
        if (o) o->SetActive(false);
    }
    if (!o) return nullptr;
    auto* popup = o->GetComponent<Popup>();
    if (!popup) popup = o->AddComponent<Popup>();
    if (!o->GetComponent<RectTransform>()) o->AddComponent<RectTransform>()->Stretch();
    // Apply skips a missing CanvasGroup, so without one the popup would neither fade nor block
    // interaction while closing.
    if (!o->GetComponent<CanvasGroup>()) o->AddComponent<CanvasGroup>();
    popup->m_popupName = name;
    return popup;
}

std::vector<Popup*> PopupService::GetShowingPopups() const {
    std::vector<Popup*> out;
    if (const Canvas* root = m_root.Get()) {
        // Show makes a popup the last sibling, so child order is also the order from bottom to
        // top.
        for (Transform* child : root->transform().Children()) {
            auto* p = child->gameObject().GetComponent<Popup>();
            if (p && p->IsShowing() && !child->gameObject().IsDestroyRequested()) out.push_back(p);
        }
    }
    // Popups placed elsewhere (directly in a scene) follow in the order they were shown.
    for (const Ref<Popup>& r : m_popups) {
        Popup* p = r.Get();
        if (p && p->IsShowing() && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    return out;
}

void PopupService::Track(Popup& popup) {
    // A popup shown again keeps its first place and is not listed twice, which would advance it
    // twice a frame.
    for (const Ref<Popup>& r : m_popups) {
        if (r.GetId() == popup.GetId()) return;
    }
    m_popups.emplace_back(&popup);
}

void PopupService::Notify(const Popup& popup, const std::string& action) {
    if (m_listener) m_listener(popup.GetPopupName(), action);
}

void PopupService::OnAnimate() {
    double now = m_world.GetTime().unscaledTime;
    // Advancing may show another popup and so grow m_popups, which would invalidate iterators into
    // it.
    std::vector<Ref<Popup>> popups = m_popups;
    for (const Ref<Popup>& r : popups) {
        Popup* p = r.Get();
        // An open popup is at rest, so it is advanced just when show callbacks are waiting.
        if (p && p->GetState() != PopupState::Hidden && !p->gameObject().IsDestroyRequested() &&
            (p->GetState() != PopupState::Open || !p->m_onShown.empty())) {
            m_world.SafeCall(p, "popup animation", [&] { p->Advance(now); });
        }
    }
    std::erase_if(m_popups, [](const Ref<Popup>& r) { return !r || r->gameObject().IsDestroyRequested(); });
}

}  // namespace engine::ui
