#include "game/track/DecisionDoor.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <fmt/format.h>

#include "engine/audio/SoundService.h"
#include "engine/core/World.h"
#include "engine/ui/Graphics.h"
#include "game/crowd/Crowd.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"

namespace Core::Detect {

namespace {
// The crowd ends at no more than this after a subtracting door, whatever its size before.
constexpr int32_t kSubtractCeiling = 400;
constexpr float kDefeatDelay = 1.0f;

// Two's-complement wrap of a 64-bit intermediate back to 32 bits (well defined since C++20).
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
}  // namespace

std::string DecisionDoor::LabelFor(Operate operate, std::pair<int, int> numRange) {
    const char* sign = "+";
    switch (operate) {
        case Operate::Add: sign = "+"; break;
        case Operate::Subtract: sign = "-"; break;
        case Operate::Multiply: sign = "x"; break;
        case Operate::Divide: sign = "\u00f7"; break;
    }
    if (numRange.first == numRange.second) return fmt::format("{}{}", sign, numRange.first);
    return fmt::format("{}{}..{}", sign, numRange.first, numRange.second);
}

bool DecisionDoor::LabelMatches(const std::string& label, Operate operate, std::pair<int, int> numRange) {
    // Spell every accepted sign the way LabelFor does, then compare.
    struct Alias {
        const char* from;
        const char* to;
    };
    static constexpr Alias kAliases[] = {{"\u00d7", "x"}, {"X", "x"}, {"/", "\u00f7"}, {"\u2212", "-"}};
    std::string spelled = label;
    for (const Alias& a : kAliases) {
        const std::string from = a.from;
        if (spelled.rfind(from, 0) == 0) {
            spelled = a.to + spelled.substr(from.size());
            break;
        }
    }
    return spelled == LabelFor(operate, numRange);
}

bool DecisionDoor::Shrinks(Operate operate, std::pair<int, int> numRange) {
    switch (operate) {
        case Operate::Add: return numRange.second <= 0;
        case Operate::Multiply: return numRange.second <= 1;
        case Operate::Subtract:
        case Operate::Divide: return true;
    }
    return false;
}

void DecisionDoor::Awake() {
    if (engine::ui::Text* text = labelText.Get()) text->SetText(LabelFor(operate, numRange));
    const bool shrinks = Shrinks(operate, numRange);
    if (engine::GameObject* gain = gainLook.Get()) gain->SetActive(!shrinks);
    if (engine::GameObject* loss = lossLook.Get()) loss->SetActive(shrinks);
}

void DecisionDoor::OnPlayerHit() {
    DecisionDoor* chosen = this;
    if (DecisionDoor* partner = linkedDoor.Get()) {
        partner->isTriggered = true;
        // At equal x the partner counts as the left-hand door.
        bool thisIsLeft = transform().GetPosition().x < partner->transform().GetPosition().x;
        DecisionDoor* left = thisIsLeft ? this : partner;
        DecisionDoor* right = thisIsLeft ? partner : this;
        Crowd* crowd = Crowd::Instance.Get();
        chosen = (crowd && crowd->IsCrowdLeft()) ? left : right;
    }
    GetWorld().GetSubsystem<engine::SoundService>().Play("General", "Door");
    chosen->HidePic();
    chosen->OperateCrowd();
}

void DecisionDoor::HidePic() { gameObject().SetActive(false); }

void DecisionDoor::OperateCrowd() {
    Crowd* crowd = Crowd::Instance.Get();
    if (!crowd) return;

    // Both ends included; an upper end of INT_MAX cannot be drawn (the draw takes an exclusive end).
    int upper = numRange.second < INT_MAX ? numRange.second + 1 : INT_MAX;
    int32_t num = GetWorld().GetRandom().Range(numRange.first, upper);
    int32_t crowdNum = static_cast<int32_t>(crowd->members.size());
    int32_t final = CalcFinalNum(num, crowdNum);

    if (final > crowdNum) {
        int32_t gained = final - crowdNum;
        crowd->IncreaseMember(gained);
        if (auto* indicator = crowd->lifeIndicator.Get()) indicator->SpawnTip(fmt::format("+ {0}", gained));
    } else if (final < crowdNum) {
        // A negative result asks for more members than exist: DecreaseMember throws "List member is
        // not enough" and the crowd stays as it was.
        crowd->DecreaseMember(crowdNum - final);
        if (crowd->members.empty()) {
            if (auto* popups = UI::PopupManager::Instance.Get()) popups->OpenLosePopupDelay(kDefeatDelay);
        }
    }
}

int32_t DecisionDoor::CalcFinalNum(int32_t num, int32_t crowdNum) const {
    const int64_t n = num;
    const int64_t c = crowdNum;
    switch (operate) {
        case Operate::Add: return Wrap32(c + n);
        case Operate::Subtract: return std::clamp<int32_t>(Wrap32(c - n), 0, kSubtractCeiling);
        case Operate::Multiply: return Wrap32(c * n);
        case Operate::Divide: return num == 0 ? 0 : Wrap32(c / n);
    }
    return crowdNum;
}

}  // namespace Core::Detect
