#pragma once
/// Mesa's OpenGL drivers keep a few allocations for the life of the process and unload the module
/// that made them, so a leak-checking build (AddressSanitizer) reports them with no module to
/// suppress them by. While one of these guards lives, allocations are not counted as leaks; the
/// player holds one only around driver start-up (the window, the context, the shaders).

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace cellstorm::app::desktop {

class DriverAllocations {
public:
#if defined(__SANITIZE_ADDRESS__)
    DriverAllocations() { __lsan_disable(); }
    ~DriverAllocations() { __lsan_enable(); }
#else
    // Not defaulted, so a guard that does nothing is still not an "unused variable".
    DriverAllocations() {}
    ~DriverAllocations() {}
#endif
    DriverAllocations(const DriverAllocations&) = delete;
    DriverAllocations& operator=(const DriverAllocations&) = delete;
};

}  // namespace cellstorm::app::desktop
