// The bot plays the teaching levels as a good player does, and the level report counts what it
// played the way its page says.

#include "app/headless/LevelReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cellstorm::app::SeedPlay;
using cellstorm::app::TryRecord;

TryRecord Try(int level, bool victory, bool revived = false, int reward = 0) {
    TryRecord t;
    t.level = level;
    t.asset = "level_0" + std::to_string(level);
    t.finale = level == 2 ? "boss 40" : "tunnel";
    t.victory = victory;
    t.revived = revived;
    t.reward = reward;
    t.doors = {{1, "+15"}, {16, "x2"}};
    t.atEnemies = {30};
    t.atFinale = victory ? 50 : -1;
    t.runSeconds = 30;
    t.totalSeconds = 40;
    return t;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LevelReport, CountsFirstTriesRevivesAndTriesToWin) {
    SeedPlay a;
    a.seed = 1;
    a.finished = true;
    // Level 2: lost, then won after a revive on the second try.
    a.tries = {Try(1, true, false, 75), Try(2, false), Try(2, true, true, 2050)};
    SeedPlay b;
    b.seed = 2;
    b.finished = true;
    b.tries = {Try(1, true, false, 40), Try(2, true, false, 2030)};
    const std::string report = cellstorm::app::FormatLevelReport({a, b}, 1, 2, "the command",
                                                                {"levels/level_07-a-side-button.png"});

    EXPECT_TRUE(Contains(report, "the command"));
    // Both seeds' first tries: three wins without a revive out of four.
    EXPECT_TRUE(Contains(report, "| 1–2 | 4 | 3 | 75 % | 0 | 4 of 4 |")) << report;
    EXPECT_TRUE(Contains(report, "| 1 | level_01 | tunnel | 2 of 2 | 2 of 2 | 1 → 16 | 30 | 50 | 30.0 | 75 |")) << report;
    // The median of the winning tries' rewards (2030 and 2050) is the upper one.
    EXPECT_TRUE(Contains(report, "| 2 | level_02 | boss 40 | 1 of 2 | 2 of 2 |")) << report;
    EXPECT_TRUE(Contains(report, "| 2050 |")) << report;
    EXPECT_TRUE(Contains(report, "![level 7: a side button](levels/level_07-a-side-button.png)")) << report;
}

TEST(LevelReport, APlayReadBackIsThePlayWritten) {
    SeedPlay play;
    play.seed = 7;
    play.finished = false;
    play.gameSeconds = 123.5;
    TryRecord t = Try(3, false);
    t.doors = {{12, "\u00f72"}, {6, "+5..15"}};
    play.tries = {Try(1, true, true, 99), t};
    const fs::path file = fs::temp_directory_path() / ("cellstorm_play_" + std::to_string(::getpid()));
    cellstorm::app::WritePlay(play, file);
    SeedPlay back;
    ASSERT_TRUE(cellstorm::app::ReadPlay(file, back));
    fs::remove(file);
    EXPECT_EQ(back.seed, 7u);
    EXPECT_FALSE(back.finished);
    EXPECT_DOUBLE_EQ(back.gameSeconds, 123.5);
    ASSERT_EQ(back.tries.size(), 2u);
    EXPECT_TRUE(back.tries[0].victory && back.tries[0].revived);
    EXPECT_EQ(back.tries[0].reward, 99);
    EXPECT_EQ(back.tries[1].finale, "tunnel");
    ASSERT_EQ(back.tries[1].doors.size(), 2u);
    EXPECT_EQ(back.tries[1].doors[0].taken, "\u00f72");
    EXPECT_EQ(back.tries[1].doors[1].before, 6);
    EXPECT_EQ(back.tries[1].atEnemies, std::vector<int>{30});
    EXPECT_EQ(back.tries[1].atFinale, -1);
}

// The first three levels teach the doors, steering round hazards and the stack: the bot, playing
// through the same pointer input as a person, wins each on its first try without a revive, and
// takes the best door of each pair.
TEST(LevelReport, TheBotWinsTheTeachingLevelsOnTheirFirstTries) {
    cellstorm::app::Options options;
    const fs::path dir = fs::temp_directory_path() / ("cellstorm_bot_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const SeedPlay play = cellstorm::app::PlaySeed(options, 1, 3, dir.string());
    fs::remove_all(dir);
    ASSERT_TRUE(play.finished);
    ASSERT_EQ(play.tries.size(), 3u);
    for (int level = 1; level <= 3; ++level) {
        const TryRecord& t = play.tries[static_cast<size_t>(level - 1)];
        SCOPED_TRACE(level);
        EXPECT_EQ(t.level, level);
        EXPECT_TRUE(t.victory);
        EXPECT_FALSE(t.revived);
        EXPECT_GT(t.atFinale, 10);
        EXPECT_GE(t.runSeconds, 25.0);
        ASSERT_GE(t.doors.size(), 2u);
        // From one cell through the single +15, then the pair "+10 | x2" at 16: x2 is better.
        EXPECT_EQ(t.doors[0].before, 1);
        EXPECT_EQ(t.doors[0].taken, "+15");
        EXPECT_EQ(t.doors[1].before, 16);
        EXPECT_EQ(t.doors[1].taken, "x2");
    }
}

}  // namespace
