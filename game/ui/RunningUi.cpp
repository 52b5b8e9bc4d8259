/*
 * Drives the run screen's labels and bars and the member-count indicator over the crowd. The
 * distance bar and the member count are polled in FixedUpdate from the crowd and level singletons,
 * while the multiplier bar moves only when UpdateNormalBossProgress is called with a new amount.
 * That one amount yields the stage colour, the fill and the rate text, all based on
 * progressCapability. Widget references are checked before use, so a layout may leave some of them
 * unset.
 */
#include "game/ui/RunningUi.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/RectTransform.h"
#include "game/crowd/Crowd.h"
#include "game/level/LevelManager.h"
#include "game/progress/GameData.h"
#include "game/util/Extensions.h"

namespace UI {

engine::Ref<RunningUi> RunningUi::Instance;

void RunningUi::Awake() { Instance = this; }

void RunningUi::OnEnable() { InitData(); }

// Polls the crowd centre's z against the end of the last block: at z 50 with an end at 200 the bar
// shows 0.25. Without a bar, crowd, level manager or centre it keeps its last value.
void RunningUi::FixedUpdate() {
    engine::ui::ProgressBar* bar = progressor.Get();
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    Core::LevelManager* levels = Core::LevelManager::Instance.Get();
    if (!bar || !crowd || !levels) return;
    engine::GameObject* center = crowd->playerCenter.Get();
    if (!center) return;
    float endZ = levels->lastBlockEndPos.z;
    // Before any level has been built there is no distance to divide by: the bar stays empty.
    float progress = endZ > 0.0f ? center->transform().GetPosition().z / endZ : 0.0f;
    // The centre can be behind the start or past the last block, so the ratio is clamped to 0..1.
    bar->SetValue(engine::math::Clamp01(progress), false);
}

// Runs on every activation through OnEnable and can also be called from content. Within this class
// the level and balance labels are written only here, so a balance that changes while the screen
// is up needs another call.
void RunningUi::InitData() {
    if (auto* label = levelText.Get()) label->SetText(std::to_string(GameData::Level()));
    if (auto* label = balanceText.Get()) label->SetText(FormatBalance(GameData::Point()));
    if (auto* bar = progressor.Get()) bar->SetValue(0.0f, false);
    HideNormalBossProgressor();
}

void RunningUi::ShowNormalBossProgressor() {
    if (auto* bar = normalBossProgressor.Get()) bar->gameObject().SetActive(true);
    // Stage 1 and x1.0 are what an amount of 0 gives, so the display starts in step with later
    // updates.
    SetColor(1);
    if (auto* label = rateText.Get()) label->SetText(FormatRate(1.0f));
}

void RunningUi::HideNormalBossProgressor() {
    if (auto* bar = normalBossProgressor.Get()) bar->gameObject().SetActive(false);
}

// With a capability of 20, amount 20 fills the bar (19 % 20 + 1 = 20) and already takes the stage
// 2 colour, while 21 restarts the fill at 0.05. Amount 0 gives an empty bar, as -1 % 20 is -1 in
// C++.
void RunningUi::UpdateNormalBossProgress(int amount) {
    const int capability = std::max(1, progressCapability);
    SetColor(amount / capability + 1);
    // Full at each whole multiple of the capability, restarting at the next cell.
    float fill = static_cast<float>((amount - 1) % capability + 1) / static_cast<float>(capability);
    if (auto* bar = normalBossProgressor.Get()) bar->SetValue(fill, true);
    if (auto* label = rateText.Get()) Misc::Extensions::TextLazyUpdate(*label, FormatRate(GetNormalStageRate(amount)));
    // Stays true across further updates until StopRateTextAnim clears it.
    if (auto* animator = rateTextAnimator.Get()) animator->SetBool(kIncreasingParameter, true);
}

// Grows continuously and not per stage: 30 cells at a capability of 20 give 2.5.
float RunningUi::GetNormalStageRate(int amount) const {
    return static_cast<float>(amount) / static_cast<float>(std::max(1, progressCapability)) + 1.0f;
}

void RunningUi::StopRateTextAnim() {
    if (auto* animator = rateTextAnimator.Get()) animator->SetBool(kIncreasingParameter, false);
}

void RunningUi::SetColor(int level) {
    engine::Color c = GetCurrentColor(level);
    if (auto* image = fillImage.Get(); image && image->color != c) image->color = c;
    if (auto* label = rateText.Get(); label && label->color != c) label->color = c;
}

// Levels count from 1 and are clamped to the list, so with three colours level 5 reuses the third.
// The size is cast to int before subtracting, which keeps the clamp in signed arithmetic.
engine::Color RunningUi::GetCurrentColor(int level) const {
    if (colorConfig.empty()) return engine::Color::White();
    int index = std::clamp(level - 1, 0, static_cast<int>(colorConfig.size()) - 1);
    return colorConfig[static_cast<size_t>(index)];
}

std::string RunningUi::FormatRate(float rate) { return fmt::format("x{:.1f}", rate); }

std::string RunningUi::FormatN0(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: for 1234567 that is
        // before the 2 and the 5. The i > 0 test prevents a leading comma for 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return value < 0 ? "-" + out : out;
}

std::string RunningUi::FormatBalance(long long value) {
    const long long magnitude = value < 0 ? -value : value;
    if (magnitude < 1'000'000) return FormatN0(value);
    // One decimal, rounded down so the label never shows more than the player has.
    const bool billions = magnitude >= 1'000'000'000;
    const long long unit = billions ? 1'000'000'000 : 1'000'000;
    // Counting in tenths with integer division does the rounding down: 1,260,000 / 100,000 = 12
    // gives "1.2M", and 999,999,999 gives "999.9M", not "1B". Working on the magnitude rounds
    // negative balances toward zero.
    const long long tenths = magnitude / (unit / 10);
    const char* sign = value < 0 ? "-" : "";
    const char* suffix = billions ? "B" : "M";
    // A zero tenth is left out, so 3,040,000,000 gives 30 tenths and reads "3B".
    if (tenths % 10 == 0) return fmt::format("{}{}{}", sign, FormatN0(tenths / 10), suffix);
    return fmt::format("{}{}.{}{}", sign, FormatN0(tenths / 10), tenths % 10, suffix);
}

}  // namespace UI

