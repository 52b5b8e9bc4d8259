/*
 * Connects UI components to the content format: it reads navigation nodes from JSON and ties the
 * field names used in content to C++ members. A node passes through two steps: Parse checks the
 * JSON and fills a Parsed value, and Build turns that value into a NavigationNode, leaving screen
 * and actions to their own codecs. RegisterUiTypes gives some component types a Validate callback
 * that looks at the whole component. These callbacks only report problems under a field name; they
 * never clamp or repair a value.
 */
#include "engine/ui/UiTypes.h"

#include <set>

#include "engine/content/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/RectTransform.h"

namespace engine::content {

// Goes on after a bad key, so one load reports the mistakes of the whole node and not just the
// first. On a false result, out may be partly filled.
bool FieldCodec<ui::NavigationNode>::Parse(const Json& json, ParseContext& ctx, Parsed& out) {
    if (!json.is_object())
        return WrongType(ctx, "an object with \"name\", \"screen\" and \"showActions\"", json);
    bool ok = true;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& key = it.key();
        auto scope = ctx.Enter(key);
        if (key == "name") {
            // The codec call stands left of && so that it runs even when an earlier key has
            // failed; with the operands swapped, its own errors would go unreported.
            ok = FieldCodec<std::string>::Parse(it.value(), ctx, out.name) && ok;
            // Testing ok first keeps a name that failed to parse from also drawing the empty-name
            // error.
            if (ok && out.name.empty()) {
                ctx.Error("a node name cannot be empty");
                ok = false;
            }
        } else if (key == "screen") {
            ok = FieldCodec<Ref<GameObject>>::Parse(it.value(), ctx, out.screen) && ok;
        } else if (key == "showActions") {
            ok = FieldCodec<std::vector<ui::UiAction>>::Parse(it.value(), ctx, out.showActions) && ok;
        } else {
            // An unknown key fails the node, so a misspelling such as "screens" is not silently
            // dropped. The suggestion list has to match the branches above.
            ctx.Error(fmt::format("unknown node field \"{}\"{}", key,
                                  DidYouMean(key, {"name", "screen", "showActions"})));
            ok = false;
        }
    }
    // An absent key never enters the loop, so it can only be noticed here: {} fails at this point,
    // while {"name": ""} fails above.
    if (!json.contains("name")) {
        ctx.Error("a node needs a \"name\"");
        ok = false;
    }
    return ok;
}

// Keys absent from the JSON left their Parsed members default-constructed, and these go through
// the codecs like any others.
void FieldCodec<ui::NavigationNode>::Build(const Parsed& parsed, BuildContext& ctx, ui::NavigationNode& out) {
    out.name = parsed.name;
    FieldCodec<Ref<GameObject>>::Build(parsed.screen, ctx, out.screen);
    FieldCodec<std::vector<ui::UiAction>>::Build(parsed.showActions, ctx, out.showActions);
}

}  // namespace engine::content

