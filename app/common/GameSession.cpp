#include "app/common/GameSession.h"

#include <fmt/format.h>

#include <cstdio>
#include <ctime>

#include "app/common/AdsScript.h"
#include "engine/EngineTypes.h"
#include "engine/audio/Haptics.h"
#include "engine/audio/SoundService.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/platform/DataDirectory.h"
#include "engine/platform/DataDirectoryLock.h"
#include "engine/platform/Log.h"
#include "engine/platform/MemoryPreferenceStore.h"
#ifdef __EMSCRIPTEN__
#include "engine/platform/WebPreferenceSlot.h"
#else
#include "engine/platform/SqlitePreferenceStore.h"
#endif
#include "engine/platform/WallClock.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Popup.h"
#include "engine/ui/UiSystem.h"
#include "game/GameTypes.h"
#include "game/ads/MaxAd.h"
#include "game/analytics/TrackingProxy.h"
#include "game/crowd/Crowd.h"
#include "game/progress/GameData.h"
#include "game/ui/PopupManager.h"
#include "sdk/ads/SimulatedSdk.h"
#include "sdk/attribution/EventLogAttribution.h"

namespace cellstorm::app {

namespace {

std::string HapticName(engine::HapticType t) {
    switch (t) {
        case engine::HapticType::Selection:
            return "Selection";
        case engine::HapticType::Success:
            return "Success";
        case engine::HapticType::Warning:
            return "Warning";
        case engine::HapticType::Failure:
            return "Failure";
        case engine::HapticType::LightImpact:
            return "LightImpact";
        case engine::HapticType::MediumImpact:
            return "MediumImpact";
        case engine::HapticType::HeavyImpact:
            return "HeavyImpact";
        case engine::HapticType::RigidImpact:
            return "RigidImpact";
        case engine::HapticType::SoftImpact:
            return "SoftImpact";
    }
    // Reached only by a value outside the cases above. As the switch has no default, a compiler
    // can warn when a new enumerator lacks a name here.
    return "Unknown";
}

// Cut to whole seconds, so a default start has the same precision as one given with --clock-start.
engine::DateTime RealLocalNow() {
    return engine::SystemWallClock().Now().TruncateToSeconds();
}

// The registry is shared by the whole process, so the flag keeps a second session from registering
// the same types again.
engine::content::TypeRegistry& AllTypes() {
    static bool registered = false;
    auto& registry = engine::content::TypeRegistry::Global();
    if (!registered) {
        registered = true;
        engine::RegisterEngineTypes(registry);
        RegisterGameTypes(registry);
    }
    return registry;
}

// The break goes in front of a line once there is text before it, so the result has no trailing
// newline and an empty list gives an empty string.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

// Every scene, prefab and asset is parsed and validated before the first frame, and every prefab
// is built once, inactive, in a scratch world (nothing awakes), so a broken template stops the
// game at start with its file, JSON path and problem instead of failing when first used mid-run.
bool CheckContent(const engine::content::Library& library, std::string& error) {
    // Prefabs are built only after ValidateAll has passed. From then on the same list collects
    // build failures, so one start reports all the prefabs that fail, not just the first.
    std::vector<std::string> problems;
    if (!library.ValidateAll(problems)) {
        error = "the content has errors:\n" + JoinLines(problems);
        return false;
    }
    engine::World scratch;
    engine::Scene& scene = scratch.CreateScene("content check");
    engine::GameObject* holder = scratch.CreateGameObject("content check", nullptr, &scene);
    // Must happen before the first Instantiate: the prefabs are built under this inactive parent,
    // which is what keeps their objects from awaking.
    holder->SetActive(false);
    for (const std::string& name : library.ListPrefabs()) {
        std::vector<std::string> errors;
        engine::Prefab prefab = library.GetPrefab(name, errors);
        try {
            // Both a missing prefab and a null result from Instantiate count as failures. What
            // GetPrefab put in errors follows after a colon and a line break; without any, the
            // message ends at "cannot be built".
            if (!prefab || !scratch.Instantiate(prefab, &holder->transform())) {
                problems.push_back(fmt::format("{}/prefabs/{}.json: cannot be built{}{}",
                                               library.Root().filename().string(), name,
                                               errors.empty() ? "" : ":\n", JoinLines(errors)));
            }
        } catch (const std::exception& e) {
            // Caught for each prefab on its own, so the loop goes on to the next one.
            problems.push_back(fmt::format("{}/prefabs/{}.json: building it failed: {}",
                                           library.Root().filename().string(), name, e.what()));
        }
    }
    if (!problems.empty()) {
        error = "the content has errors:\n" + JoinLines(problems);
        return false;
    }
    return true;
}

}  // namespace

// Defined here and not in the header, where the types held by the unique_ptr members are only
// declared and could not be destroyed.
GameSession::GameSession() = default;

// Also runs after a Start that failed halfway, so each step has to work when its object was never
// made. The shared pointers are cleared first, while what they point at still exists.
GameSession::~GameSession() {
    // Zero means HookTrace never ran. The listener holds a reference to the trace, so it must go
    // before the trace does.
    if (m_logListener) engine::Log::RemoveListener(m_logListener);
    Tracking::TrackingProxy::SetSdk(nullptr);
    Monetize::MaxAd::Sdk = nullptr;
    // The popups' level-end hook points at this session: a later world must not call it.
    UI::PopupManager::LevelEndListener = nullptr;
    m_watch.reset();  // it takes its listeners back from the world
    // Members are destroyed in reverse order of declaration, which would end the trace, the
    // attribution and the ads before the world. Resetting it here lets the world shut down while
    // the objects its listeners refer to are still alive. The directory lock is declared before
    // them, so it is released after the world has given up its store.
    m_world.reset();
}

// On false the session may be partly built and is only good for destruction. HasWorld tells
// whether the world was reached: a bad scenario or ads script fails before it, bad content or a
// bad scene after it.
bool GameSession::Start(const Options& options, bool headless, std::string& error) {
    m_options = options;
    std::filesystem::path content =
        options.contentDir.empty() ? std::filesystem::path(CELLSTORM_CONTENT_DIR) : options.contentDir;
    std::filesystem::path dataDir =
        options.dataDir.empty() ? engine::DefaultDataDirectory() : options.dataDir;

    // Made even when no trace file is named, because HookTrace and GetTrace use it without a null
    // test.
    m_trace = std::make_unique<Trace>(options.traceFile);
    m_trace->SetOptionalKinds(options.traceKinds);
    if (!options.scenarioFile.empty()) {
        m_scenario = Scenario::Load(options.scenarioFile, error);
        if (!m_scenario) return false;
    }
    // Read this early so a bad script stops the start before the data directory is locked or the
    // store opened. It is applied further down, once the SDK exists.
    std::optional<AdsScript> adsScript;
    if (!options.adsScript.empty()) {
        adsScript = AdsScript::Load(options.adsScript, error);
        if (!adsScript) return false;
    }

    engine::WorldConfig config;
    config.seed = options.seed;
    std::string storeError;
    bool inUseElsewhere = false;  // the store's failure is then already reported
#ifdef __EMSCRIPTEN__
    // The page keeps progress in the browser's local storage.
    auto store = engine::SnapshotPreferenceStore::Open(std::make_unique<engine::WebPreferenceSlot>(), &storeError);
#else
    std::string holder;
    // The lock comes before the store because it decides how the store is opened: writable when
    // held, read-only when not. It stays with the session, so other games see the directory as
    // taken for as long as this one runs.
    m_dataLock = engine::DataDirectoryLock::Acquire(dataDir, holder);
    const auto storeFile = dataDir / engine::SqlitePreferenceStore::kDefaultFileName;
    std::unique_ptr<engine::SqlitePreferenceStore> store;
    if (m_dataLock) {
        store = engine::SqlitePreferenceStore::Open(storeFile, &storeError);
    } else {
        inUseElsewhere = true;
        // Two games writing one store would overwrite each other key by key: this one shows the
        // saved progress and keeps its own in memory.
        engine::Log::Error("The data directory {} is in use by {}; playing without saving", dataDir.string(),
                           holder);
        store = engine::SqlitePreferenceStore::Open(storeFile, &storeError,
                                                    engine::SqlitePreferenceStore::kDefaultBusyTimeout,
                                                    engine::SqlitePreferenceStore::Mode::ReadOnly);
    }
#endif
    // The world gets a store in either case. When none could be opened, progress lives in memory
    // and ends with the session; if the directory was in use, that has been logged already and is
    // not reported twice.
    if (store) {
        config.store = std::move(store);
    } else {
        if (!inUseElsewhere) engine::Log::Error("Progress cannot be saved ({}); playing without saving", storeError);
        config.store = std::make_unique<engine::MemoryPreferenceStore>();
    }
    // A designer's shortcut to one level: the stored level is what the run scene builds first.
    if (options.startLevel > 0) config.store->SetInt("Level", options.startLevel);
    if (headless) {
        // The text is dereferenced without a test, so a caller must pass either an empty string or
        // one DateTime can parse. ParseOptions has checked it for the command line.
        engine::DateTime start =
            options.clockStart.empty() ? RealLocalNow() : *engine::DateTime::Parse(options.clockStart);
        auto clock = std::make_unique<engine::ManualWallClock>(start);
        // The world takes ownership of the clock, so this plain pointer is valid only as long as
        // the world. It stays null outside headless runs, which is how Frame knows not to advance
        // anything.
        m_manualClock = clock.get();
        config.clock = std::move(clock);
    } else {
        config.clock = std::make_unique<engine::SystemWallClock>();
    }
#ifdef __EMSCRIPTEN__
    // A page has no worker thread for the game: scenes load within the frame that asks.
    config.loadScenesInBackground = false;
#else
    // Headless scenes load within the frame that asks, so the frame they appear in does not hang
    // on the timing of a thread.
    config.loadScenesInBackground = !headless;
#endif
    // Copied into the world here, which is why SetDrawn has no effect after Start.
    config.drawn = m_drawn;
    // Headless, the screen is the phone the scenes are laid out for unless --screen names another.
    config.screenWidth = headless ? (options.screenWidth > 0 ? options.screenWidth : 1080) : options.width;
    config.screenHeight =
        headless ? (options.screenHeight > 0 ? options.screenHeight : 1920) : options.height;
    // config is moved from at this point and must not be read afterwards. The world exists before
    // the content check, so HasWorld is true even when that check fails.
    m_world = std::make_unique<engine::World>(std::move(config));

    m_library = std::make_unique<engine::content::Library>(content, AllTypes());
    // Every scene, template, level and model is read and checked, and every template built once,
    // before anything of the game is built, so bad content (a broken model file among them) stops
    // the start instead of leaving a half-built game; the desktop player and the headless runner
    // check the same way.
    if (!CheckContent(*m_library, error)) return false;
    // Has to come before LoadScene, which finds its scenes through this connection.
    engine::ConnectWorldToContent(*m_world, *m_library);

    // Without the lock there is no path, so a second game does not write to the directory of the
    // first. The web build never takes a lock and so never names an events file either.
    m_attribution = std::make_unique<attribution::EventLogAttribution>(
        m_dataLock ? std::optional<std::filesystem::path>(dataDir / "events.jsonl") : std::nullopt);
    Tracking::TrackingProxy::SetSdk(m_attribution.get());

    // A script's own base replaces the mode from the options.
    ads::SimulatedSdkConfig adsConfig =
        ads::SimulatedSdkConfig::ForMode(adsScript ? adsScript->base : options.ads);
    // A headless run has nobody to close an ad, so the ad must end by itself for the game to go
    // on.
    adsConfig.autoClose = headless;
    adsConfig.seed = options.seed;
    m_ads = std::make_unique<ads::SimulatedSdk>(adsConfig);
    // Queued before the scene loads, so the first ad request of the game already meets the first
    // scripted outcome.
    if (adsScript) adsScript->ApplyTo(*m_ads);
    Monetize::MaxAd::Sdk = m_ads.get();

    // Needs the world, the ads and the attribution, and must precede LoadScene so that what the
    // first scene does is traced as well.
    HookTrace();

    std::string sceneError;
    if (!m_world->LoadScene(options.scene, &sceneError)) {
        error = "cannot load the scene \"" + options.scene + "\":\n" + sceneError;
        return false;
    }
    return true;
}

// The listeners keep references to the trace and plain pointers to other members, so these must
// stay in place for as long as the world can call back.
void GameSession::HookTrace() {
    engine::World& w = *m_world;
    Trace& t = *m_trace;
    // Both functions are asked for the current values, so each line can carry the frame and game
    // time at which it was written.
    t.SetClock([&w] { return w.GetTime().frameCount; }, [&w] { return w.GetTime().time; });

    m_logListener = engine::Log::AddListener([&t](engine::LogLevel level, std::string_view text) {
        t.Write("log", {{"level", std::string(engine::ToString(level))}, {"text", std::string(text)}});
    });
    // The else branch relies on a preference being either an int or a string; std::get throws for
    // anything else.
    w.GetStore().SetWriteListener([&t](const std::string& key, const engine::PreferenceValue& value) {
        nlohmann::ordered_json v;
        if (std::holds_alternative<int>(value)) {
            v = std::get<int>(value);
        } else {
            v = std::get<std::string>(value);
        }
        t.Write("store", {{"key", key}, {"value", v}});
    });
    w.GetStore().SetCommitListener([&t](size_t values) { t.Write("save", {{"values", values}}); });
    // Must be made before the scene listener below, which copies its pointer.
    m_watch = std::make_unique<TraceWatch>(w, t, *m_ads);
    // The scene line is written first, so it stands ahead of anything the watch writes about the
    // new scene.
    w.SetSceneListener([&t, watch = m_watch.get()](const std::string& name, bool loaded) {
        t.Write("scene", {{"name", name}, {"action", loaded ? "loaded" : "unloaded"}});
        if (loaded) watch->OnSceneLoaded();
    });
    // An event's main value is the parameter that bears the event's own name: an event "a" with a
    // parameter "a" of "3" is traced with value "3". Without such a parameter the value is an
    // empty string.
    m_attribution->SetListener([&t](const attribution::SentEvent& e) {
        std::string value;
        auto it = e.parameters.find(e.name);
        if (it != e.parameters.end()) value = it->second;
        t.Write("event", {{"name", e.name}, {"value", value}});
    });
    w.GetSubsystem<engine::SoundService>().SetListener([&t](const std::string& db, const std::string& name) {
        t.Write("sound", {{"database", db}, {"name", name}});
    });
    w.GetSubsystem<engine::HapticsService>().SetListener([&t](engine::HapticType type) {
        t.Write("haptic", {{"type", HapticName(type)}});
    });
    w.GetSubsystem<engine::ui::PopupService>().SetListener(
        [&t](const std::string& name, const std::string& action) {
            t.Write("popup", {{"name", name}, {"action", action}});
        });
    w.GetSubsystem<engine::ui::UiSystem>().SetNavigationListener(
        [&t](const std::string& controller, const std::string& node) {
            t.Write("nav", {{"controller", controller}, {"node", node}});
        });
    m_ads->SetActivityListener([&t](std::string_view format, std::string_view action) {
        t.Write("ad", {{"format", std::string(format)}, {"action", std::string(action)}});
    });
    // A process-wide hook that captures this session; the destructor resets it.
    UI::PopupManager::LevelEndListener = [this](bool victory, int reward) { OnLevelEnded(victory, reward); };
}

// Takes a snapshot at the moment the popup manager reports the end, so level and coins are
// whatever GameData holds then.
void GameSession::OnLevelEnded(bool victory, int reward) {
    LevelEndRecord r;
    r.number = GameData::Level();
    r.outcome = victory ? "victory" : "defeat";
    r.reward = reward;
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    // The crowd may be gone by now; the record then counts 0 members.
    r.members = crowd ? crowd->MemberCount() : 0;
    r.coins = GameData::Point();
    r.gameSeconds = m_world->GetTime().time;
    m_trace->Write("level", {{"number", r.number},
                             {"outcome", r.outcome},
                             {"reward", r.reward},
                             {"members", r.members},
                             {"coins", r.coins}});
    // Stored before the listener runs, so a listener that reads LevelEnds finds this record as the
    // last one.
    m_levelEnds.push_back(r);
    if (m_levelEndListener) m_levelEndListener(r);
}

void GameSession::Frame(float dt) {
    // Whatever a frame stores (clicks, SDK callbacks, the tick) commits together at its end.
    engine::PreferenceStore::Batch saves(m_world->GetStore());
    // Input is matched against the time before this frame is added, so the first frame applies
    // what is due at 0 seconds.
    if (m_scenario) {
        m_scenario->Apply(*m_world, m_elapsed, [this](const std::string& path) { m_watch->Probe(path); });
    }
    // Runs ahead of the tick, so ad results that arrive now can be acted on by the game in the
    // same frame.
    m_ads->Update(dt);
    m_world->Tick(dt);
    // Read after Tick, because the world sets this frame's delta there. The unscaled value is used
    // so that slowed or paused game time does not hold up the scenario or the clock.
    m_elapsed += m_world->GetTime().unscaledDeltaTime;
    // Moves by the same amount as m_elapsed, so simulated date and session time keep in step: 3600
    // frames of 1/60 second advance both by about a minute.
    if (m_manualClock) m_manualClock->Advance(m_world->GetTime().unscaledDeltaTime);
    // Comes last so the watch sees the state the whole frame has left behind.
    m_watch->AfterFrame();
}

}  // namespace cellstorm::app
