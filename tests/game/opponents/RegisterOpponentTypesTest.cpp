// Boss levels whose boss could never die, or whose life bar would divide by zero, are refused when
// the level is loaded.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/level/Level.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a registry holding both the engine's and the game's types, plus a small content
// tree on disk, so levels are read through the real loading path rather than built in memory.
class RegisterOpponentTypesTest : public ::testing::Test {
protected:
    // The process id in the name keeps test processes that run at the same time from deleting each
    // other's files.
    fs::path root = fs::temp_directory_path() / ("cellstorm_opponent_content_" + std::to_string(::getpid()));
    engine::content::TypeRegistry registry;

    void SetUp() override {
        // Files left by a run that ended before TearDown would otherwise mix with this test's
        // content.
        fs::remove_all(root);
        engine::RegisterEngineTypes(registry);
        RegisterGameTypes(registry);
        Write("prefabs/road.json", R"({"name": "Road", "components": [{"type": "MeshRenderer", "size": [10, 1, 20]}]})");
        // The boss sits one level down in its block, as in the shipped ones.
        Write("prefabs/arena.json", R"({"name": "Arena", "components": [{"type": "MeshRenderer", "size": [10, 1, 40]}],
            "children": [{"name": "Fight Center"},
                         {"name": "Boss", "components": [{"type": "Virus", "fightCenter": "Fight Center"}]}]})");
    }
    void TearDown() override { fs::remove_all(root); }

    void Write(const std::string& relative, const std::string& text) {
        fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
};

// The limit depends on the blocks as well as on the number: a bossLife of 0 is refused when the
// sequence contains the arena block, yet loads when it consists of road blocks alone.
TEST_F(RegisterOpponentTypesTest, ABossLevelNeedsABossLifeOfAtLeastOne) {
    struct Case {
        const char* name;
        const char* json;
        bool loads;
    };
    const Case cases[] = {
        {"boss_one", R"({"bossLife": 1, "blockSequence": ["road", "arena"]})", true},
        {"boss_zero", R"({"bossLife": 0, "blockSequence": ["road", "arena"]})", false},
        {"boss_negative", R"({"bossLife": -5, "blockSequence": ["arena"]})", false},
        {"tunnel_zero", R"({"bossLife": 0, "blockSequence": ["road", "road"]})", true},  // no boss to fight
    };
    // All levels are on disk before the library is built over the directory, so the result doesn't
    // depend on when the library reads them.
    for (const Case& c : cases) Write(std::string("levels/") + c.name + ".json", c.json);
    engine::content::Library library(root, registry);
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        auto level = library.GetAssetRecord(typeid(Core::Level), c.name, &errors);
        EXPECT_EQ(level != nullptr, c.loads) << c.name;
        if (!c.loads) {
            ASSERT_FALSE(errors.empty()) << c.name;
            // The first error has to name both the level's file and the field, so that whoever
            // edits the content can find the bad value.
            EXPECT_NE(errors[0].find(std::string("levels/") + c.name + ".json"), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("bossLife"), std::string::npos) << errors[0];
        }
    }
}

}  // namespace
