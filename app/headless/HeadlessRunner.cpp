#include "app/headless/HeadlessRunner.h"

#include <cstdio>

namespace cellstorm::app {

int RunHeadless(const Options& options) {
    (void)options;
    std::fprintf(stderr, "cellstorm: the headless runner is being assembled\n");
    return 1;
}

}  // namespace cellstorm::app
