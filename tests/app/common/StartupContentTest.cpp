// A broken content file stops the game before its first frame, with the file, the JSON path and
// the problem, also when the file is a template only used later in a run (a popup, the member).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/common/GameSession.h"
#include "engine/platform/ScopedLogCapture.h"

namespace cellstorm::app {
namespace {

namespace fs = std::filesystem;

/// A copy of the shipped content (named "content") and an empty data directory.
class ContentCopy {
public:
    ContentCopy() {
        static std::atomic<int> counter{0};
        m_base = fs::temp_directory_path() /
                 ("cellstorm-startup-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A folder of this name may be left by a killed run whose process id came round again.
        fs::remove_all(m_base);
        fs::create_directories(m_base);
        fs::copy(CELLSTORM_CONTENT_DIR, Root(), fs::copy_options::recursive);
    }
    ~ContentCopy() {
        std::error_code ec;
        fs::remove_all(m_base, ec);
    }
    fs::path Root() const { return m_base / "content"; }
    fs::path DataDir() const { return m_base / "data"; }

    /// Replaces the first `from` in a content file by `to`.
    void Edit(const fs::path& relative, const std::string& from, const std::string& to) const {
        std::ifstream in(Root() / relative);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        const size_t at = s.find(from);
        ASSERT_NE(at, std::string::npos) << relative << " has no " << from;
        s.replace(at, from.size(), to);
        std::ofstream(Root() / relative, std::ios::trunc) << s;
    }

private:
    fs::path m_base;
};

struct BrokenTemplate {
    const char* file;
    const char* from;
    const char* to;
    const char* message;  // a line of the start-up error
};

TEST(StartupContent, ABrokenTemplateStopsTheGameBeforeTheFirstFrame) {
    const BrokenTemplate cases[] = {
        {"prefabs/popups/Settlement_Victory.json", R"("type": "Image")", R"("type": "VictoryBanner")",
         R"(content/prefabs/popups/Settlement_Victory.json: components[2]: unknown component type "VictoryBanner")"},
        {"prefabs/crowd/member.json", R"("type": "CapsuleCollider")", R"("type": "CapsuleColider")",
         R"(content/prefabs/crowd/member.json: components[2]: unknown component type "CapsuleColider" (did you mean "CapsuleCollider"?))"},
        {"prefabs/crowd/member.json", R"("radius": 0.55)", R"("radius": -1e308)",
         R"(content/prefabs/crowd/member.json: components[2].radius: -1e+308 is too large for this field (at most about 3.4e38))"},
    };
    for (const BrokenTemplate& c : cases) {
        ContentCopy copy;
        copy.Edit(c.file, c.from, c.to);
        Options options;
        options.contentDir = copy.Root();
        options.dataDir = copy.DataDir();
        engine::ScopedLogCapture capture;
        GameSession session;
        std::string error;
        EXPECT_FALSE(session.Start(options, /*headless=*/true, error)) << c.file;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(StartupContent, TheShippedContentPassesTheCheck) {
    Options options;
    ContentCopy copy;
    options.contentDir = copy.Root();
    options.dataDir = copy.DataDir();
    engine::ScopedLogCapture capture;
    GameSession session;
    std::string error;
    EXPECT_TRUE(session.Start(options, /*headless=*/true, error)) << error;
}

}  // namespace
}  // namespace cellstorm::app
