#include "app/headless/LevelReport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/common/GameSession.h"
#include "engine/platform/Log.h"
#include "engine/core/GameObject.h"
#include "game/ads/AdManager.h"
#include "game/crowd/Crowd.h"
#include "game/island/BodyIsland.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"

namespace cellstorm::app {

namespace {

// Level ends one level may take before the seed's play is given up.
constexpr int kLevelEndsPerLevel = 8;
constexpr double kSecondsPerLevel = 900.0;
constexpr int kTriesThatCount = 3;
constexpr double kSecondsPerTry = 400.0;

template <class T>
T Median(std::vector<T> v) {
    if (v.empty()) return T{};
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

SeedPlay PlaySeed(const Options& base, uint64_t seed, int lastLevel, const std::string& dataDir) {
    Options options = base;
    options.seed = seed;
    options.dataDir = dataDir;
    options.traceFile.clear();
    options.scenarioFile.clear();
    SeedPlay play;
    play.seed = seed;
    // Each seed starts as a fresh install: nothing of the previous seed's process-wide progress.
    GameData::ResetForTests();
    GameManager::IsGameOver = false;
    Monetize::AdManager::ResetSlots();
    Island::BodyIsland::ClaimAmount = 0;
    GameSession session;
    session.SetDrawn(false);
    std::string error;
    if (!session.Start(options, /*headless=*/true, error)) {
        std::fprintf(stderr, "cellstorm: %s\n", error.c_str());
        return play;
    }
    Bot bot(session, seed);
    const float dt = 1.0f / static_cast<float>(options.fps);
    const double limit = lastLevel * kSecondsPerLevel;
    while (session.Elapsed() < limit && static_cast<int>(session.LevelEnds().size()) < lastLevel * kLevelEndsPerLevel) {
        bot.Update();
        session.Frame(dt);
        if (bot.TrySeconds() > kSecondsPerTry) {
            // Nothing a player could do would end this try: say where it stands and give up the seed.
            Core::Crowd* crowd = Core::Crowd::Instance.Get();
            std::fprintf(stderr, "cellstorm: seed %llu: a try on level %d has not ended after %.0f s (crowd %d, state %d, z %.1f)\n",
                         static_cast<unsigned long long>(seed), GameData::Level(), bot.TrySeconds(),
                         crowd ? crowd->MemberCount() : -1, crowd ? static_cast<int>(crowd->crowdState) : -1,
                         crowd && crowd->playerCenter ? crowd->playerCenter->transform().GetPosition().z : 0.0f);
            if (crowd) {
                for (const auto& ref : crowd->members) {
                    if (const engine::GameObject* m = ref.Get()) {
                        const engine::Vector3 p = m->transform().GetPosition();
                        std::fprintf(stderr, "  member at (%.2f, %.2f, %.2f)\n", p.x, p.y, p.z);
                    }
                }
            }
            break;
        }
        const auto& tries = bot.Tries();
        if (!tries.empty() && tries.back().victory && tries.back().level >= lastLevel) {
            play.finished = true;
            break;
        }
    }
    play.tries = bot.Tries();
    play.gameSeconds = session.Elapsed();
    return play;
}

std::vector<std::string> PicturesNextTo(const std::filesystem::path& report) {
    std::vector<std::string> pictures;
    const std::filesystem::path dir = report.parent_path() / report.stem();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.path().extension() == ".png") {
            pictures.push_back((report.stem() / entry.path().filename()).generic_string());
        }
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

std::string FormatLevelReport(const std::vector<SeedPlay>& plays, int firstLevel, int lastLevel,
                              const std::string& command, const std::vector<std::string>& pictures) {
    struct LevelStats {
        std::string asset, finale;
        int firstTries = 0, firstWins = 0, revivedWins = 0, withinThree = 0, seeds = 0;
        std::vector<int> triesToWin;
        std::map<size_t, std::vector<int>> doorCrowd, enemyCrowd;
        std::vector<int> finaleCrowd, reward;
        std::vector<double> runSeconds;
    };
    std::map<int, LevelStats> levels;
    for (const SeedPlay& play : plays) {
        std::map<int, int> triesAt;
        std::map<int, bool> won;
        for (const TryRecord& t : play.tries) {
            LevelStats& s = levels[t.level];
            if (s.asset.empty()) {
                s.asset = t.asset;
                s.finale = t.finale;
            }
            const int n = ++triesAt[t.level];
            if (n == 1) {
                ++s.firstTries;
                if (t.victory && !t.revived) ++s.firstWins;
                if (t.victory && t.revived) ++s.revivedWins;
                for (size_t i = 0; i < t.doors.size(); ++i) s.doorCrowd[i].push_back(t.doors[i].before);
                for (size_t i = 0; i < t.atEnemies.size(); ++i) s.enemyCrowd[i].push_back(t.atEnemies[i]);
                if (t.atFinale >= 0) s.finaleCrowd.push_back(t.atFinale);
                s.runSeconds.push_back(t.runSeconds);
            }
            if (t.victory && !won[t.level]) {
                won[t.level] = true;
                s.triesToWin.push_back(n);
                if (n <= kTriesThatCount) ++s.withinThree;
                s.reward.push_back(t.reward);
            }
        }
        for (auto& [level, count] : triesAt) {
            (void)count;
            ++levels[level].seeds;
        }
    }

    std::string out;
    out += "# The levels, as the bot plays them\n\n";
    out += "This page is written by the level report tool from the shipped content; do not edit it by hand.\n";
    out += fmt::format("Regenerate it with\n\n```sh\n{}\n```\n\n", command);
    out += fmt::format(
        "The bot plays levels {} to {} from a fresh save once per seed ({} seeds: {}), as a good player "
        "would: it takes the doors that leave the largest crowd at the next enemy crowd or the finale, "
        "steers round hazards and gaps, stacks for low walls and narrow lanes, revives once per try, "
        "takes the double claim and visits the body island. A *try* runs from the start tap to a "
        "victory, or to the defeat it answers with a fresh try; a revive continues the try.\n\n",
        firstLevel, lastLevel, plays.size(),
        plays.empty() ? std::string("none")
                      : fmt::format("{} to {}", plays.front().seed, plays.back().seed));

    if (!pictures.empty()) {
        out += "## What some levels bring\n\n";
        out += "Made with `scripts/level_shots.sh` (the crowd running straight, caught before the block the "
               "level introduces):\n\n";
        std::string row = "|", rule = "|", captions = "|";
        for (const std::string& p : pictures) {
            // docs/levels/level_07-a-side-button-and-thorns.png: "level 7: a side button and thorns"
            std::string name = std::filesystem::path(p).stem().string();
            std::string caption = name;
            if (name.rfind("level_", 0) == 0 && name.size() > 9) {
                std::string what = name.substr(9);
                std::replace(what.begin(), what.end(), '-', ' ');
                caption = fmt::format("level {}: {}", std::stoi(name.substr(6, 2)), what);
            }
            row += fmt::format(" ![{}]({}) |", caption, p);
            rule += "---|";
            captions += " " + caption + " |";
        }
        out += captions + "\n" + rule + "\n" + row + "\n\n";
    }

    // Difficulty by bands of five levels.
    out += "## First-try wins by stage\n\n";
    out += "A first-try win is a victory on the level's first try without a revive.\n\n";
    out += "| levels | first tries | won | rate | won after a revive | won within three tries |\n";
    out += "|---|---:|---:|---:|---:|---:|\n";
    for (int band = firstLevel; band <= lastLevel; band += 5) {
        int tries = 0, wins = 0, revived = 0, three = 0, seeds = 0;
        for (int l = band; l < band + 5 && l <= lastLevel; ++l) {
            auto it = levels.find(l);
            if (it == levels.end()) continue;
            tries += it->second.firstTries;
            wins += it->second.firstWins;
            revived += it->second.revivedWins;
            three += it->second.withinThree;
            seeds += it->second.seeds;
        }
        out += fmt::format("| {}–{} | {} | {} | {:.0f} % | {} | {} of {} |\n", band, std::min(band + 4, lastLevel),
                           tries, wins, tries ? 100.0 * wins / tries : 0.0, revived, three, seeds);
    }

    out += "\n## Level by level\n\n";
    out += "Crowd figures are medians over the seeds' first tries: the crowd arriving at each door in "
           "turn, at each enemy crowd's fight trigger, then at the boss or tunnel trigger. Run time is from the start tap to the finale "
           "trigger; the reward is the victory popup's, before any doubling, on the winning try.\n\n";
    out += "| level | asset | finale | first try won | within 3 tries | crowd at the doors | at the enemy crowds | at the finale | run s | reward |\n";
    out += "|---:|---|---|---:|---:|---|---|---:|---:|---:|\n";
    for (int l = firstLevel; l <= lastLevel; ++l) {
        auto it = levels.find(l);
        if (it == levels.end()) {
            out += fmt::format("| {} | | | not reached | | | | | | |\n", l);
            continue;
        }
        const LevelStats& s = it->second;
        std::string doors;
        for (const auto& [index, crowd] : s.doorCrowd) {
            if (!doors.empty()) doors += " → ";
            doors += std::to_string(Median(crowd));
        }
        std::string enemies;
        for (const auto& [index, crowd] : s.enemyCrowd) {
            if (!enemies.empty()) enemies += " → ";
            enemies += std::to_string(Median(crowd));
        }
        out += fmt::format("| {} | {} | {} | {} of {} | {} of {} | {} | {} | {} | {:.1f} | {} |\n", l, s.asset,
                           s.finale, s.firstWins, s.firstTries, s.withinThree, s.seeds, doors.empty() ? "–" : doors,
                           enemies.empty() ? "–" : enemies,
                           s.finaleCrowd.empty() ? std::string("–") : std::to_string(Median(s.finaleCrowd)),
                           Median(s.runSeconds), s.reward.empty() ? std::string("–") : std::to_string(Median(s.reward)));
    }

    out += "\n## Seeds\n\n| seed | levels won | tries | game time |\n|---:|---:|---:|---:|\n";
    for (const SeedPlay& play : plays) {
        int won = 0;
        for (const TryRecord& t : play.tries) won += t.victory;
        out += fmt::format("| {} | {}{} | {} | {:.0f} s |\n", play.seed, won, play.finished ? "" : " (stopped)",
                           play.tries.size(), play.gameSeconds);
    }
    return out;
}

void WritePlay(const SeedPlay& play, const std::filesystem::path& file) {
    std::ofstream out(file);
    out << "seed " << play.seed << ' ' << play.finished << ' ' << play.gameSeconds << '\n';
    for (const TryRecord& t : play.tries) {
        out << "try " << t.level << ' ' << t.victory << ' ' << t.revived << ' ' << t.atFinale << ' ' << t.runSeconds
            << ' ' << t.totalSeconds << ' ' << t.reward << ' ' << t.asset << ' ' << (t.finale == "tunnel" ? "tunnel" : t.finale.substr(5))
            << ' ' << t.doors.size();
        for (const TryRecord::Door& d : t.doors) out << ' ' << d.before << ' ' << d.taken;
        out << ' ' << t.atEnemies.size();
        for (int e : t.atEnemies) out << ' ' << e;
        out << '\n';
    }
}

bool ReadPlay(const std::filesystem::path& file, SeedPlay& play) {
    std::ifstream in(file);
    std::string line, word;
    if (!std::getline(in, line)) return false;
    std::istringstream head(line);
    head >> word >> play.seed >> play.finished >> play.gameSeconds;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        TryRecord t;
        std::string finale;
        size_t doors = 0, enemies = 0;
        row >> word >> t.level >> t.victory >> t.revived >> t.atFinale >> t.runSeconds >> t.totalSeconds >> t.reward >>
            t.asset >> finale >> doors;
        t.finale = finale == "tunnel" ? finale : "boss " + finale;
        for (size_t i = 0; i < doors; ++i) {
            TryRecord::Door d;
            row >> d.before >> d.taken;
            t.doors.push_back(d);
        }
        row >> enemies;
        for (size_t i = 0; i < enemies; ++i) {
            int e = 0;
            row >> e;
            t.atEnemies.push_back(e);
        }
        play.tries.push_back(t);
    }
    return true;
}

int RunLevelReport(const Options& options) {
    engine::Log::SetConsoleMinimumLevel(engine::LogLevel::Warning);
    const int lastLevel = options.levels ? *options.levels : 30;
    const int firstLevel = std::max(1, options.startLevel);
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       fmt::format("cellstorm-report-{}", static_cast<long>(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // Each seed is played by a process of its own (the game's progress is process-wide), a few at
    // a time; each writes its tries to a file the report is made from.
    const int jobs = std::max(1, options.reportJobs);
    std::vector<pid_t> running;
    auto waitOne = [&] {
        int status = 0;
        pid_t done = ::wait(&status);
        running.erase(std::remove(running.begin(), running.end(), done), running.end());
    };
    for (int i = 0; i < options.reportSeeds; ++i) {
        const uint64_t seed = options.seed + static_cast<uint64_t>(i);
        if (static_cast<int>(running.size()) >= jobs) waitOne();
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            const std::filesystem::path dir = root / std::to_string(seed);
            std::filesystem::create_directories(dir);
            SeedPlay play = PlaySeed(options, seed, lastLevel, dir.string());
            WritePlay(play, root / fmt::format("{}.play", seed));
            std::printf("seed %llu: %zu tries, %s, %.0f s of game time\n", static_cast<unsigned long long>(seed),
                        play.tries.size(), play.finished ? "finished" : "stopped", play.gameSeconds);
            std::fflush(stdout);
            ::_exit(0);
        }
        if (child < 0) {
            std::fprintf(stderr, "cellstorm: cannot start a process for seed %llu\n", static_cast<unsigned long long>(seed));
            return 1;
        }
        running.push_back(child);
    }
    while (!running.empty()) waitOne();
    std::vector<SeedPlay> plays;
    for (int i = 0; i < options.reportSeeds; ++i) {
        SeedPlay play;
        const uint64_t seed = options.seed + static_cast<uint64_t>(i);
        if (!ReadPlay(root / fmt::format("{}.play", seed), play)) {
            std::fprintf(stderr, "cellstorm: seed %llu left no record\n", static_cast<unsigned long long>(seed));
            play.seed = seed;
        }
        plays.push_back(play);
    }
    std::filesystem::remove_all(root);
    const std::string command = fmt::format(
        "build/release/app/cellstorm --headless --bot --levels {}{} --seed {} --report-seeds {} --report {}", lastLevel,
        firstLevel > 1 ? fmt::format(" --level {}", firstLevel) : std::string(), options.seed, options.reportSeeds,
        options.reportFile.string());
    std::ofstream file(options.reportFile);
    if (!file) {
        std::fprintf(stderr, "cellstorm: cannot write %s\n", options.reportFile.string().c_str());
        return 1;
    }
    file << FormatLevelReport(plays, firstLevel, lastLevel, command, PicturesNextTo(options.reportFile));
    return 0;
}

}  // namespace cellstorm::app