namespace engine::ui {

namespace {
// Both ends count as inside: (0, 1) passes and (1.01, 0.5) does not. A NaN fails too, since every
// comparison with it is false.
bool InUnitRange(Vector2 v) {
    return v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1;
}
}  // namespace

void RegisterUiTypes(content::TypeRegistry& registry) {
    registry.RegisterComponent<RectTransform>("RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("localScale", &RectTransform::localScale)
        .Validate([](const RectTransform& rt, content::ErrorSink& errors) {
            if (!InUnitRange(rt.anchorMin)) errors.Error("anchorMin", "anchors are fractions from 0 to 1");
            if (!InUnitRange(rt.anchorMax)) errors.Error("anchorMax", "anchors are fractions from 0 to 1");
            // Equal anchors pass, so a point anchor of (0.5, 0.5) for both is fine. This check
            // runs beside the range checks: a minimum x of 1.2 with a maximum of 1 is reported by
            // both.
            if (rt.anchorMin.x > rt.anchorMax.x || rt.anchorMin.y > rt.anchorMax.y) {
                errors.Error("anchorMax", "must not be below anchorMin on either axis");
            }
        });

    registry.RegisterComponent<Canvas>("Canvas")
        .Field("renderMode", &Canvas::renderMode)
        .Field("sortOrder", &Canvas::sortOrder)
        .Field("worldScale", &Canvas::worldScale)
        .Validate([](const Canvas& c, content::ErrorSink& errors) {
            // Negated instead of written as <= 0 so that NaN, for which both comparisons are
            // false, is refused along with 0.
            if (!(c.worldScale > 0)) errors.Error("worldScale", "must be above 0");
        });

    registry.RegisterComponent<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable);

    registry.RegisterComponent<Text>("Text")
        .Field("text", &Text::text)
        .Field("color", &Text::color)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Validate([](const Text& t, content::ErrorSink& errors) {
            // Negated for the same reason as worldScale.
            if (!(t.fontSize > 0)) errors.Error("fontSize", "must be above 0");
        });

    registry.RegisterComponent<Image>("Image")
        .Field("color", &Image::color)
        .Field("sprite", &Image::sprite)
        .Field("fillAmount", &Image::fillAmount)
        .Field("fillMethod", &Image::fillMethod)
        .Field("raycastTarget", &Image::raycastTarget)
        .Validate([](const Image& i, content::ErrorSink& errors) {
            if (i.fillAmount < 0 || i.fillAmount > 1) errors.Error("fillAmount", "must be from 0 to 1");
        });

    registry.RegisterComponent<ProgressBar>("ProgressBar")
        .Field("fill", &ProgressBar::fill)
        .Field("value", &ProgressBar::value)
        .Field("animationDuration", &ProgressBar::animationDuration)
        .Validate([](const ProgressBar& p, content::ErrorSink& errors) {
            if (p.value < 0 || p.value > 1) errors.Error("value", "must be from 0 to 1");
            // Zero is accepted.
            if (p.animationDuration < 0) errors.Error("animationDuration", "must not be negative");
        });

    // The strings are what content files use, so they must stay stable while members can be
    // renamed: "onClick" already maps to onClickActions.
    registry.RegisterComponent<Button>("Button")
        .Field("interactable", &Button::interactable)
        .Field("pressedScale", &Button::pressedScale)
        .Field("clickOnPress", &Button::clickOnPress)
        .Field("passPressToGame", &Button::passPressToGame)
        .Field("onClick", &Button::onClickActions);

    registry.RegisterComponent<ClickSound>("ClickSound")
        .Field("database", &ClickSound::database)
        .Field("sound", &ClickSound::sound);

    registry.RegisterComponent<NavigationController>("NavigationController")
        .Field("name", &NavigationController::controllerName)
        .Field("nodes", &NavigationController::nodes)
        .Validate([](const NavigationController& n, content::ErrorSink& errors) {
            std::set<std::string> seen;
            for (const NavigationNode& node : n.nodes) {
                // The second part of insert's result is false when the name is already in the set,
                // so three nodes with one name give two errors. Case matters: "Shop" and "shop"
                // are different names.
                if (!seen.insert(node.name).second)
                    errors.Error("nodes", "two nodes are named \"" + node.name + "\"");
            }
        });

    // Binding Show and Hide as methods lets a UI action in content name them as its "method".
    registry.RegisterComponent<Popup>("Popup")
        .Field("showDuration", &Popup::showDuration)
        .Field("hideDuration", &Popup::hideDuration)
        .Field("hiddenScale", &Popup::hiddenScale)
        .Field("blocksGameInput", &Popup::blocksGameInput)
        .Method("Show", &Popup::Show)
        .Method("Hide", &Popup::Hide)
        .Validate([](const Popup& p, content::ErrorSink& errors) {
            if (p.showDuration < 0) errors.Error("showDuration", "must not be negative");
            if (p.hideDuration < 0) errors.Error("hideDuration", "must not be negative");
        });
}

}  // namespace engine::ui
