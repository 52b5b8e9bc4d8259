#pragma once
/// Content names of the UI component types, their enums, and the codecs for UI actions and
/// navigation nodes. docs/ui.md lists the fields.

#include <string_view>
#include <utility>

#include "engine/content/FieldCodec.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/UiAction.h"

namespace engine::content {

class TypeRegistry;

template <>
struct EnumNames<ui::RenderMode> {
    static constexpr std::string_view typeName = "RenderMode";
    static constexpr std::pair<std::string_view, ui::RenderMode> values[] = {
        {"ScreenSpace", ui::RenderMode::ScreenSpace}, {"WorldSpace", ui::RenderMode::WorldSpace}};
};

template <>
struct EnumNames<ui::TextAnchor> {
    static constexpr std::string_view typeName = "TextAnchor";
    static constexpr std::pair<std::string_view, ui::TextAnchor> values[] = {
        {"UpperLeft", ui::TextAnchor::UpperLeft},       {"UpperCenter", ui::TextAnchor::UpperCenter},
        {"UpperRight", ui::TextAnchor::UpperRight},     {"MiddleLeft", ui::TextAnchor::MiddleLeft},
        {"MiddleCenter", ui::TextAnchor::MiddleCenter}, {"MiddleRight", ui::TextAnchor::MiddleRight},
        {"LowerLeft", ui::TextAnchor::LowerLeft},       {"LowerCenter", ui::TextAnchor::LowerCenter},
        {"LowerRight", ui::TextAnchor::LowerRight}};
};

template <>
struct EnumNames<ui::FillMethod> {
    static constexpr std::string_view typeName = "FillMethod";
    static constexpr std::pair<std::string_view, ui::FillMethod> values[] = {
        {"Horizontal", ui::FillMethod::Horizontal},
        {"Vertical", ui::FillMethod::Vertical},
        {"Radial360", ui::FillMethod::Radial360}};
};

/// A UI action is written like a bound action, {"target": "path", "method": "Name"}, and becomes a
/// callback that invokes it (an action whose target is gone does nothing).
template <>
struct FieldCodec<ui::UiAction> {
    using Parsed = FieldCodec<BoundAction>::Parsed;
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out) {
        return FieldCodec<BoundAction>::Parse(json, ctx, out);
    }
    static void Build(const Parsed& parsed, BuildContext& ctx, ui::UiAction& out) {
        BoundAction action;
        FieldCodec<BoundAction>::Build(parsed, ctx, action);
        if (action.IsSet()) {
            out = [action] { action.Invoke(); };
        } else {
            out = nullptr;
        }
    }
};

/// {"name": "Shop", "screen": "UI/Shop Screen", "showActions": [{"target": ..., "method": ...}]};
/// only the name is required.
template <>
struct FieldCodec<ui::NavigationNode> {
    struct Parsed {
        std::string name;
        FieldCodec<Ref<GameObject>>::Parsed screen;
        FieldCodec<std::vector<ui::UiAction>>::Parsed showActions;
    };
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out);
    static void Build(const Parsed& parsed, BuildContext& ctx, ui::NavigationNode& out);
};

}  // namespace engine::content

namespace engine::ui {

/// Registers RectTransform, Canvas, CanvasGroup, Text, Image, ProgressBar, Button,
/// NavigationController and Popup with their fields, methods and checks.
void RegisterUiTypes(content::TypeRegistry& registry);

}  // namespace engine::ui
