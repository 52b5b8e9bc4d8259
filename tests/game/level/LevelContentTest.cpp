// Content that cannot work is refused at load time, with a message naming the file and field.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UiTypes.h"
#include "game/GameTypes.h"
#include "game/level/Level.h"
#include "game/track/DecisionDoor.h"

namespace {

namespace fs = std::filesystem;

class LevelContentTest : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Members are destroyed in reverse order, so the library goes before the registry.
    fs::path root = fs::temp_directory_path() / ("cellstorm_level_content_" + std::to_string(::getpid()));
    engine::content::TypeRegistry registry;
    std::unique_ptr<engine::content::Library> library;

    void SetUp() override {
        fs::remove_all(root);
        engine::ui::RegisterUiTypes(registry);
        engine::RegisterRenderTypes(registry);
        RegisterTrackTypes(registry);
        RegisterLevelTypes(registry);
        RegisterGameUiTypes(registry);
        RegisterAdsTypes(registry);

        Write("prefabs/blocks/road.json", R"({"name": "Road", "components": [{"type": "MeshRenderer", "size": [8, 1, 20]}]})");
        // The renderer sits on the child Surface and the root has none, so as a level block this
        // prefab has no length to measure at its root.
        Write("prefabs/blocks/bare.json", R"({"name": "Bare", "children": [
            {"name": "Surface", "components": [{"type": "MeshRenderer", "size": [8, 1, 20]}]}]})");
        Write("levels/good.json", R"({"bossLife": 80, "blockSequence": ["blocks/road", "blocks/road"],
            "skyboxMaterial": {"horizon": [1, 0.8, 0.8], "top": [0.4, 0.1, 0.1]}, "enableFog": true,
            "fogColor": [0.5, 0.2, 0.2, 1], "fogRange": [25, 90], "backgroundView": "CristalStones",
            "groundColor": [0.3, 0.1, 0.1, 1]})");
        Write("levels/empty.json", R"({"blockSequence": []})");
        Write("levels/unmeasurable.json", R"({"blockSequence": ["blocks/road", "blocks/bare"]})");
        // This sky mixes color, which belongs to a plain sky, with the gradient's top and gives no
        // horizon, so it is neither a full solid nor a full gradient.
        Write("levels/badsky.json", R"({"skyboxMaterial": {"color": [1, 1, 1], "top": [0, 0, 1]}})");
        // The range runs from 5 down to 2. Equal ends are fine, as the next door shows with 2 to
        // 2.
        Write("prefabs/doors/backwards.json", R"({"name": "Door", "components": [
            {"type": "DecisionDoor", "operate": "Subtract", "numRange": [5, 2]}]})");
        Write("prefabs/doors/fine.json", R"({"name": "Door", "components": [
            {"type": "DecisionDoor", "operate": "Divide", "numRange": [2, 2]}]})");
        // A door pair made from one template: the variants override the operations, and a label
        // the file spells must agree with them.
        Write("prefabs/doors/pair.json", R"({"name": "Pair", "children": [
            {"name": "L", "components": [{"type": "DecisionDoor", "operate": "Add", "numRange": [10, 10],
                                          "label": "+10", "linkedDoor": "R"}]},
            {"name": "R", "components": [{"type": "DecisionDoor", "operate": "Multiply", "numRange": [2, 2],
                                          "linkedDoor": "L"}]}]})");
        Write("prefabs/doors/pair_relabelled.json", R"({"prefab": "doors/pair", "overrides": [
            {"path": "L", "type": "DecisionDoor", "fields": {"operate": "Subtract", "numRange": [5, 5], "label": "-5"}},
            {"path": "R", "type": "DecisionDoor", "fields": {"numRange": [3, 3], "label": "\u00d73"}}]})");
        Write("prefabs/doors/pair_stale_label.json", R"({"prefab": "doors/pair", "overrides": [
            {"path": "L", "type": "DecisionDoor", "fields": {"operate": "Multiply", "numRange": [2, 2]}}]})");
        // R stays a multiplication by 2, so "+2" has the right number but the wrong sign.
        Write("prefabs/doors/pair_wrong_label.json", R"({"prefab": "doors/pair", "overrides": [
            {"path": "R", "type": "DecisionDoor", "fields": {"label": "+2"}}]})");
        // Two fields are bad in one file and both must be reported, so checking can't stop at the
        // first.
        Write("prefabs/ui/bad_hud.json", R"({"name": "HUD", "components": [
            {"type": "RunningUi", "progressCapability": 0, "colorConfig": []}]})");
        Write("prefabs/ui/good_hud.json", R"({"name": "HUD", "components": [
            {"type": "RunningUi", "progressCapability": 20, "colorConfig": [[1, 0, 0], [0, 1, 0]]}]})");
        // Made last, so the types are registered and the files written before the library can look
        // for either.
        library = std::make_unique<engine::content::Library>(root, registry);
    }
    void TearDown() override { fs::remove_all(root); }

    void Write(const std::string& relative, const std::string& text) {
        fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the text is
        // written out before Write returns.
        std::ofstream(file) << text;
    }

    // The name is the path below levels without .json. The record itself is dropped, because the
    // messages are what the tests compare.
    std::vector<std::string> LevelErrors(const std::string& name) {
        std::vector<std::string> errors;
        library->GetAssetRecord(typeid(Core::Level), name, &errors);
        return errors;
    }
    std::vector<std::string> PrefabErrors(const std::string& name) {
        std::vector<std::string> errors;
        library->GetPrefab(name, errors);
        return errors;
    }
    // Both texts must occur in the same message. Searching for them separately would also pass
    // when one message names the file and an unrelated one names the field.
    static bool AnyContains(const std::vector<std::string>& lines, const std::string& a, const std::string& b) {
        for (const auto& l : lines) {
            if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(LevelContentTest, AWellFormedLevelLoadsWithItsEnvironment) {
    auto level = library->GetAsset<Core::Level>("good");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->bossLife, 80);
    EXPECT_EQ(level->blockSequence.size(), 2u);
    EXPECT_TRUE(level->skyboxMaterial.set && level->skyboxMaterial.gradient);
    // The file gives three numbers for top, so this also pins the missing alpha to 1.
    EXPECT_EQ(level->skyboxMaterial.topColor, engine::Color(0.4f, 0.1f, 0.1f, 1));
    EXPECT_EQ(level->fogRange, std::make_pair(25.0f, 90.0f));
    EXPECT_EQ(level->backgroundView, Core::BackgroundView::CristalStones);

    auto empty = library->GetAsset<Core::Level>("empty");
    ASSERT_NE(empty, nullptr);  // no blocks is allowed: it builds nothing
    EXPECT_FALSE(empty->skyboxMaterial.set);
    EXPECT_TRUE(PrefabErrors("doors/fine").empty());
    EXPECT_TRUE(PrefabErrors("doors/pair").empty());
    EXPECT_TRUE(PrefabErrors("doors/pair_relabelled").empty()) << ::testing::PrintToString(PrefabErrors("doors/pair_relabelled"));
    EXPECT_TRUE(PrefabErrors("ui/good_hud").empty());
}

TEST_F(LevelContentTest, ContentThatCannotWorkIsRefusedNamingTheFileAndField) {
    struct Case {
        std::vector<std::string> errors;
        std::string file;
        std::string field;
    };
    // The rows are filled from the top before the loop starts. bad_hud is requested twice, so a
    // refused prefab must report its errors again the second time.
    const Case cases[] = {
        {LevelErrors("unmeasurable"), "unmeasurable.json", "blockSequence[1]"},
        {LevelErrors("badsky"), "badsky.json", "skyboxMaterial"},
        {PrefabErrors("doors/backwards"), "backwards.json", "numRange"},
        // The template's "+10" left on a door the variant turned into x2, and a label typed wrong.
        {PrefabErrors("doors/pair_stale_label"), "pair_stale_label.json", "label"},
        {PrefabErrors("doors/pair_wrong_label"), "pair_wrong_label.json", "label"},
        {PrefabErrors("ui/bad_hud"), "bad_hud.json", "progressCapability"},
        {PrefabErrors("ui/bad_hud"), "bad_hud.json", "colorConfig"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(AnyContains(c.errors, c.file, c.field)) << c.file << " / " << c.field << ":\n"
                                                           << ::testing::PrintToString(c.errors);
    }
    // LevelErrors has already asked for this level once, and a later typed request must still give
    // null instead of a partly valid level.
    EXPECT_EQ(library->GetAsset<Core::Level>("unmeasurable"), nullptr);
}

}  // namespace
