#include "app/web/WebPage.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/common/GameSession.h"
#include "app/common/Options.h"
#include "app/common/UrlOptions.h"
#include "app/desktop/DesktopPlayer.h"
#include "app/headless/HeadlessRunner.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "game/crowd/Crowd.h"
#include "game/progress/GameData.h"
#include "sdk/attribution/EventLogAttribution.h"

namespace cellstorm::app {

namespace {

// clang-format off
EM_JS(char*, cs_url_query, (), {
    var s = window.location.search || "";
    var n = lengthBytesUTF8(s) + 1; var p = _malloc(n); stringToUTF8(s, p, n); return p;
});
// The attribution log in the page: each event on the console and appended to local storage, which
// keeps the latest kEventLines lines.
EM_JS(void, cs_log_event, (const char* line, int keep), {
    var text = UTF8ToString(line);
    console.log("attribution " + text);
    try {
        var key = "cellstorm.events";
        var lines = (window.localStorage.getItem(key) || "").split("\n").filter(function(l) { return l.length > 0; });
        lines.push(text);
        if (lines.length > keep) lines = lines.slice(lines.length - keep);
        window.localStorage.setItem(key, lines.join("\n") + "\n");
    } catch (e) { console.warn("attribution log not stored: " + e); }
});
// clang-format on

constexpr int kEventLines = 500;
constexpr int kBenchFrames = 60;
constexpr int kBenchWarmUp = 30;
constexpr float kLongestFrame = 0.1f;

// A crowd grown to `members` and running, timed over kBenchFrames frames of 1/60 s (as the desktop's
// frame benchmark): one second, which ends before the crowd meets level 1's first hazard. The
// counts when the timing begins and at its end are printed with the figure.
struct FrameBench {
    int members = 0;
    int stage = 0;  // 0 growing, 1 warming up, 2 measuring
    int frames = 0;
    int timedFrom = 0;  // members when the timed frames begin
    std::vector<double> cpuMs;
    std::vector<double> intervalMs;
};

struct Page {
    Options options;
    UrlOptions url;
    desktop::DesktopPlayer player;
    bool fixedStep = false;
    int frame = 0;
    bool finished = false;
    double lastNow = 0;
    FrameBench bench;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// In play, the canvas fills the page and its drawing buffer follows its shown size; the player
// letterboxes its 9:16 view inside. With a fixed size (the autopilot, a frame count) the buffer
// keeps the size it was opened with and the page only scales it.
void FollowCanvasSize(const Page& page) {
    if (page.url.fixedSize) return;
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS) return;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window || cssW < 1 || cssH < 1) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const int wantW = static_cast<int>(cssW), wantH = static_cast<int>(cssH);
    if (w != wantW || h != wantH) SDL_SetWindowSize(window, wantW, wantH);
}

// The stand-in keeps its latest events in memory; the page hands each on once and forgets it.
void ForwardEvents(Page& page) {
    attribution::EventLogAttribution& log = page.player.Session().Attribution();
    for (const attribution::SentEvent& event : log.Events()) {
        cs_log_event(attribution::EventLogAttribution::ToJsonLine(event).c_str(), kEventLines);
    }
    log.Clear();
}

void PrintProgress(const char* when) {
    std::printf("web: progress %s: level %d, coins %d\n", when, GameData::Level(), GameData::Point());
    std::fflush(stdout);
}

void Finish(Page& page, const char* what) {
    page.finished = true;
    ForwardEvents(page);
    std::printf("web: %s after %d frames\n", what, page.frame);
    PrintProgress("at the end");
}

// The frame benchmark: grows the crowd, lets it run, then times frames of the whole page.
void BenchStep(Page& page, double frameMs, double intervalMs) {
    FrameBench& b = page.bench;
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    if (!crowd) return;
    if (b.stage == 0) {
        if (b.frames == 0) {
            constexpr int kStreams = 100;
            const int missing = b.members - crowd->MemberCount();
            for (int i = 0; i < kStreams && missing > 0; ++i) {
                crowd->IncreaseMember(missing / kStreams + (i < missing % kStreams ? 1 : 0));
            }
        }
        if (crowd->MemberCount() >= b.members || ++b.frames > 400) {
            crowd->StartRun();
            b.stage = 1;
            b.frames = 0;
        }
        return;
    }
    if (b.stage == 1) {
        if (++b.frames >= kBenchWarmUp) {
            b.stage = 2;
            b.frames = 0;
            b.timedFrom = crowd->MemberCount();
        }
        return;
    }
    b.cpuMs.push_back(frameMs);
    b.intervalMs.push_back(intervalMs);
    if (++b.frames >= kBenchFrames) {
        std::printf(
            "web: frame time with %d members (%d when timing began, %d at the end): cpu %.2f ms median, "
            "animation frame %.2f ms median\n",
            b.members, b.timedFrom, crowd->MemberCount(), Median(b.cpuMs), Median(b.intervalMs));
        Finish(page, "benchmark done");
    }
}

// True (and the page finished) once the run has reached what its parameters asked for.
bool ReachedTheEnd(Page& page) {
    GameSession& session = page.player.Session();
    if (page.options.levels && static_cast<int>(session.LevelEnds().size()) >= *page.options.levels) {
        Finish(page, "levels done");
    } else if (page.url.frames > 0 && page.frame >= page.url.frames) {
        Finish(page, "frames done");
    } else if (page.options.seconds && session.Elapsed() >= *page.options.seconds) {
        Finish(page, "seconds done");
    }
    return page.finished;
}

void OnAnimationFrame(void* arg) {
    Page& page = *static_cast<Page*>(arg);
    if (page.finished) return;
    const double now = emscripten_get_now();
    const double intervalMs = page.frame == 0 ? 0 : now - page.lastNow;
    const float dt = page.fixedStep
                         ? 1.0f / static_cast<float>(page.options.fps)
                         : std::clamp(static_cast<float>(intervalMs / 1000.0), 0.0f, kLongestFrame);
    page.lastNow = now;
    FollowCanvasSize(page);
    // Faster than real time: the extra game frames run undrawn before the drawn one.
    const int undrawn = page.fixedStep ? page.url.speed - 1 : 0;
    for (int i = 0; i < undrawn; ++i) {
        page.player.Advance(dt);
        ++page.frame;
        if (ReachedTheEnd(page)) return;
    }
    if (!page.player.Frame(dt)) {
        Finish(page, "closed");
        return;
    }
    const double frameMs = emscripten_get_now() - now;
    ++page.frame;
    if (page.frame == 1 + undrawn) {
        // Milliseconds since the page's navigation began.
        std::printf("web: first frame at %.0f ms\n", emscripten_get_now());
        std::fflush(stdout);
    }
    ForwardEvents(page);
    if (page.bench.members > 0) BenchStep(page, frameMs, intervalMs);
    if (!page.finished) ReachedTheEnd(page);
}

}  // namespace

