/*
 * Runs pretend ads as a state machine stepped once per frame: the game's calls change state, queue
 * events and tell the listeners at once, while Update moves time and delivers the queue. A
 * full-screen unit goes from Idle through Loading to Ready, with its outcome decided when the load
 * starts. Show makes a ready unit the current ad and returns the unit to Idle; closing clears the
 * current ad. Initialize has to come first: until its event is delivered, loads and shows fail
 * with kNotInitialized.
 */
#include "sdk/ads/SimulatedSdk.h"

#include <fmt/format.h>

#include <stdexcept>

namespace ads {

namespace {

// Timers compare with a little slack, so that e.g. 30 frames of 1/60 s reach a 0.5 s delay.
constexpr double kTimeSlack = 1e-9;
constexpr std::string_view kSdk = "sdk";

// A target counts as met up to a nanosecond early, and a target of 0 is met at once.
bool Reached(double elapsed, double target) {
    return elapsed + kTimeSlack >= target;
}

bool IsFullScreen(AdFormat format) {
    return format == AdFormat::Interstitial || format == AdFormat::Rewarded;
}

// SplitMix64: a tiny generator whose output is fixed by its seed on every platform.
uint64_t SplitMix64(uint64_t& state) {
    // The caller's state moves on by a fixed step, wrapping modulo 2^64; only the copy z is mixed,
    // so the next call continues from the unmixed sum.
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The one table behind both directions of lookup, so a new outcome needs its name added here for
// ToString and LoadOutcomeNamed to agree.
constexpr std::pair<LoadOutcome, std::string_view> kOutcomeNames[] = {
    {LoadOutcome::LoadFails, "load_fails"},
    {LoadOutcome::Loads, "loads"},
    {LoadOutcome::DisplayFails, "display_fails"},
    {LoadOutcome::ClosedEarly, "closed_early"},
    {LoadOutcome::Reward, "reward"},
};

}  // namespace

std::string_view ToString(LoadOutcome outcome) {
    for (const auto& [o, name] : kOutcomeNames) {
        if (o == outcome) return name;
    }
    return "unknown";
}

// The match is exact and case-sensitive; an unlisted name gives nullopt, which leaves the error
// handling to the caller.
std::optional<LoadOutcome> LoadOutcomeNamed(std::string_view name) {
    for (const auto& [o, n] : kOutcomeNames) {
        if (n == name) return o;
    }
    return std::nullopt;
}

std::string_view ToString(BannerPosition position) {
    switch (position) {
        case BannerPosition::TopLeft:
            return "TopLeft";
        case BannerPosition::TopCenter:
            return "TopCenter";
        case BannerPosition::TopRight:
            return "TopRight";
        case BannerPosition::Centered:
            return "Centered";
        case BannerPosition::CenterLeft:
            return "CenterLeft";
        case BannerPosition::CenterRight:
            return "CenterRight";
        case BannerPosition::BottomLeft:
            return "BottomLeft";
        case BannerPosition::BottomCenter:
            return "BottomCenter";
        case BannerPosition::BottomRight:
            return "BottomRight";
    }
    return "unknown";
}

SimulatedSdkConfig SimulatedSdkConfig::ForMode(std::string_view mode) {
    SimulatedSdkConfig config;
    if (mode == "normal") return config;
    if (mode == "fail") {
        // Draws lie in [0, 1), so none is below 0.0 and each unscripted load fails, still after
        // the full loadLatency.
        config.fillRate = 0.0;
        return config;
    }
    if (mode == "none") {
        // Initialize is still accepted and reported, but its event is never queued, so loads and
        // shows keep failing with kNotInitialized.
        config.neverInitialize = true;
        return config;
    }
    throw std::invalid_argument(fmt::format("unknown ads mode '{}' (expected normal, fail or none)", mode));
}

// The seed is read from m_config because the parameter has been moved from by then; this relies on
// m_config being declared before m_rngState.
SimulatedSdk::SimulatedSdk(SimulatedSdkConfig config)
    : m_config(std::move(config)), m_rngState(m_config.seed) {}

// Only records the request; Update counts initDelay from here. A repeated call returns before the
// report, so the listener hears "initialize" once.
void SimulatedSdk::Initialize() {
    if (m_initializeRequested) return;
    m_initializeRequested = true;
    Report(kSdk, "initialize");
}

// --- banners and MRecs ---------------------------------------------------------------------

void SimulatedSdk::CreateBanner(const std::string& unitId, BannerPosition position) {
    Report(ToString(AdFormat::Banner), "create");
    BannerState& banner = m_banners[unitId];
    banner.unitId = unitId;
    banner.position = position;
    if (m_placementListener) {
        m_placementListener({AdFormat::Banner, position, 0, 0, std::nullopt, kBannerWidth, kBannerHeight});
    }
}

void SimulatedSdk::SetBannerBackgroundColor(const std::string& unitId, Rgba color) {
    auto it = m_banners.find(unitId);
    // Looked up with find, not [], so colouring an unknown unit does not create a banner.
    if (it == m_banners.end()) return;
    it->second.background = color;
    if (m_placementListener) {
        m_placementListener(
            {AdFormat::Banner, it->second.position, 0, 0, color, kBannerWidth, kBannerHeight});
    }
}

void SimulatedSdk::ShowBanner(const std::string& unitId) {
    Report(ToString(AdFormat::Banner), "show");
    // A show for a unit that was never created is still reported, but changes nothing.
    if (auto it = m_banners.find(unitId); it != m_banners.end()) it->second.shown = true;
}

void SimulatedSdk::HideBanner(const std::string& unitId) {
    Report(ToString(AdFormat::Banner), "hide");
    if (auto it = m_banners.find(unitId); it != m_banners.end()) it->second.shown = false;
}

void SimulatedSdk::CreateMRec(const std::string& unitId, float x, float y) {
    Report(ToString(AdFormat::MRec), "create");
    MRecState& mrec = m_mrecs[unitId];
    mrec.unitId = unitId;
    mrec.x = x;
    mrec.y = y;
    if (m_placementListener)
        m_placementListener({AdFormat::MRec, std::nullopt, x, y, std::nullopt, kMRecWidth, kMRecHeight});
}

void SimulatedSdk::ShowMRec(const std::string& unitId) {
    Report(ToString(AdFormat::MRec), "show");
    if (auto it = m_mrecs.find(unitId); it != m_mrecs.end()) it->second.shown = true;
}

void SimulatedSdk::HideMRec(const std::string& unitId) {
    Report(ToString(AdFormat::MRec), "hide");
    if (auto it = m_mrecs.find(unitId); it != m_mrecs.end()) it->second.shown = false;
}

std::optional<BannerState> SimulatedSdk::Banner(const std::string& unitId) const {
    auto it = m_banners.find(unitId);
    if (it == m_banners.end()) return std::nullopt;
    BannerState state = it->second;
    // Worked out on each read and never stored, so a banner shown before initialisation turns on
    // screen by itself once the SDK is ready.
    state.onScreen = state.shown && m_initialized;
    return state;
}

std::optional<MRecState> SimulatedSdk::MRec(const std::string& unitId) const {
    auto it = m_mrecs.find(unitId);
    if (it == m_mrecs.end()) return std::nullopt;
    MRecState state = it->second;
    state.onScreen = state.shown && m_initialized;
    return state;
}

std::vector<BannerState> SimulatedSdk::Banners() const {
    std::vector<BannerState> result;
    // Dereferencing is fine because each id comes from the map being searched; going through
    // Banner fills in onScreen, which the stored state lacks.
    for (const auto& [unitId, state] : m_banners) result.push_back(*Banner(unitId));
    return result;
}

std::vector<MRecState> SimulatedSdk::MRecs() const {
    std::vector<MRecState> result;
    for (const auto& [unitId, state] : m_mrecs) result.push_back(*MRec(unitId));
    return result;
}

// --- loading -------------------------------------------------------------------------------

void SimulatedSdk::Load(AdFormat format, const std::string& unitId) {
    Report(ToString(format), "load");
    if (!m_initialized) {
        // Even this immediate failure goes through the queue, so the caller's handler runs in a
        // later Update and not inside its own load call. No unit state is created.
        QueueLoadFailed(format, unitId, {error::kNotInitialized, "SDK is not initialized"});
        return;
    }
    UnitState& unit = m_units[{format, unitId}];
    switch (unit.phase) {
        case LoadPhase::Loading:
            return;  // the load under way answers this request too
        case LoadPhase::Ready:
            QueueLoaded(format, unitId);  // nothing new to fetch; confirm the ad held
            return;
        case LoadPhase::Idle:
            unit.phase = LoadPhase::Loading;
            unit.loadElapsed = 0;
            // Fixed at the start of the load, so outcomes are handed out in the order loads begin,
            // not the order they finish.
            unit.outcome = DecideOutcome(format);
            return;
    }
}

// A unit whose outcome is DisplayFails also counts as ready; the failure comes out only in Show.
bool SimulatedSdk::IsReady(AdFormat format, const std::string& unitId) const {
    auto it = m_units.find({format, unitId});
    return m_initialized && it != m_units.end() && it->second.phase == LoadPhase::Ready;
}

LoadOutcome SimulatedSdk::DecideOutcome(AdFormat format) {
    // Draw every time, scripted or not, so a script does not shift the later random outcomes.
    const double draw = NextUnit();
    // Sources in order of priority: the front of the script, then the format's default from
    // ScriptOutcomes, then the fill rate.
    auto& script = m_scriptedLoads[format];
    if (!script.empty()) {
        const LoadOutcome outcome = script.front();
        script.pop_front();
        return outcome;
    }
    if (auto it = m_defaultOutcomes.find(format); it != m_defaultOutcomes.end()) return it->second;
    // The strict comparison makes both ends exact: a rate of 1.0 always loads and 0.0 never does,
    // while at 0.25 a draw of 0.2 loads and one of 0.25 fails.
    return draw < m_config.fillRate ? LoadOutcome::Loads : LoadOutcome::LoadFails;
}

double SimulatedSdk::NextUnit() {
    // The shift keeps the top 53 bits, as many as a double holds exactly, so the largest result is
    // (2^53 - 1) / 2^53, just under 1.
    return static_cast<double>(SplitMix64(m_rngState) >> 11) * 0x1.0p-53;  // [0, 1)
}

void SimulatedSdk::ScriptNextLoads(AdFormat format, std::vector<bool> outcomes) {
    if (!IsFullScreen(format)) return;
    auto& script = m_scriptedLoads[format];
    for (bool fills : outcomes) script.push_back(fills ? LoadOutcome::Loads : LoadOutcome::LoadFails);
}

void SimulatedSdk::ScriptOutcomes(AdFormat format, const std::vector<LoadOutcome>& inOrder,
                                  std::optional<LoadOutcome> then) {
    if (!IsFullScreen(format)) return;
    auto& script = m_scriptedLoads[format];
    script.insert(script.end(), inOrder.begin(), inOrder.end());
    // Each call replaces the earlier default: leaving out `then` removes it and returns the format
    // to the fill rate, whereas the listed outcomes are added to those still waiting.
    if (then) {
        m_defaultOutcomes[format] = *then;
    } else {
        m_defaultOutcomes.erase(format);
    }
}

void SimulatedSdk::ScriptDisplayFailure(AdFormat format) {
    if (IsFullScreen(format)) ++m_scriptedDisplayFailures[format];
}

void SimulatedSdk::AdvanceLoads(double seconds) {
    // Results are queued, not delivered, inside this loop, so no handler can start a load and
    // change m_units during the iteration. Units are visited in key order, by format and then unit
    // id, which sets the event order for loads finishing in the same frame.
    for (auto& [key, unit] : m_units) {
        if (unit.phase != LoadPhase::Loading) continue;
        unit.loadElapsed += seconds;
        // With a latency of 1.0 and frames of 0.4 s, the elapsed time goes 0.4, 0.8, 1.2, so the
        // load finishes in the third Update.
        if (!Reached(unit.loadElapsed, m_config.loadLatency)) continue;
        if (unit.outcome != LoadOutcome::LoadFails) {
            unit.phase = LoadPhase::Ready;
            QueueLoaded(key.first, key.second);
        } else {
            unit.phase = LoadPhase::Idle;
            QueueLoadFailed(key.first, key.second, {m_config.failureCode, "No fill"});
        }
    }
}

// --- showing -------------------------------------------------------------------------------

void SimulatedSdk::Show(AdFormat format, const std::string& unitId) {
    Report(ToString(format), "show");
    if (!m_initialized) {
        QueueDisplayFailed(format, unitId, {error::kNotInitialized, "SDK is not initialized"});
        return;
    }
    // Checked before readiness and before the unit is touched, so a show refused here leaves its
    // loaded ad Ready for later.
    if (m_current) {
        QueueDisplayFailed(format, unitId, {error::kAlreadyShowing, "Another full-screen ad is showing"});
        return;
    }
    auto it = m_units.find({format, unitId});
    if (it == m_units.end() || it->second.phase != LoadPhase::Ready) {
        QueueDisplayFailed(format, unitId, {error::kAdNotReady, "No ad is ready for this unit"});
        return;
    }
    it->second.phase = LoadPhase::Idle;  // showing (or failing to) uses up the loaded ad
    const LoadOutcome outcome = it->second.outcome;
    // A missing entry starts at 0. A scripted failure is spent only on an ad that would have
    // displayed: with one waiting, a DisplayFails ad leaves the count at 1 and the next Loads ad
    // takes it to 0.
    int& failures = m_scriptedDisplayFailures[format];
    if (failures > 0 || outcome == LoadOutcome::DisplayFails) {
        if (outcome != LoadOutcome::DisplayFails) --failures;
        QueueDisplayFailed(format, unitId, {error::kDisplayFailed, "The ad could not be presented"});
        return;
    }
    // The values follow the field order of ShownAd: format, unitId, elapsed, closable,
    // rewardGranted, closesEarly.
    m_current = ShownAd{format, unitId,
                        0.0,    Reached(0.0, m_config.closableAfter),
                        false,  outcome == LoadOutcome::ClosedEarly};
    if (format == AdFormat::Rewarded) {
        Queue(ToString(format), "displayed", [this, unitId] { onRewardedDisplayed.Invoke(unitId); });
    } else {
        // The SDK interface has no displayed event for interstitials, so the empty function means
        // that only the activity listener hears of it.
        Queue(ToString(format), "displayed", {});
    }
}

void SimulatedSdk::AdvanceCurrentAd(double seconds) {
    if (!m_current) return;
    ShownAd& ad = *m_current;
    ad.elapsed += seconds;
    ad.closable = Reached(ad.elapsed, m_config.closableAfter);
    // Tested before the reward, so an early close grants nothing even if one long frame passes
    // both closableAfter and rewardedDuration. It also applies with autoClose off. CloseCurrent
    // resets m_current, which leaves `ad` dangling, hence the immediate return.
    if (ad.closesEarly && ad.closable) {
        CloseCurrent();
        return;
    }
    if (ad.format == AdFormat::Rewarded && !ad.rewardGranted &&
        Reached(ad.elapsed, m_config.rewardedDuration)) {
        ad.rewardGranted = true;
        // The flag set above limits this to one reward per showing. The unit id and reward are
        // captured by value because the ad may be gone when the event is delivered.
        Queue(ToString(ad.format), "reward",
              [this, unitId = ad.unitId, reward = Reward{m_config.rewardLabel, m_config.rewardAmount}] {
                  onRewardedReceivedReward.Invoke(unitId, reward);
              });
    }
    if (!m_config.autoClose) return;
    // A rewarded ad closes in the same Update that grants its reward. With the defaults and 1 s
    // frames, it becomes closable at 2 s; at 5 s "reward" is queued first and "hidden" after it,
    // so handlers hear them in that order.
    const bool done = ad.format == AdFormat::Interstitial
                          ? Reached(ad.elapsed, m_config.interstitialCloseAfter)
                          : ad.rewardGranted;
    if (done) CloseCurrent();
}

bool SimulatedSdk::CloseCurrentAd() {
    if (!m_current || !Reached(m_current->elapsed, m_config.closableAfter)) return false;
    CloseCurrent();
    return true;
}

bool SimulatedSdk::ClickCurrentAd() {
    if (!m_current) return false;
    if (m_current->format == AdFormat::Rewarded) {
        Queue(ToString(AdFormat::Rewarded), "clicked",
              [this, unitId = m_current->unitId] { onRewardedClicked.Invoke(unitId); });
    } else {
        Queue(ToString(m_current->format), "clicked", {});
    }
    return true;
}

void SimulatedSdk::CloseCurrent() {
    // Needs a current ad, which callers check. The copy keeps the format and unit id past the
    // reset; since m_current clears at once, another show can be accepted before "hidden" is
    // delivered.
    const ShownAd ad = *m_current;
    m_current.reset();
    if (ad.format == AdFormat::Rewarded) {
        Queue(ToString(ad.format), "hidden", [this, unitId = ad.unitId] { onRewardedHidden.Invoke(unitId); });
    } else {
        Queue(ToString(ad.format), "hidden",
              [this, unitId = ad.unitId] { onInterstitialHidden.Invoke(unitId); });
    }
}

// --- the frame -----------------------------------------------------------------------------

void SimulatedSdk::Update(double unscaledSeconds) {
    // Written so that NaN also becomes 0, as it fails the comparison.
    const double seconds = unscaledSeconds > 0 ? unscaledSeconds : 0.0;

    if (m_initializeRequested && !m_initializedQueued && !m_config.neverInitialize) {
        m_initElapsed += seconds;
        if (Reached(m_initElapsed, m_config.initDelay)) {
            // Set on queueing, so the event goes out once although Update keeps running.
            m_initializedQueued = true;
            Queue(kSdk, "initialized", [this] {
                // Set on delivery, just before the handlers, so a handler can already load ads
                // while calls made earlier still fail.
                m_initialized = true;
                onSdkInitialized.Invoke();
            });
        }
    }
    AdvanceLoads(seconds);
    AdvanceCurrentAd(seconds);

    // Only what is queued now goes out; whatever the handlers cause waits for the next frame,
    // so a handler that retries a failing load at once cannot spin here forever.
    std::vector<PendingEvent> delivering;
    // The swap also leaves m_pending free to grow while handlers run, without invalidating the
    // loop's iterators.
    delivering.swap(m_pending);
    for (PendingEvent& event : delivering) {
        // Reported before the handlers run, so the listener hears "loaded" ahead of a "show" that
        // a handler makes in reply.
        Report(event.format, event.action);
        if (event.deliver) event.deliver();
    }
}

void SimulatedSdk::QueueLoaded(AdFormat format, const std::string& unitId) {
    // The unit id is copied into the function because the caller's reference may be gone when
    // Update delivers it.
    Queue(ToString(format), "loaded", [this, format, unitId] {
        if (format == AdFormat::Rewarded) {
            onRewardedLoaded.Invoke(unitId);
        } else {
            onInterstitialLoaded.Invoke(unitId);
        }
    });
}

void SimulatedSdk::QueueLoadFailed(AdFormat format, const std::string& unitId, ErrorInfo info) {
    Queue(ToString(format), "load_failed", [this, format, unitId, info = std::move(info)] {
        if (format == AdFormat::Rewarded) {
            onRewardedLoadFailed.Invoke(unitId, info);
        } else {
            onInterstitialLoadFailed.Invoke(unitId, info);
        }
    });
}

void SimulatedSdk::QueueDisplayFailed(AdFormat format, const std::string& unitId, ErrorInfo info) {
    Queue(ToString(format), "display_failed", [this, format, unitId, info = std::move(info)] {
        if (format == AdFormat::Rewarded) {
            onRewardedDisplayFailed.Invoke(unitId, info);
        } else {
            onInterstitialDisplayFailed.Invoke(unitId, info);
        }
    });
}

// The two views are stored without copying their text, so callers must pass literals or ToString
// names that outlive the queue.
void SimulatedSdk::Queue(std::string_view format, std::string_view action, std::function<void()> deliver) {
    m_pending.push_back({format, action, std::move(deliver)});
}

void SimulatedSdk::Report(std::string_view format, std::string_view action) {
    if (m_activityListener) m_activityListener(format, action);
}

}  // namespace ads
