/*
 * Keeps lists of registered canvases, progress bars and navigation controllers, turns pointer
 * input into button clicks and advances the bars. OnInput passes the pointer position to HitTest,
 * which walks the canvases from the topmost down and the objects within each from last drawn to
 * first. The hit decides whether the touch is kept from the game and which button m_pressed holds
 * until release. List entries are Refs that turn null when their target is destroyed, so loops
 * skip dead ones until Prune removes them.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "engine/audio/SoundService.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Popup.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {

/// The objects drawn by a canvas, in drawing order (pre-order), without nested canvases' subtrees.
void CollectDrawn(GameObject& object, bool isRoot, std::vector<GameObject*>& out) {
    if (!object.IsActiveInHierarchy()) return;
    // A nested canvas has its own entry in the draw order and is tested there; collecting it here
    // too would test it at the wrong depth.
    if (!isRoot && object.GetComponent<Canvas>()) return;
    out.push_back(&object);
    for (Transform* child : object.transform().Children()) CollectDrawn(child->gameObject(), false, out);
}

bool Contains(const GameObject& object, Vector2 point) {
    const auto* rt = object.GetComponent<RectTransform>();
    // Uses the drawn rectangle, scale included, so the touch area matches what the player sees.
    return rt && rt->GetDrawRect().Contains(point);
}

/// The topmost thing on one canvas that takes a touch at point (reference units); false if none.
bool HitCanvas(Canvas& canvas, Vector2 point, UiHit& hit) {
    std::vector<GameObject*> drawn;
    CollectDrawn(canvas.gameObject(), true, drawn);
    // Parents come before their children in the list, so walking backwards meets children and
    // later siblings first, as they lie on top.
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        GameObject& o = **it;
        // A button that cannot be used does not end the search: its own image may still take the
        // touch, or else something beneath it.
        if (auto* b = o.GetComponent<Button>(); b && b->IsInteractable() && Contains(o, point)) {
            hit = {b, true};
            return true;
        }
        if (auto* img = o.GetComponent<Image>();
            img && img->IsEnabled() && img->raycastTarget && Contains(o, point)) {
            hit = {nullptr, true};
            return true;
        }
        // No position test, so the popup takes presses anywhere on the canvas. Its own children
        // come earlier in this walk and still get theirs, while whatever was drawn before it is
        // out of reach.
        if (auto* popup = o.GetComponent<Popup>(); popup && popup->IsEnabled() && popup->blocksGameInput) {
            hit = {nullptr, true};
            return true;
        }
    }
    return false;
}

}  // namespace

std::string PathOf(const GameObject& object) {
    // Collected from the object up to its root, then joined in reverse, giving a path such as
    // "Popups/Settings/Close".
    std::vector<const std::string*> names;
    for (const Transform* t = &object.transform(); t; t = t->GetParent())
        names.push_back(&t->gameObject().GetName());
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += **it;
    }
    return path;
}

ScreenFit UiSystem::GetScreenFit() const {
    Input& in = m_world.GetInput();
    return ScreenFit::For(in.ScreenWidth(), in.ScreenHeight());
}

std::vector<Canvas*> UiSystem::GetCanvasesInDrawOrder() const {
    std::unordered_map<const Canvas*, uint64_t> sequence;
    std::vector<Canvas*> out;
    for (const CanvasEntry& e : m_canvases) {
        Canvas* c = e.canvas.Get();
        if (!c) continue;
        // Recorded before the active test, because the sort key of a nested canvas looks up its
        // root, which may itself be disabled and absent from out.
        sequence[c] = e.sequence;
        if (c->IsEnabled() && c->gameObject().IsActiveInHierarchy()) out.push_back(c);
    }
    // A nested canvas draws above its root canvas's own content, ordered among its siblings by its
    // own sortOrder; root canvases order by sortOrder, then creation.
    auto key = [&](const Canvas* c) {
        const Canvas& root = c->GetRootCanvas();
        bool nested = &root != c;
        // Compared left to right, so the root's order outweighs the nested one: a canvas with
        // sortOrder 5 nested in a root with 0 still draws below a root with 1. At equal root
        // order, creation order keeps each root's canvases together, and false before true puts
        // the root under its nested canvases.
        return std::make_tuple(root.sortOrder, sequence[&root], nested, nested ? c->sortOrder : 0,
                               sequence[c]);
    };
    std::stable_sort(out.begin(), out.end(),
                     [&](const Canvas* a, const Canvas* b) { return key(a) < key(b); });
    return out;
}

UiHit UiSystem::HitTest(Vector2 pixels) const {
    std::vector<Canvas*> canvases = GetCanvasesInDrawOrder();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        // No point means the pixel cannot be mapped onto this canvas, so the search goes on to the
        // next one below.
        std::optional<Vector2> point = (*it)->ScreenToCanvas(pixels);
        UiHit hit;
        if (point && HitCanvas(**it, *point, hit)) return hit;
    }
    return {};
}

Button* UiSystem::GetPressedButton() const {
    return m_pressed.Get();
}

void UiSystem::OnInput() {
    Input& in = m_world.GetInput();
    Vector2 position = in.GetPointerPosition();
    if (in.RawPointerDown()) {
        // A press may still be held if its release was not seen; its button must not stay drawn as
        // pressed.
        if (Button* previous = m_pressed.Get()) previous->m_pressed = false;
        m_pressed = nullptr;
        UiHit hit = HitTest(position);
        Button* onPress = hit.button && hit.button->clickOnPress ? hit.button : nullptr;
        // Captured before any click runs. The one exception is a button that clicks on press and
        // also lets the game have that press.
        if (hit.taken && !(onPress && onPress->passPressToGame)) in.CaptureCurrentTouch();
        if (onPress) {
            // m_pressed stays null here, so the release does not click the button a second time.
            onPress->Click();
        } else if (hit.button) {
            m_pressed = hit.button;
            hit.button->m_pressed = true;
        }
    } else if (Button* held = m_pressed.Get(); held && in.RawPointer()) {
        // Sliding off the button releases its look but keeps it in m_pressed, so sliding back
        // presses it again.
        held->m_pressed = HitTest(position).button == held;
    }
    // Not an else branch: a tap whose press and release fall in the same frame goes through both
    // parts and still clicks.
    if (in.RawPointerUp()) {
        Button* released = m_pressed.Get();
        // Cleared before Click, whose actions may run other code that asks for the pressed button.
        m_pressed = nullptr;
        if (released) {
            released->m_pressed = false;
            // Tested again at the release point, so letting go elsewhere, or under something that
            // has since covered the button, cancels the click.
            if (HitTest(position).button == released) released->Click();
        }
    }
}

void UiSystem::OnAnimate() {
    Prune();
    double now = m_world.GetTime().unscaledTime;
    // A copy, as an advancing bar may add or remove bars; kept, so a frame allocates nothing.
    m_barPass.assign(m_bars.begin(), m_bars.end());
    for (const Ref<ProgressBar>& r : m_barPass) {
        ProgressBar* bar = r.Get();
        if (bar && bar->IsEnabled() && bar->gameObject().IsActiveInHierarchy()) {
            m_world.SafeCall(bar, "progress bar", [&] { bar->Advance(now); });
        }
    }
}

// Clicks without a pointer or hit test, so a covered or off-screen button works too. The
// conditions are checked one by one so that the caller learns which failed.
bool UiSystem::ClickByPath(std::string_view path, std::string* reason) {
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    GameObject* object = m_world.Find(path);
    if (!object) return fail("no object at that path");
    auto* button = object->GetComponent<Button>();
    if (!button) return fail("the object has no Button");
    if (!object->IsActiveInHierarchy()) return fail("the object is inactive");
    if (!button->IsEnabled()) return fail("its Button is disabled");
    if (!button->interactable) return fail("its Button is not interactable");
    if (!GroupsAllowInteraction(*object)) return fail("a CanvasGroup above it is not interactable");
    // If Click itself returns false, reason is left as the caller passed it.
    return button->Click();
}

std::vector<NavigationController*> UiSystem::GetNavigationControllers() const {
    std::vector<NavigationController*> out;
    for (const auto& r : m_controllers) {
        if (NavigationController* c = r.Get()) out.push_back(c);
    }
    return out;
}

void UiSystem::Register(Canvas& canvas) {
    // Sequence numbers keep growing and are not reused, so a canvas registered again goes above
    // others of equal sortOrder.
    m_canvases.push_back({Ref<Canvas>(&canvas), m_nextSequence++});
}

void UiSystem::Unregister(Canvas& canvas) {
    // Matched by id, which needs no live lookup through the Ref.
    std::erase_if(m_canvases, [&](const CanvasEntry& e) { return e.canvas.GetId() == canvas.GetId(); });
}

void UiSystem::Register(ProgressBar& bar) {
    m_bars.emplace_back(&bar);
}
void UiSystem::Unregister(ProgressBar& bar) {
    std::erase_if(m_bars, [&](const Ref<ProgressBar>& r) { return r.GetId() == bar.GetId(); });
}
void UiSystem::Register(NavigationController& controller) {
    m_controllers.emplace_back(&controller);
}
void UiSystem::Unregister(NavigationController& controller) {
    std::erase_if(m_controllers,
                  [&](const Ref<NavigationController>& r) { return r.GetId() == controller.GetId(); });
}

void UiSystem::NotifyClick(const Button& button) {
    // The path is built only when someone listens, since it walks the whole ancestor chain.
    if (m_clickListener) m_clickListener(PathOf(button.gameObject()));
    // Both the database and the sound must be named; with either empty, clicks are silent.
    if (!m_clickSoundDatabase.empty() && !m_clickSound.empty()) {
        m_world.GetSubsystem<SoundService>().Play(m_clickSoundDatabase, m_clickSound);
    }
}

void UiSystem::NotifyNavigation(const NavigationController& controller, const std::string& node) {
    if (m_navigationListener) m_navigationListener(controller.GetControllerName(), node);
}

void UiSystem::Prune() {
    // Destroying a component (or an object with its components) moves the version.
    if (m_world.ComponentsVersion() == m_prunedVersion) return;
    // Remembering the version lets frames in which no component changed skip all three scans.
    m_prunedVersion = m_world.ComponentsVersion();
    std::erase_if(m_canvases, [](const CanvasEntry& e) { return !e.canvas; });
    std::erase_if(m_bars, [](const Ref<ProgressBar>& r) { return !r; });
    std::erase_if(m_controllers, [](const Ref<NavigationController>& r) { return !r; });
}

}  // namespace engine::ui
