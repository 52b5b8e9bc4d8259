#include "app/common/Main.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/common/Options.h"
#include "app/headless/HeadlessRunner.h"

#ifdef CELLSTORM_HAS_DESKTOP
#include "app/desktop/DesktopPlayer.h"
#endif
#ifdef __EMSCRIPTEN__
#include "app/web/WebPage.h"
#endif

namespace cellstorm::app {

namespace {

#if !defined(CELLSTORM_HAS_DESKTOP) && defined(CELLSTORM_DESKTOP_PLAYER)
// The headless executable links none of the desktop libraries (SDL, OpenGL, audio, X11,
// Wayland), so a headless run maps none of them. A window is the desktop player's job: it is the
// executable beside this one, started in this process's place with the same arguments. Returns
// only when it cannot be started.
int StartDesktopPlayer(int argc, char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path player = (ec ? std::filesystem::path(argv[0]) : self).parent_path() /
                                         CELLSTORM_DESKTOP_PLAYER;
    std::vector<char*> args;
    std::string playerPath = player.string();
    args.push_back(playerPath.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(playerPath.c_str(), args.data());
    std::fprintf(stderr, "cellstorm: cannot start the desktop player %s: %s\n", playerPath.c_str(),
                 std::strerror(errno));
    return 1;
}
#endif

}  // namespace

int Main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
    // In a page the flags come from the URL.
    (void)argc;
    (void)argv;
    return RunWeb();
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ParseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "cellstorm: %s\nTry 'cellstorm --help'.\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
#if defined(CELLSTORM_HAS_DESKTOP)
    if (!options->headless) return RunDesktop(*options);
#elif defined(CELLSTORM_DESKTOP_PLAYER)
    if (!options->headless) return StartDesktopPlayer(argc, argv);
#else
    // A window, a screenshot or a desktop-only flag cannot be honoured here: say so, and how to run
    // instead, rather than play a game headless that nobody asked for.
    if (!options->headless) {
        std::fputs(
            "cellstorm: this build has no desktop player (configured with CELLSTORM_DESKTOP=OFF);\n"
            "run it with --headless, or build it with the desktop player to play in a window.\n",
            stderr);
        return 2;
    }
#endif
    return RunHeadless(*options);
}

}  // namespace cellstorm::app
