#pragma once
/// Draws the UI model with Dear ImGui draw lists.
///
/// Canvases draw bottom to top in the UI system's order, each one's objects in hierarchy order
/// (a nested canvas draws in its own turn), exactly the order the UI system hit-tests in reverse.
/// Every element is laid out in the canvas's 1080 × 1920 reference units and reaches the window
/// through its canvas: a screen-space canvas scales onto the view, a world-space canvas (a count
/// above a crowd, a boss's life bar) projects through its camera. Element scales (a popup growing
/// in, a held button shrinking) apply about each element's pivot to it and its children; alphas of
/// canvas groups multiply down the tree.
///
/// World-space labels fade out beyond the readable distance, with the fog (FarLabelFade).
///
/// Every label gets an outline of the opposite lightness (dark around light text, light around dark
/// text), so it reads on whatever the 3D scene or a panel puts behind it.

#include <string_view>
#include <vector>

#include "app/desktop/FontSet.h"
#include "app/desktop/ViewFit.h"
#include "engine/core/Math.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ReferenceSpace.h"

struct ImDrawList;

namespace engine {
class World;
class GameObject;
class RenderSettings;
namespace ui {
class Canvas;
}
}  // namespace engine

namespace cellstorm::app::desktop {

/// A per-axis scale about a point, composed down the tree: p -> offset + scale * p.
struct UiAffine {
    engine::Vector2 scale{1.0f};
    engine::Vector2 offset{0.0f};

    engine::Vector2 Apply(engine::Vector2 p) const { return offset + scale * p; }
    /// This transform after `inner` (inner applies first).
    UiAffine Then(const UiAffine& inner) const { return {scale * inner.scale, offset + scale * inner.offset}; }
    /// Scaling by s about pivot.
    static UiAffine About(engine::Vector2 pivot, engine::Vector2 s) { return {s, pivot - s * pivot}; }
};

/// A colour as ImGui packs it, after multiplying alpha.
uint32_t PackColor(const engine::Color& color, float alphaScale = 1.0f);

/// Where a block of text of the given size sits in a box for an anchor (top-left corner, y down).
engine::Vector2 AlignText(engine::Vector2 boxMin, engine::Vector2 boxMax, engine::Vector2 textSize,
                          engine::ui::TextAnchor anchor);

/// How a label is outlined: a colour (alpha 0: none) and a width in pixels.
struct TextOutline {
    uint32_t color = 0;
    float width = 0;
};

/// The outline for text of this colour at this pixel size: near-black around light text, white
/// around dark text, about a fifteenth of the size wide (at least 1.5 px), as opaque as the text.
TextOutline OutlineFor(const engine::Color& textColor, float pixelSize, float alphaScale = 1.0f);

/// Draws text wrapped to the box width, each line aligned by anchor, with an optional outline.
/// Coordinates are ImGui's (y down). Returns the drawn block's bounds (empty when nothing drew).
engine::ui::Rect DrawTextInBox(ImDrawList& list, const FontSet& fonts, float pixelSize, engine::Vector2 boxMin,
                               engine::Vector2 boxMax, std::string_view text, uint32_t color,
                               engine::ui::TextAnchor anchor, TextOutline outline = {});

/// Labels a player reads (the crowd's counter, the doors being chosen between) stand nearer the
/// camera than this, in world units; nothing nearer fades with distance.
inline constexpr float kReadableLabelDistance = 45.0f;
/// No world-space label shows beyond this distance, fog or not: far labels would pile up over the
/// horizon.
inline constexpr float kFarthestLabelDistance = 100.0f;

/// How much of a world-space label shows at a distance from the camera: all of it within the
/// readable distance; beyond it the label fades out with the fog (from the fog's start, or the
/// readable distance if that is farther, to the fog's end) and in any case by the farthest label
/// distance.
float FarLabelFade(float distance, const engine::RenderSettings& settings);

/// A label as the last Paint drew it, in drawable pixels with y down.
struct PaintedText {
    const engine::GameObject* object = nullptr;
    engine::Vector2 min{0.0f}, max{0.0f};  ///< the drawn block of lines, outline excluded
    float pixelSize = 0;                   ///< line height in drawable pixels
    engine::Color color;                   ///< the fill, alpha included
    TextOutline outline;
    /// The share of the label its distance lets show (FarLabelFade); 1 within the readable distance
    /// and on screen-space canvases.
    float farFade = 1;
};

class UiPainter {
public:
    explicit UiPainter(const FontSet& fonts) : m_fonts(fonts) {}

    /// Draws every active canvas of the world's UI.
    void Paint(engine::World& world, ImDrawList& list, const ViewFit& fit);

    /// Elements drawn in the last Paint (images and texts).
    size_t LastElementCount() const { return m_elements; }
    /// Labels drawn in the last Paint, in drawing order.
    const std::vector<PaintedText>& LastTexts() const { return m_texts; }

private:
    struct Context {
        engine::ui::Canvas* canvas;
        ImDrawList* list;
        const ViewFit* fit;
        float farFade;
    };
    void PaintObject(const Context& ctx, engine::GameObject& object, bool isRoot, UiAffine parent, float alpha);
    bool Project(const Context& ctx, engine::Vector2 canvasPoint, engine::Vector2& out) const;
    void PaintImage(const Context& ctx, const engine::GameObject& object, const engine::ui::Rect& rect,
                    const UiAffine& affine, float alpha);
    void PaintText(const Context& ctx, const engine::GameObject& object, const engine::ui::Rect& rect,
                   const UiAffine& affine, float alpha);

    const FontSet& m_fonts;
    size_t m_elements = 0;
    std::vector<PaintedText> m_texts;
    std::vector<engine::Vector2> m_points;  // reused for polygons
};

}  // namespace cellstorm::app::desktop
