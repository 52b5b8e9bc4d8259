// The shipped templates of the track's opponents, hazards and tutorials, and the levels that use
// them, load without a single problem.

#include <gtest/gtest.h>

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
        std::vector<std::string> errors;
        EXPECT_TRUE(library.GetPrefab(name, errors)) << name;
        for (const std::string& e : errors) ADD_FAILURE() << e;
    }
    for (const char* level : {"level_07", "level_08", "level_09", "level_10", "level_11", "level_12", "level_13"}) {
        std::vector<std::string> errors;
        EXPECT_TRUE(library.GetAssetRecord(typeid(Core::Level), level, &errors)) << level;
        for (const std::string& e : errors) ADD_FAILURE() << e;
    }
}

}  // namespace
