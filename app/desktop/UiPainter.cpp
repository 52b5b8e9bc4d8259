/*
 * Walks the object tree of each UI canvas and turns images and texts into ImGui draw commands.
 * Paint starts one walk per canvas; PaintObject carries a scale and an alpha down by value, so a
 * change reaches an object's children but not its siblings. PaintImage and PaintText work in
 * canvas units, apply the scale, and send points through Project to reach y-down drawable pixels.
 * The element count, the text records and the polygon buffer are members that the walk overwrites,
 * so results from LastTexts last until the next Paint.
 */
#include "app/desktop/UiPainter.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "engine/camera/Camera.h"
#include "engine/core/World.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace cellstorm::app::desktop {

using engine::Vector2;
using engine::ui::Rect;
using engine::ui::TextAnchor;

namespace {

constexpr float kPainterPi = 3.14159265f;

ImVec2 Im(Vector2 v) { return {v.x, v.y}; }

// How a sprite name is drawn, since there are no sprite images: a coin is a disc with a rim, round
// names are ellipses, other named sprites are rounded panels, no sprite is a plain rectangle.
enum class SpriteShape { Plain, Rounded, Round, Coin };

SpriteShape ShapeOf(const std::string& sprite) {
    if (sprite.empty()) return SpriteShape::Plain;
    std::string lower(sprite);
    // The unsigned char parameter matters: passing a negative char to tolower is undefined
    // behaviour.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The first match wins, so a name holding both "coin" and "circle" is a Coin. "RedDot" gives
    // Round, and a name with none of these words falls through to Rounded.
    if (lower.find("coin") != std::string::npos) return SpriteShape::Coin;
    if (lower.find("circle") != std::string::npos || lower.find("knob") != std::string::npos ||
        lower.find("dot") != std::string::npos) {
        return SpriteShape::Round;
    }
    return SpriteShape::Rounded;
}

// The alpha of canvas groups above object (excluding its own).
float AncestorGroupAlpha(const engine::GameObject& object) {
    const engine::Transform* parent = object.transform().GetParent();
    return parent ? engine::ui::GroupAlpha(parent->gameObject()) : 1.0f;
}

// Where a ray from the centre of a half-size box at angle a (clockwise from straight up, y up)
// leaves the box.
Vector2 BoxEdgeAt(Vector2 centre, Vector2 half, float angle) {
    Vector2 d{std::sin(angle), std::cos(angle)};
    // Distance along the ray to the vertical sides, then to the horizontal ones; a ray parallel to
    // a pair of sides gets FLT_MAX instead of a division by zero. The nearer hit is the exit: with
    // half (50, 20) at 45 degrees the distances are about 70.7 and 28.3, so the point is centre +
    // (20, 20).
    float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : FLT_MAX;
    float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : FLT_MAX;
    return centre + d * std::min(tx, ty);
}

}  // namespace

uint32_t PackColor(const engine::Color& color, float alphaScale) {
    // Clamping keeps a channel within its eight bits, so a value above 1 cannot spill into the
    // neighbouring channel. 0.5 becomes 127.5 and rounds to 128.
    auto channel = [](float v) { return static_cast<uint32_t>(std::lround(engine::math::Clamp01(v) * 255.0f)); };
    return IM_COL32(channel(color.r), channel(color.g), channel(color.b), channel(color.a * alphaScale));
}

Vector2 AlignText(Vector2 boxMin, Vector2 boxMax, Vector2 textSize, TextAnchor anchor) {
    int column = static_cast<int>(anchor) % 3;  // left, centre, right
    int row = static_cast<int>(anchor) / 3;     // upper, middle, lower
    // Column and row take zero, half or all of the spare room. A 40-wide text in a 100-wide box
    // has 60 to spare and starts at 0, 30 or 60. Text larger than the box gives negative slack, so
    // centred text overhangs both sides equally.
    Vector2 slack = boxMax - boxMin - textSize;
    return {boxMin.x + slack.x * 0.5f * static_cast<float>(column), boxMin.y + slack.y * 0.5f * static_cast<float>(row)};
}