int RunWeb() {
    engine::Log::SetConsoleMinimumLevel(engine::LogLevel::Warning);
    std::string query;
    {
        char* text = cs_url_query();
        query = text;
        std::free(text);
    }
    std::string error;
    std::optional<UrlOptions> url = ParseUrlOptions(query, error);
    std::optional<Options> options;
    if (url) options = ParseOptions(url->args, error);
    if (!options) {
        std::fprintf(stderr, "cellstorm: %s\n", error.c_str());
        return 2;
    }
    for (const std::string& name : url->ignored)
        engine::Log::Warning("URL parameter '{}' is not one of the game's", name);
    options->contentDir = "/content";
    auto* page = new Page;  // lives as long as the page
    page->options = *options;
    page->url = *url;
    page->fixedStep = options->bot || url->frames > 0 || url->members > 0 || !options->scenarioFile.empty();
    page->bench.members = url->members;
    if (!page->player.Start(page->options, error)) {
        std::fprintf(stderr, "cellstorm: %s\n", error.c_str());
        delete page;
        return 1;
    }
    page->player.Session().SetLevelEndListener(PrintSummary);
    PrintProgress("at the start");
    emscripten_set_main_loop_arg(OnAnimationFrame, page, 0, 0);
    return 0;
}

}  // namespace cellstorm::app
