// The shipped templates of the track's opponents, hazards and tutorials, and the levels that use
// them, load without a single problem; the thirty levels of the play order follow the designer's
// rules.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/level/Level.h"

namespace {

TEST(OpponentContent, EveryTemplateAndLevelLoadsCleanly) {
    engine::content::TypeRegistry registry;
    engine::RegisterEngineTypes(registry);
    RegisterGameTypes(registry);
    engine::content::Library library(CELLSTORM_CONTENT_DIR, registry);

    // A name that fails here doesn't end the test: the EXPECT in the loop is non-fatal, so one run
    // lists the problems of several broken templates together.
    const char* templates[] = {
        "enemies/Enemy_Member",      "enemies/Enemy_Count_Label", "enemies/Enemy_Crowd_Small",
        "enemies/Enemy_Crowd_Medium", "enemies/Enemy_Crowd_Large", "bosses/Boss_Bacteria",
        "bosses/Boss_Fungus",        "bosses/Boss_Germ",          "bosses/Boss_Phage",
        "bosses/Boss_Virus",         "bosses/Boss_Life_Bar",      "bosses/Building_Camera",
        "tunnel/Tunnel_Normal",      "hazards/Hazard_Death_Wall", "hazards/Hazard_Fall_Gap",
        "hazards/Hazard_Button_Thorns", "hazards/Celebration_Arch", "hazards/Tutorial_Stack",
        "hazards/Tutorial_Flatten",  "popups/Tutorial_Swipe_Up",  "popups/Tutorial_Swipe_Down",
    };
    for (const char* name : templates) {
        // A fresh list per template keeps the problems of one from being reported again under the
        // next.
        std::vector<std::string> errors;
        EXPECT_TRUE(library.GetPrefab(name, errors)) << name;
        for (const std::string& e : errors) ADD_FAILURE() << e;
    }
    for (int i = 1; i <= 30; ++i) {
        // The names are zero-padded to two digits: 1 gives level_01 and 30 gives level_30.
        const std::string level = fmt::format("level_{:02d}", i);
        std::vector<std::string> errors;
        EXPECT_TRUE(library.GetAssetRecord(typeid(Core::Level), level, &errors)) << level;
        for (const std::string& e : errors) ADD_FAILURE() << e;
    }
}

TEST(OpponentContent, ThirtyDistinctLevelsWithABossEveryFifthAndTheTunnelOtherwise) {
    engine::content::TypeRegistry registry;
    engine::RegisterEngineTypes(registry);
    RegisterGameTypes(registry);
    engine::content::Library library(CELLSTORM_CONTENT_DIR, registry);

    // Holds the block names of the levels seen so far, in order. Two levels clash only if both the
    // blocks and their order match, so the same blocks reordered count as a different level.
    std::set<std::vector<std::string>> sequences;
    int lastBossLife = 0;
    for (int i = 1; i <= 30; ++i) {
        SCOPED_TRACE(fmt::format("level {}", i));
        auto level = library.GetAsset<Core::Level>(fmt::format("level_{:02d}", i));
        // Fatal, because the level is dereferenced right below; the check for an empty sequence
        // likewise protects names.back().
        ASSERT_NE(level, nullptr);
        ASSERT_FALSE(level->blockSequence.empty());
        std::vector<std::string> names;
        int bosses = 0, tunnels = 0;
        for (const engine::Prefab& block : level->blockSequence) {
            names.push_back(block.GetName());
            // rfind with position 0 can match only at the start, so this is a prefix test, and its
            // true or false is added as 1 or 0.
            bosses += block.GetName().rfind("bosses/", 0) == 0;
            tunnels += block.GetName().rfind("tunnel/", 0) == 0;
        }
        EXPECT_TRUE(sequences.insert(names).second) << "the same blocks as an earlier level";
        const std::string& last = names.back();
        if (i % 5 == 0) {
            EXPECT_EQ(last.rfind("bosses/", 0), 0u) << last;
            // Starting from 0, this makes level 5 need a positive life and each later boss
            // strictly more; an equal value fails.
            EXPECT_GT(level->bossLife, lastBossLife) << "each boss has more life than the one before";
            lastBossLife = level->bossLife;
        } else {
            EXPECT_EQ(last, "tunnel/Tunnel_Normal");
        }
        // The last block has already been checked to be a boss or the tunnel, so a total of 1 also
        // rules out a second finale earlier in the level. Level 10 should give 1 boss and 0
        // tunnels, level 11 the reverse.
        EXPECT_EQ(bosses + tunnels, 1) << "one finale, at the end";
    }
}

}  // namespace
