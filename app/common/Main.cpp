#include "app/common/Main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/common/Options.h"
#include "app/headless/HeadlessRunner.h"

#ifdef CELLSTORM_HAS_DESKTOP
#include "app/desktop/DesktopPlayer.h"
#endif

namespace cellstorm::app {

int Main(int argc, char** argv) {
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
#ifdef CELLSTORM_HAS_DESKTOP
    if (!options->headless) return RunDesktop(*options);
#else
    if (!options->headless) {
        std::fprintf(stderr, "cellstorm: this build has no desktop player; running headless.\n");
        options->headless = true;
    }
#endif
    return RunHeadless(*options);
}

}  // namespace cellstorm::app
