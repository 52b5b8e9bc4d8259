// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

// Every screen a player meets, drawn offscreen at the 1080 × 1920 reference size on the brightest
// and the darkest level of the play order: each label the screen draws must be at least 24 px tall
// and stand out from what lies right around its letters by a contrast ratio of at least 4.5:1,
// measured from the pixels. The label's rectangle comes from the painter, which lays it out from the
// UI model. Set CELLSTORM_SCREENS_DIR to keep the pictures (half size); docs/screens holds them.

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/common/GameSession.h"
#include "app/desktop/DesktopPlayer.h"
#include "app/desktop/UiPainter.h"
#include "engine/camera/Camera.h"
#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "game/crowd/Crowd.h"
#include "game/island/IslandScreens.h"
#include "game/level/LevelManager.h"
#include "game/progress/GameData.h"
#include "game/track/DecisionDoor.h"
#include "game/ui/PopupFlow.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"

using namespace cellstorm::app;
using cellstorm::app::desktop::DesktopPlayer;
using cellstorm::app::desktop::PaintedText;
using cellstorm::app::desktop::RgbImage;

namespace {

constexpr float kScreenFrame = 1.0f / 60.0f;
constexpr float kMinContrast = 4.5f;
constexpr float kMinPixels = 24.0f;
/// A door at least this tall on the 1920-pixel screen is one the player reads and chooses.
constexpr float kReadableDoorPixels = 48.0f;

float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float Luminance(float r, float g, float b) { return 0.2126f * Linear(r) + 0.7152f * Linear(g) + 0.0722f * Linear(b); }
float Contrast(float a, float b) { return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f); }

struct Measure {
    int glyphPixels = 0;
    int ringPixels = 0;
    float contrast = 0;  ///< the ring's 10th-percentile contrast against the fill
};

// Glyph pixels are those of the label's fill colour inside its drawn block; the ring is every pixel
// two pixels away from them (not touching them), which is what the eye sets the letters against.
Measure MeasureLabel(const RgbImage& image, const PaintedText& label) {
    Measure m;
    const int pad = 4;
    const int x0 = std::max(0, static_cast<int>(std::floor(label.min.x)) - pad);
    const int y0 = std::max(0, static_cast<int>(std::floor(label.min.y)) - pad);
    const int x1 = std::min(image.width - 1, static_cast<int>(std::ceil(label.max.x)) + pad);
    const int y1 = std::min(image.height - 1, static_cast<int>(std::ceil(label.max.y)) + pad);
    if (x1 <= x0 || y1 <= y0) return m;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<uint8_t> glyph(static_cast<size_t>(w * h), 0);
    const int fr = static_cast<int>(std::lround(label.color.r * 255)), fg = static_cast<int>(std::lround(label.color.g * 255)),
              fb = static_cast<int>(std::lround(label.color.b * 255));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (x < label.min.x || x > label.max.x || y < label.min.y || y > label.max.y) continue;
            const uint8_t* p = image.At(x, y);
            if (std::abs(p[0] - fr) <= 20 && std::abs(p[1] - fg) <= 20 && std::abs(p[2] - fb) <= 20) {
                glyph[static_cast<size_t>((y - y0) * w + (x - x0))] = 1;
                ++m.glyphPixels;
            }
        }
    }
    auto within = [&](int x, int y, int r) {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if (xx >= 0 && yy >= 0 && xx < w && yy < h && glyph[static_cast<size_t>(yy * w + xx)]) return true;
            }
        return false;
    };
    const float fill = Luminance(label.color.r, label.color.g, label.color.b);
    std::vector<float> ratios;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (glyph[static_cast<size_t>(y * w + x)] || within(x, y, 1) || !within(x, y, 2)) continue;
            const uint8_t* p = image.At(x0 + x, y0 + y);
            ratios.push_back(Contrast(fill, Luminance(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f)));
        }
    }
    m.ringPixels = static_cast<int>(ratios.size());
    if (ratios.empty()) return m;
    std::sort(ratios.begin(), ratios.end());
    m.contrast = ratios[ratios.size() / 10];
    return m;
}

bool IsUnder(const engine::GameObject* object, const engine::GameObject* root) {
    for (const engine::Transform* t = &object->transform(); t; t = t->GetParent()) {
        if (&t->gameObject() == root) return true;
    }
    return false;
}

// A door's box on screen (y down), from its renderers' bounds.
struct ScreenBox {
    engine::Vector2 min{1e9f}, max{-1e9f};
    bool valid = false;
    bool Overlaps(engine::Vector2 a, engine::Vector2 b) const {
        return valid && min.x < b.x && max.x > a.x && min.y < b.y && max.y > a.y;
    }
};

class ReadableScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        Options o;
        o.dataDir = std::filesystem::temp_directory_path() /
                    ("cellstorm_readable_screens_" + std::to_string(::getpid()));
        std::filesystem::remove_all(o.dataDir);
        std::filesystem::create_directories(o.dataDir);
        o.width = 1080;
        o.height = 1920;
        o.ads = "none";  // no banner over the screens
        player = std::make_unique<DesktopPlayer>();
        std::string error;
        bool noOpenGl = false;
        if (!player->Start(o, error, &noOpenGl)) {
            if (noOpenGl) skipReason = error;
            else ADD_FAILURE() << "the desktop player does not start: " << error;
            player.reset();
        }
    }

    engine::World& World() { return player->Session().World(); }

    RgbImage Frames(int frames) {
        for (int i = 0; i < frames - 1; ++i) {
            player->Frame(kScreenFrame);
            player->Present();
        }
        player->Frame(kScreenFrame);
        return player->Capture();
    }

    // The level number (1-based) of the brightest or the darkest backdrop in the play order.
    int LevelOfTheme(bool bright) {
        const auto& levels = Core::LevelManager::Instance->levels;
        int best = 1;
        float bestScore = bright ? -1.0f : 2.0f;
        for (size_t i = 0; i < levels.size(); ++i) {
            const Core::Level& l = *levels[i];
            const engine::Color sky = l.skyboxMaterial.gradient
                                          ? engine::Color{(l.skyboxMaterial.horizonColor.r + l.skyboxMaterial.topColor.r) * 0.5f,
                                                          (l.skyboxMaterial.horizonColor.g + l.skyboxMaterial.topColor.g) * 0.5f,
                                                          (l.skyboxMaterial.horizonColor.b + l.skyboxMaterial.topColor.b) * 0.5f, 1}
                                          : l.skyboxMaterial.color;
            const float score = (Luminance(sky.r, sky.g, sky.b) + Luminance(l.groundColor.r, l.groundColor.g, l.groundColor.b)) * 0.5f;
            if (bright ? score > bestScore : score < bestScore) {
                bestScore = score;
                best = static_cast<int>(i) + 1;
            }
        }
        return best;
    }

    void SaveShot(const RgbImage& image, const std::string& name) {
        const char* dir = std::getenv("CELLSTORM_SCREENS_DIR");
        if (!dir || !*dir) return;
        // Half size keeps the pictures small; every second pixel of every second row.
        const int w = image.width / 2, h = image.height / 2;
        std::vector<uint8_t> half(static_cast<size_t>(w * h * 3));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int k = 0; k < 4; ++k) sum += image.At(2 * x + k % 2, 2 * y + k / 2)[c];
                    half[static_cast<size_t>((y * w + x) * 3 + c)] = static_cast<uint8_t>(sum / 4);
                }
        std::filesystem::create_directories(dir);
        stbi_write_png((std::filesystem::path(dir) / (name + ".png")).c_str(), w, h, 3, half.data(), w * 3);
    }

    // Checks every label drawn under one of roots; returns the names seen.
    std::set<std::string> CheckLabels(const RgbImage& image, const std::string& screen,
                                      const std::vector<const engine::GameObject*>& roots) {
        std::set<std::string> seen;
        for (const PaintedText& label : player->Painter().LastTexts()) {
            if (std::none_of(roots.begin(), roots.end(), [&](const engine::GameObject* r) { return r && IsUnder(label.object, r); }))
                continue;
            const std::string path = engine::ui::PathOf(*label.object);
            SCOPED_TRACE(screen + ": " + path);
            // Labels wholly off the picture (a tip above the top edge) are not seen by anyone.
            if (label.max.x < 0 || label.max.y < 0 || label.min.x > image.width || label.min.y > image.height) continue;
            // A world-space label beyond the readable distance (kReadableLabelDistance) fades into
            // the distance: it is not read there yet, and is checked when it comes near. Every
            // label nearer is drawn whole (the painter's test holds it), so none escapes here.
            if (label.farFade < 1.0f) continue;
            seen.insert(label.object->GetName());
            EXPECT_GE(label.pixelSize, kMinPixels) << "too small to read at arm's length";
            EXPECT_GE(label.color.a, 0.99f) << "a label is drawn opaque";
            const Measure m = MeasureLabel(image, label);
            EXPECT_GT(m.glyphPixels, static_cast<int>(label.pixelSize)) << "its letters are not to be found";
            EXPECT_GT(m.ringPixels, 0);
            EXPECT_GE(m.contrast, kMinContrast) << "\"" << label.object->GetComponent<engine::ui::Text>()->text << "\"";
        }
        return seen;
    }

    void ExpectNamed(const std::set<std::string>& seen, const std::vector<std::string>& names, const std::string& screen) {
        for (const std::string& n : names) EXPECT_TRUE(seen.count(n)) << screen << " draws no label \"" << n << "\"";
    }

    const PaintedText* Painted(const std::string& path) {
        for (const PaintedText& label : player->Painter().LastTexts())
            if (engine::ui::PathOf(*label.object) == path) return &label;
        return nullptr;
    }

    std::vector<ScreenBox> DoorBoxes() {
        std::vector<ScreenBox> boxes;
        engine::Camera* camera = engine::Camera::Main(World());
        if (!camera) return boxes;
        const auto& fit = player->Fit();
        for (Core::Detect::DecisionDoor* door : World().FindObjectsOfType<Core::Detect::DecisionDoor>()) {
            if (!door->gameObject().IsActiveInHierarchy()) continue;
            ScreenBox box;
            std::vector<engine::MeshRenderer*> renderers;
            door->gameObject().GetComponentsInChildren(renderers);
            for (engine::MeshRenderer* r : renderers) {
                const engine::Bounds b = r->GetBounds();
                const engine::Vector3 lo = b.Min(), hi = b.Max();
                for (int k = 0; k < 8; ++k) {
                    const engine::Vector3 corner{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
                    const engine::Vector3 s = camera->WorldToScreenPoint(corner);
                    if (s.z <= 0) continue;
                    const engine::Vector2 d = fit.ViewToDrawTopDown({s.x, s.y});
                    box.min = glm::min(box.min, d);
                    box.max = glm::max(box.max, d);
                    box.valid = true;
                }
            }
            if (box.valid) boxes.push_back(box);
        }
        return boxes;
    }

    void ExpectHidesNoDoor(const std::string& path, const std::string& screen) {
        const PaintedText* label = Painted(path);
        engine::GameObject* object = World().Find(path);
        ASSERT_NE(object, nullptr) << path;
        // For a bar, its drawn rectangle; for a label, the letters.
        engine::Vector2 a, b;
        if (label) {
            a = label->min;
            b = label->max;
        } else {
            auto rect = object->GetComponent<engine::ui::RectTransform>()->GetScreenRect();
            ASSERT_TRUE(rect.has_value());
            a = player->Fit().ViewToDrawTopDown({rect->xMin(), rect->yMax()});
            b = player->Fit().ViewToDrawTopDown({rect->xMax(), rect->yMin()});
        }
        const auto doors = DoorBoxes();
        EXPECT_FALSE(doors.empty());
        // The doors a player can make out: far ones near the vanishing point are a few pixels tall.
        int readable = 0;
        for (const ScreenBox& door : doors) {
            if (door.max.y - door.min.y < kReadableDoorPixels) continue;
            ++readable;
            EXPECT_FALSE(door.Overlaps(a, b)) << screen << ": " << path << " (" << a.x << ", " << a.y << " to " << b.x
                                              << ", " << b.y << ") covers the door at " << door.min.x << ", " << door.min.y
                                              << " to " << door.max.x << ", " << door.max.y;
        }
        EXPECT_GE(readable, 2) << "the next doors are in view";
    }

    void CloseShowingPopups() {
        for (engine::ui::Popup* popup : World().FindObjectsOfType<engine::ui::Popup>()) {
            if (popup->IsShowing()) popup->Hide(false);
        }
    }

    void RunTheme(bool bright) {
        const std::string theme = bright ? "bright" : "dark";
        GameData::SetLevel(LevelOfTheme(bright));
        // Six digits must fit as they are, seven abbreviate.
        GameData::SetPoint(bright ? 999999 : 1234567);
        Core::LevelManager::Instance->RebuildLevel();
        UI::GoToMenu(World());
        Frames(90);

        engine::GameObject* crowdRoot = World().Find("Crowd");
        // Menu.
        RgbImage image = Frames(10);
        SaveShot(image, "menu-" + theme);
        auto seen = CheckLabels(image, "menu " + theme, {World().Find("UI/Menu UI"), crowdRoot});
        ExpectNamed(seen, {"Level Text", "Balance Text", "Title", "Tap Hint", "Caption"}, "menu");
        ExpectHidesNoDoor("UI/Menu UI/Title", "menu");
        ExpectHidesNoDoor("UI/Menu UI/Menu Top/Level Progress", "menu");
        const PaintedText* balance = Painted("UI/Menu UI/Menu Top/Balance/Balance Text");
        ASSERT_NE(balance, nullptr);
        EXPECT_LE(balance->max.y - balance->min.y, balance->pixelSize + 0.5f) << "the balance wraps";
        auto box = World().Find("UI/Menu UI/Menu Top/Balance/Balance Text")->GetComponent<engine::ui::RectTransform>()->GetScreenRect();
        ASSERT_TRUE(box.has_value());
        EXPECT_LE(balance->max.x - balance->min.x, box->width) << "the balance spills out of its box";

        // Run HUD, a gain tip over the crowd and the tunnel's rate label.
        engine::Input& input = World().GetInput();
        input.PushPointerDown({540, 900});
        Frames(2);
        input.PushPointerUp({540, 900});
        Frames(20);
        if (auto* indicator = Core::Crowd::Instance->lifeIndicator.Get()) indicator->SpawnTip("+ 15");
        UI::RunningUi::Instance->ShowNormalBossProgressor();
        image = Frames(12);
        SaveShot(image, "hud-" + theme);
        seen = CheckLabels(image, "run " + theme, {World().Find("Run HUD"), crowdRoot});
        ExpectNamed(seen, {"Level Caption", "Level Text", "Balance Text", "Rate Text", "Text"}, "run HUD");
        ExpectHidesNoDoor("Run HUD/Top Bar/Progress Bar", "run HUD");
        UI::RunningUi::Instance->HideNormalBossProgressor();

        // The end popups, the "No ad available" notice included.
        auto popupScreen = [&](const std::function<void()>& open, const std::string& name, const std::vector<std::string>& names) {
            open();
            Frames(30);
            engine::ui::Popup* shown = nullptr;
            for (engine::ui::Popup* p : World().FindObjectsOfType<engine::ui::Popup>())
                if (p->IsShowing()) shown = p;
            ASSERT_NE(shown, nullptr) << name;
            RgbImage shot = Frames(2);
            SaveShot(shot, name + "-" + theme);
            ExpectNamed(CheckLabels(shot, name + " " + theme, {&shown->gameObject()}), names, name);
            // The "No ad available" notice, over its button, when it comes up.
            if (engine::Transform* notice = shown->gameObject().transform().Find("Panel/No Ad Notice")) {
                notice->gameObject().SetActive(true);
                shot = Frames(2);
                SaveShot(shot, name + "-no-ad-" + theme);
                ExpectNamed(CheckLabels(shot, name + " notice " + theme, {&notice->gameObject()}), {"Label"}, name + " notice");
            }
            CloseShowingPopups();
            Frames(2);
        };
        popupScreen([] { UI::PopupManager::Instance->OpenVictoryPopup(1250); }, "victory",
                    {"Title", "Level Text", "Balance Text", "Reward Text", "Label"});
        popupScreen([] { UI::PopupManager::Instance->OpenLosePopup(); }, "defeat",
                    {"Title", "Level Text", "Balance Text", "Reward Text", "Label"});
        popupScreen([] { UI::PopupManager::Instance->OpenStackTutorialPopup(); }, "tutorial-up", {"Hint"});
        popupScreen([] { UI::PopupManager::Instance->OpenFlattenTutorialPopup(); }, "tutorial-down", {"Hint"});
        World().GetTime().timeScale = 1.0f;

        // The island, its part labels included.
        Core::LevelManager::Instance->RebuildLevel();
        UI::GoToMenu(World());
        Frames(60);
        std::string why;
        ASSERT_TRUE(World().GetSubsystem<engine::ui::UiSystem>().ClickByPath("UI/Menu UI/Island Button", &why)) << why;
        Frames(90);
        image = Frames(2);
        SaveShot(image, "island-" + theme);
        seen = CheckLabels(image, "island " + theme, {World().Find("UI/Island UI"), World().Find("Body Island")});
        ExpectNamed(seen, {"Cells Caption", "Cell Amount", "Balance Text", "Caption", "Text (TMP)"}, "island");
        ASSERT_TRUE(World().GetSubsystem<engine::ui::UiSystem>().ClickByPath("UI/Island UI/Back Button", &why)) << why;
        Frames(60);
    }

    std::unique_ptr<DesktopPlayer> player;
    std::string skipReason;
};

TEST_F(ReadableScreensTest, EveryLabelReadsOnABrightAndADarkLevel) {
    if (!player) {
        if (!skipReason.empty()) GTEST_SKIP() << "no OpenGL context: " << skipReason;
        return;
    }
    ASSERT_NE(LevelOfTheme(true), LevelOfTheme(false));
    RunTheme(true);
    RunTheme(false);
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