TextOutline OutlineFor(const engine::Color& textColor, float pixelSize, float alphaScale) {
    // Relative luminance of the fill decides the side: light text gets a dark edge and vice versa.
    auto linear = [](float c) {
        c = engine::math::Clamp01(c);
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    // The channels are converted from sRGB to linear light before weighting. Pure red scores
    // 0.2126 and gets the dark edge; pure blue scores 0.0722 and gets the white one.
    const float luminance = 0.2126f * linear(textColor.r) + 0.7152f * linear(textColor.g) + 0.0722f * linear(textColor.b);
    const engine::Color edge = luminance >= 0.18f ? engine::Color{0.05f, 0.03f, 0.08f, textColor.a}
                                                  : engine::Color{1.0f, 1.0f, 1.0f, textColor.a};
    // The minimum holds up to 22.5 px text; at 60 px the edge is 4 px wide.
    return {PackColor(edge, alphaScale), std::max(1.5f, pixelSize / 15.0f)};
}

Rect DrawTextInBox(ImDrawList& list, const FontSet& fonts, float pixelSize, Vector2 boxMin, Vector2 boxMax,
                   std::string_view text, uint32_t color, TextAnchor anchor, TextOutline outline) {
    // The test is on the fill's alpha, so a transparent fill suppresses the outline as well.
    if (text.empty() || pixelSize < 1.0f || (color >> IM_COL32_A_SHIFT) == 0) return {};
    ImFont* font = fonts.Pick(pixelSize);
    if (!font) return {};
    struct Line {
        const char* begin;
        const char* end;
        float width;
    };
    // Left uninitialised: entries below count are the valid ones. Text beyond 32 lines is not
    // drawn.
    std::array<Line, 32> lines;
    size_t count = 0;
    const float scale = pixelSize / font->FontSize;
    // A little slack so text measured to exactly the box width is not wrapped by rounding.
    const float wrapWidth = std::max(boxMax.x - boxMin.x, pixelSize) + 0.5f;
    const char* s = text.data();
    const char* end = text.data() + text.size();
    while (s < end && count < lines.size()) {
        // A line break ends the line here; ImGui would otherwise draw it inside one left-aligned run.
        const char* paragraphEnd = std::find(s, end, '\n');
        const char* lineEnd = font->CalcWordWrapPositionA(scale, s, paragraphEnd, wrapWidth);
        if (lineEnd == s && s < paragraphEnd) {
            // Not even one character fits: take one UTF-8 character anyway.
            ++lineEnd;
            while (lineEnd < end && (static_cast<unsigned char>(*lineEnd) & 0xC0) == 0x80) ++lineEnd;
        }
        // Trailing spaces are cut before measuring; otherwise they would widen the line and push
        // centred or right-aligned text to the left.
        const char* trimmed = lineEnd;
        while (trimmed > s && (trimmed[-1] == ' ' || trimmed[-1] == '\n')) --trimmed;
        float width = font->CalcTextSizeA(pixelSize, FLT_MAX, 0.0f, s, trimmed).x;
        lines[count++] = {s, trimmed, width};
        s = lineEnd;
        // Exactly one line break is consumed, so "A\n\nB" yields three lines with an empty middle
        // one, while a single break at the very end adds no line. Leading spaces of the next line
        // are dropped.
        if (s < end && *s == '\n') ++s;
        while (s < end && *s == ' ') ++s;
    }
    const float lineHeight = pixelSize;
    float blockWidth = 0;
    for (size_t i = 0; i < count; ++i) blockWidth = std::max(blockWidth, lines[i].width);
    Vector2 block = AlignText(boxMin, boxMax, {blockWidth, lineHeight * static_cast<float>(count)}, anchor);
    // The outline is the text stamped in the edge colour around a circle (and half-way in for wide
    // ones, so no gap opens between the rings), under the fill.
    const bool outlined = outline.width > 0 && (outline.color >> IM_COL32_A_SHIFT) != 0;
    // A 60 px label with a 4 px outline gets rings at radius 2 and 4; at 3 px or less one ring is
    // enough.
    const int rings = outlined ? (outline.width > 3.0f ? 2 : 1) : 0;
    // Pass 0 stamps the outlines of all lines and pass 1 the fills, so the outline of one line
    // cannot cover the fill of the line above it. Without an outline the loop starts at pass 1.
    for (int pass = outlined ? 0 : 1; pass < 2; ++pass) {
        for (size_t i = 0; i < count; ++i) {
            // The box here has no height and the line's height is given as 0, so the anchor's row
            // has no effect and just x is aligned. The next line sets y.
            Vector2 at = AlignText({boxMin.x, block.y}, {boxMax.x, block.y}, {lines[i].width, 0}, anchor);
            at.y = block.y + lineHeight * static_cast<float>(i);
            // Whole pixels keep glyphs crisp and pictures identical from run to run.
            const ImVec2 origin(std::round(at.x), std::round(at.y));
            if (pass == 1) {
                list.AddText(font, pixelSize, origin, color, lines[i].begin, lines[i].end);
                continue;
            }
            for (int ring = 1; ring <= rings; ++ring) {
                const float radius = outline.width * static_cast<float>(ring) / static_cast<float>(rings);
                const int steps = ring == rings ? 12 : 8;
                for (int k = 0; k < steps; ++k) {
                    const float a = 2.0f * kPainterPi * static_cast<float>(k) / static_cast<float>(steps);
                    list.AddText(font, pixelSize, ImVec2(origin.x + radius * std::cos(a), origin.y + radius * std::sin(a)),
                                 outline.color, lines[i].begin, lines[i].end);
                }
            }
        }
    }
    return {block.x, block.y, blockWidth, lineHeight * static_cast<float>(count)};
}

float FarLabelFade(float distance, const engine::RenderSettings& settings) {
    auto ramp = [distance](float from, float to) {
        // An empty or reversed range becomes a hard step, which avoids dividing by zero. This
        // happens when the fog ends within the readable distance: both ends are raised to 45.
        if (to <= from) return distance >= to ? 1.0f : 0.0f;
        return std::clamp((distance - from) / (to - from), 0.0f, 1.0f);
    };
    if (distance <= kReadableLabelDistance) return 1.0f;
    // At distance 72.5 this gives 27.5 / 55 = 0.5, so half the label shows without fog.
    float gone = ramp(kReadableLabelDistance, kFarthestLabelDistance);
    if (settings.fog) {
        // The stronger of the two fades wins; they are not multiplied. With fog from 20 to 60 the
        // ramp runs from 45 to 60, so at 52.5 the fog gives 0.5 against about 0.14 from distance
        // alone, and half the label shows.
        gone = std::max(gone, ramp(std::max(settings.fogStartDistance, kReadableLabelDistance),
                                   std::max(settings.fogEndDistance, kReadableLabelDistance)));
    }
    return 1.0f - gone;
}

void UiPainter::Paint(engine::World& world, ImDrawList& list, const ViewFit& fit) {
    // Cleared before the early return, so a world without a UI system reports no elements instead
    // of those of the previous Paint.
    m_elements = 0;
    m_texts.clear();
    auto* ui = world.FindSubsystem<engine::ui::UiSystem>();
    if (!ui) return;
    const engine::Camera* camera = engine::Camera::Main(world);
    const auto& settings = world.GetSubsystem<engine::RenderSettings>();
    for (engine::ui::Canvas* canvas : ui->GetCanvasesInDrawOrder()) {
        float fade = 1.0f;
        if (canvas->renderMode == engine::ui::RenderMode::WorldSpace && camera) {
            fade = FarLabelFade(
                glm::length(canvas->transform().GetPosition() - camera->transform().GetPosition()), settings);
            if (fade <= 0.0f) continue;
        }
        Context ctx{canvas, &list, &fit, fade};
        engine::GameObject& root = canvas->gameObject();
        // The root's own group is left out of the starting alpha because PaintObject multiplies it
        // in. Counting it in both places would turn a group alpha of 0.5 into 0.25.
        PaintObject(ctx, root, true, UiAffine{}, AncestorGroupAlpha(root) * fade);
    }
}

bool UiPainter::Project(const Context& ctx, Vector2 canvasPoint, Vector2& out) const {
    // Two steps: canvas units to view pixels with y up, then to drawable pixels with y down. When
    // the canvas gives no position, out is left untouched and callers must not use it.
    std::optional<Vector2> view = ctx.canvas->CanvasToScreen(canvasPoint);
    if (!view) return false;
    out = ctx.fit->ViewToDrawTopDown(*view);
    return true;
}

void UiPainter::PaintObject(const Context& ctx, engine::GameObject& object, bool isRoot, UiAffine parent, float alpha) {
    if (!object.IsActiveInHierarchy()) return;
    if (!isRoot && object.GetComponent<engine::ui::Canvas>()) return;
    if (auto* group = object.GetComponent<engine::ui::CanvasGroup>(); group && group->IsEnabled()) {
        alpha *= group->alpha;
    }
    if (alpha <= 0.0f) return;  // a faded-out subtree draws nothing
    auto* rt = object.GetComponent<engine::ui::RectTransform>();
    UiAffine affine = parent;
    if (rt) {
        Vector2 s = rt->localScale;
        // An animation clip scales an element through its transform (a label pulsing as it rises).
        if (!isRoot) {
            const engine::Vector3 clip = object.transform().GetLocalScale();
            s *= Vector2(clip.x, clip.y);
        }
        if (auto* button = object.GetComponent<engine::ui::Button>(); button && button->IsEnabled()) {
            s *= button->GetVisualScale();
        }
        // The element's own scale goes innermost, about its pivot in unscaled layout units, and
        // the parent's scale follows. With pivot 100 and s 0.5 a point at 120 moves to 110 before
        // the parent applies.
        if (s != Vector2(1.0f)) affine = parent.Then(UiAffine::About(rt->GetPivotPoint(), s));
    }
    // The rectangle stays unscaled; the scale travels separately in affine. Scaling it here as
    // well would apply it twice.
    Rect rect = rt ? rt->GetRect() : engine::ui::LayoutRectOf(object);
    if (auto* image = object.GetComponent<engine::ui::Image>(); image && image->IsEnabled()) {
        PaintImage(ctx, object, rect, affine, alpha);
    }
    if (auto* text = object.GetComponent<engine::ui::Text>(); text && text->IsEnabled()) {
        PaintText(ctx, object, rect, affine, alpha);
    }
    // Children come after the object's own image and text, so they draw on top of them.
    for (engine::Transform* child : object.transform().Children()) {
        PaintObject(ctx, child->gameObject(), false, affine, alpha);
    }
}

void UiPainter::PaintImage(const Context& ctx, const engine::GameObject& object, const Rect& layout,
                           const UiAffine& affine, float alpha) {
    const auto& image = *object.GetComponent<engine::ui::Image>();
    engine::Color color = image.color;
    if (auto* button = object.GetComponent<engine::ui::Button>(); button && button->IsEnabled()) {
        if (!button->IsInteractable()) {
            color = {color.r * 0.78f, color.g * 0.78f, color.b * 0.78f, color.a * 0.5f};
        } else if (button->IsPressed()) {
            color = {color.r * 0.85f, color.g * 0.85f, color.b * 0.85f, color.a};
        }
    }
    uint32_t packed = PackColor(color, alpha);
    float fill = engine::math::Clamp01(image.fillAmount);
    if ((packed >> IM_COL32_A_SHIFT) == 0 || fill <= 0.0f || layout.width <= 0 || layout.height <= 0) return;
    ++m_elements;

    Rect r = layout;
    // The rectangle keeps its lower-left corner and shrinks, so a bar fills from the left or, with
    // y up, from the bottom. A 200-wide bar at 0.25 is 50 wide.
    if (fill < 1.0f && image.fillMethod == engine::ui::FillMethod::Horizontal) r.width *= fill;
    if (fill < 1.0f && image.fillMethod == engine::ui::FillMethod::Vertical) r.height *= fill;
    const bool flat = ctx.canvas->GetRootCanvas().renderMode == engine::ui::RenderMode::ScreenSpace;
    const SpriteShape shape = ShapeOf(image.sprite);

    if (fill < 1.0f && image.fillMethod == engine::ui::FillMethod::Radial360) {
        // A pie from twelve o'clock clockwise, clipped to the rectangle.
        Vector2 centre = layout.Center(), half = layout.Size() * 0.5f, c;
        if (!Project(ctx, affine.Apply(centre), c)) return;
        constexpr int kSteps = 48;
        // The step count follows the fill, so a slice spans at most 7.5 degrees: a fill of 0.5
        // takes 24 steps, and a tiny one still gets one.
        int steps = std::max(1, static_cast<int>(std::ceil(kSteps * fill)));
        Vector2 prev;
        if (!Project(ctx, affine.Apply(BoxEdgeAt(centre, half, 0)), prev)) return;
        for (int i = 1; i <= steps; ++i) {
            float a = 2.0f * kPainterPi * fill * static_cast<float>(i) / static_cast<float>(steps);
            Vector2 next;
            if (!Project(ctx, affine.Apply(BoxEdgeAt(centre, half, a)), next)) return;
            // Drawn as separate triangles around the centre because a pie beyond half a turn is
            // not convex, which AddConvexPolyFilled requires.
            ctx.list->AddTriangleFilled(Im(c), Im(prev), Im(next), packed);
            prev = next;
        }
        return;
    }

    m_points.clear();
    if (shape == SpriteShape::Coin) {
        // A darker rim, the face, and a lighter stamp in the middle.
        const Vector2 centre = r.Center(), half = r.Size() * 0.5f;
        const engine::Color rim{color.r * 0.72f, color.g * 0.62f, color.b * 0.5f, color.a};
        const engine::Color stamp{std::min(1.0f, color.r + 0.1f), std::min(1.0f, color.g + 0.1f), std::min(1.0f, color.b + 0.25f), color.a};
        const std::pair<float, engine::Color> discs[3] = {{1.0f, rim}, {0.78f, color}, {0.34f, stamp}};
        for (const auto& [fraction, tint] : discs) {
            constexpr int kSegments = 32;
            // The buffer is shared by the three discs, so it must be emptied for each one or the
            // points of the previous disc would join the polygon.
            m_points.clear();
            for (int i = 0; i < kSegments; ++i) {
                float a = -2.0f * kPainterPi * static_cast<float>(i) / kSegments;
                Vector2 p;
                if (!Project(ctx, affine.Apply(centre + half * fraction * Vector2(std::cos(a), std::sin(a))), p)) return;
                m_points.push_back(p);
            }
            // The cast relies on engine::Vector2 having the same layout as ImVec2: two adjacent
            // floats, x then y.
            ctx.list->AddConvexPolyFilled(reinterpret_cast<const ImVec2*>(m_points.data()),
                                          static_cast<int>(m_points.size()), PackColor(tint, alpha));
        }
        return;
    }
    if (shape == SpriteShape::Round) {
        constexpr int kSegments = 32;
        Vector2 centre = r.Center(), half = r.Size() * 0.5f;
        for (int i = 0; i < kSegments; ++i) {
            // Clockwise on screen: y grows downwards there, so walk the angle backwards here.
            float a = -2.0f * kPainterPi * static_cast<float>(i) / kSegments;
            Vector2 p;
            if (!Project(ctx, affine.Apply(centre + half * Vector2(std::cos(a), std::sin(a))), p)) return;
            m_points.push_back(p);
        }
    } else {
        // Order matters: top left, top right, bottom right, bottom left is clockwise on screen, as
        // in the round shapes, and puts opposite corners at indices 0 and 2 for the flat case
        // below.
        const Vector2 corners[4] = {{r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}, {r.xMin(), r.yMin()}};
        for (Vector2 corner : corners) {
            Vector2 p;
            if (!Project(ctx, affine.Apply(corner), p)) return;
            m_points.push_back(p);
        }
        // On a screen-space canvas the scales are per axis, so the result stays an upright
        // rectangle and two opposite corners describe it. A 200 × 50 px rounded panel gets a
        // radius of 9. In world space perspective can skew the corners, so the four points go out
        // as a polygon with square corners.
        if (flat) {
            Vector2 lo = glm::min(m_points[0], m_points[2]), hi = glm::max(m_points[0], m_points[2]);
            float rounding = shape == SpriteShape::Rounded ? 0.18f * std::min(hi.x - lo.x, hi.y - lo.y) : 0.0f;
            ctx.list->AddRectFilled(Im(lo), Im(hi), packed, rounding);
            return;
        }
    }
    ctx.list->AddConvexPolyFilled(reinterpret_cast<const ImVec2*>(m_points.data()), static_cast<int>(m_points.size()),
                                  packed);
}

void UiPainter::PaintText(const Context& ctx, const engine::GameObject& object, const Rect& layout,
                          const UiAffine& affine, float alpha) {
    const auto& text = *object.GetComponent<engine::ui::Text>();
    if (text.text.empty()) return;
    uint32_t packed = PackColor(text.color, alpha);
    if ((packed >> IM_COL32_A_SHIFT) == 0) return;
    Vector2 a, b, c0, c1;
    if (!Project(ctx, affine.Apply(layout.Min()), a) || !Project(ctx, affine.Apply(layout.Max()), b)) return;
    // Pixels per reference unit where the text sits, vertically: scales and camera distance included.
    Vector2 centre = layout.Center();
    if (!Project(ctx, affine.Apply(centre), c0) || !Project(ctx, affine.Apply(centre + Vector2(0, 100)), c1)) return;
    // Measured over 100 units: if they span 50 pixels, the factor is 0.5 and a font size of 40
    // becomes 20 px.
    float pixelsPerUnit = glm::length(c1 - c0) / 100.0f;
    float size = text.fontSize * pixelsPerUnit;
    if (size < 2.0f) return;
    ++m_elements;
    const TextOutline outline = OutlineFor(text.color, size, alpha);
    // Projection flips y, so the layout's minimum corner lands at the bottom; min and max restore
    // the top-left and bottom-right corners the text box needs.
    Rect drawn = DrawTextInBox(*ctx.list, m_fonts, size, glm::min(a, b), glm::max(a, b), text.text, packed,
                               text.alignment, outline);
    engine::Color shown = text.color;
    shown.a *= alpha;
    // The recorded colour already contains the distance fade, since Paint put it into the starting
    // alpha. farFade is stored beside it for information and must not be multiplied in again.
    m_texts.push_back({&object, drawn.Min(), drawn.Max(), size, shown, outline, ctx.farFade});
}

}  // namespace cellstorm::app::desktop
