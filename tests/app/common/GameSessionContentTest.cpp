// The game checks all of its content before it builds anything: a broken model file stops the
// start with a message naming it, the same for the headless runner and the desktop player.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/common/GameSession.h"
#include "app/common/Options.h"
#include "engine/platform/Log.h"

namespace fs = std::filesystem;

namespace {

TEST(GameSessionContent, ABrokenModelFileStopsTheStartBeforeAnythingIsBuilt) {
    const fs::path dir = fs::temp_directory_path() / ("cellstorm_bad_model_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "content");
    fs::copy(CELLSTORM_CONTENT_DIR, dir / "content", fs::copy_options::recursive);
    // The member's model, cut short as a failed download would leave it.
    const fs::path model = dir / "content/models/cell.glb";
    const auto size = fs::file_size(model);
    fs::resize_file(model, size / 3);

    for (bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "desktop");
        cellstorm::app::Options options;
        options.contentDir = dir / "content";
        options.dataDir = dir / "data";
        options.ads = "none";
        cellstorm::app::GameSession session;
        std::string error;
        EXPECT_FALSE(session.Start(options, headless, error));
        EXPECT_NE(error.find("content/models/cell.glb"), std::string::npos) << error;
        EXPECT_NE(error.find("prefabs/crowd/member.json"), std::string::npos) << error;
    }

    // With the file whole again the same content starts.
    fs::copy_file(fs::path(CELLSTORM_CONTENT_DIR) / "models/cell.glb", model,
                  fs::copy_options::overwrite_existing);
    cellstorm::app::Options options;
    options.contentDir = dir / "content";
    options.dataDir = dir / "data";
    options.ads = "none";
    cellstorm::app::GameSession session;
    std::string error;
    EXPECT_TRUE(session.Start(options, true, error)) << error;
    fs::remove_all(dir);
}

}  // namespace