namespace UI::Indicator {

void PlayerLifeIndicator::Start() { ReadOrigin(); }

// Latches the resting height once. Both anchor moves call it first, because a later read could
// pick up a height already changed by a tween.
void PlayerLifeIndicator::ReadOrigin() {
    if (m_originRead) return;
    // The crowd may lower the indicator before this behaviour's first frame; the height it had
    // when the scene started is the origin either way.
    if (auto* rect = GetComponent<engine::ui::RectTransform>()) m_originY = rect->GetAnchoredY();
    m_originRead = true;
}

void PlayerLifeIndicator::FixedUpdate() {
    engine::GameObject* label = lifeIndicator.Get();
    if (!label || !label->IsActiveInHierarchy()) return;
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    if (!crowd) return;
    size_t n = crowd->members.size();
    if (auto* text = lifeText.Get()) Misc::Extensions::TextLazyUpdate(*text, std::to_string(n));
    // Hiding the label also stops this polling through the active check above, so the label stays
    // hidden until ShowLifeAmount is called, even if the crowd grows again.
    if (n == 0) label->SetActive(false);
}

void PlayerLifeIndicator::ShowLifeAmount() {
    if (auto* label = lifeIndicator.Get()) label->SetActive(true);
}

void PlayerLifeIndicator::HideLifeAmount() {
    if (auto* label = lifeIndicator.Get()) label->SetActive(false);
}

// The target is absolute, twice the resting height (150 rises to 300), so repeated calls do not
// add up.
void PlayerLifeIndicator::AnchorMoveUp() {
    ReadOrigin();
    MoveAnchorTo(2.0f * m_originY);
}

void PlayerLifeIndicator::AnchorMoveDown() {
    ReadOrigin();
    MoveAnchorTo(m_originY);
}

void PlayerLifeIndicator::MoveAnchorTo(float y) {
    auto* rect = GetComponent<engine::ui::RectTransform>();
    if (!rect) return;
    // A formation change in the middle of the previous move takes over from where it is.
    m_anchorTween.Kill();
    // The tween's callbacks run on later frames, so they hold a Ref and do nothing once the rect
    // is gone.
    engine::Ref<engine::ui::RectTransform> target(rect);
    m_anchorTween = GetWorld().GetSubsystem<engine::TweenManager>().Value(
        engine::Ref<engine::Object>(rect), [target] { return target ? target->GetAnchoredY() : 0.0f; },
        [target](float v) {
            if (auto* r = target.Get()) r->SetAnchoredY(v);
        },
        y, kAnchorMoveDuration);
}

// The tip is parented to the indicator and so moves with it. Its text is set before activation, so
// it never appears with the template's wording, and destruction is scheduled at once for
// kTipLifetime later.
void PlayerLifeIndicator::SpawnTip(const std::string& txt) {
    if (!tip) return;
    engine::World& world = GetWorld();
    engine::GameObject* instance = world.Instantiate(tip, &transform());
    if (!instance) return;
    if (auto* label = instance->GetComponentInChildren<engine::ui::Text>(true)) label->SetText(txt);
    instance->SetActive(true);
    world.Destroy(instance, kTipLifetime);
}

}  // namespace UI::Indicator
