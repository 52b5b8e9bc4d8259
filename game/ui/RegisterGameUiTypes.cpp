/*
 * Binds the run screen, the member-count indicator and the popup manager to the content type
 * registry. Each type is registered under a string name, followed by the fields and methods that
 * content may refer to by name. The run screen also carries a validator that reports unusable
 * values as content errors. The remaining popup types are added by a separate call at the end.
 */
#include <fmt/format.h>

#include "engine/anim/Animator.h"
#include "engine/content/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ProgressBar.h"
#include "game/GameTypes.h"
#include "game/ui/PopupFlow.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"

void RegisterGameUiTypes(engine::content::TypeRegistry& registry) {
    using UI::PopupManager;
    using UI::RunningUi;
    using UI::Indicator::PlayerLifeIndicator;

    // The strings are the names content uses, so a C++ member can be renamed freely as long as its
    // string stays the same.
    registry.RegisterComponent<RunningUi>("RunningUi")
        .Field("balanceText", &RunningUi::balanceText)
        .Field("levelText", &RunningUi::levelText)
        .Field("progressor", &RunningUi::progressor)
        .Field("normalBossProgressor", &RunningUi::normalBossProgressor)
        .Field("rateText", &RunningUi::rateText)
        .Field("rateTextAnimator", &RunningUi::rateTextAnimator)
        .Field("fillImage", &RunningUi::fillImage)
        .Field("progressCapability", &RunningUi::progressCapability)
        .Field("colorConfig", &RunningUi::colorConfig)
        .Method("InitData", &RunningUi::InitData)
        .Method("ShowNormalBossProgressor", &RunningUi::ShowNormalBossProgressor)
        .Method("HideNormalBossProgressor", &RunningUi::HideNormalBossProgressor)
        .Method("StopRateTextAnim", &RunningUi::StopRateTextAnim)
        .Validate([](const RunningUi& hud, engine::content::ErrorSink& errors) {
            // The value is the divisor for both the bar's fill and the multiplier. RunningUi also
            // raises it to 1 at run time, so a bad value gives wrong pacing there, not a division
            // by zero.
            if (hud.progressCapability < 1) {
                errors.Error("progressCapability",
                             fmt::format("cells per stage must be at least 1, got {}", hud.progressCapability));
            }
            // Checked independently of the capability, so one pass can report both errors. With no
            // colours GetCurrentColor falls back to white.
            if (hud.colorConfig.empty()) errors.Error("colorConfig", "at least one stage colour is needed");
        });

    registry.RegisterComponent<PlayerLifeIndicator>("PlayerLifeIndicator")
        .Field("lifeIndicator", &PlayerLifeIndicator::lifeIndicator)
        .Field("lifeText", &PlayerLifeIndicator::lifeText)
        .Field("tip", &PlayerLifeIndicator::tip)
        .Method("ShowLifeAmount", &PlayerLifeIndicator::ShowLifeAmount)
        .Method("HideLifeAmount", &PlayerLifeIndicator::HideLifeAmount)
        .Method("AnchorMoveUp", &PlayerLifeIndicator::AnchorMoveUp)
        .Method("AnchorMoveDown", &PlayerLifeIndicator::AnchorMoveDown);

    // The methods bound here take no arguments; those needing a reward, a delay or an action are
    // called from code.
    registry.RegisterComponent<PopupManager>("PopupManager")
        .Method("OpenLosePopup", &PopupManager::OpenLosePopup)
        .Method("OpenStackTutorialPopup", &PopupManager::OpenStackTutorialPopup)
        .Method("OpenFlattenTutorialPopup", &PopupManager::OpenFlattenTutorialPopup)
        .Method("CloseDarkPopup", &PopupManager::CloseDarkPopup);

    RegisterPopupFlowTypes(registry);
}
