# The browser flavour (CELLSTORM_WEB, configured through emcmake): the same engine, game and
# desktop player compiled to WebAssembly with WebGL 2. Debian's header-only libraries are used
# from /usr/include through a folder of links holding only them (the host's other headers must
# not be seen by the cross compiler); SDL2 and Dear ImGui come from scripts/web.sh, which builds
# them from Debian's sources.

set(CELLSTORM_WEB_SDL2 "" CACHE PATH "SDL2 built for WebAssembly (install prefix)")
set(CELLSTORM_WEB_IMGUI "" CACHE PATH "Dear ImGui built for WebAssembly (prefix with include/ and lib/)")
if(NOT EXISTS "${CELLSTORM_WEB_SDL2}/lib/libSDL2.a" OR NOT EXISTS "${CELLSTORM_WEB_IMGUI}/lib/libimgui.a")
  message(FATAL_ERROR "The browser flavour is built by scripts/web.sh (it builds SDL2 and Dear ImGui first)")
endif()

set(CELLSTORM_TESTS OFF CACHE BOOL "" FORCE)
set(CELLSTORM_BENCH OFF CACHE BOOL "" FORCE)

set(WEB_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${WEB_HEADERS}")
foreach(entry glm nlohmann fmt stb tiny_gltf.h)
  if(EXISTS "/usr/include/${entry}" AND NOT EXISTS "${WEB_HEADERS}/${entry}")
    file(CREATE_LINK "/usr/include/${entry}" "${WEB_HEADERS}/${entry}" SYMBOLIC)
  endif()
endforeach()

add_library(web_glm INTERFACE)
target_include_directories(web_glm SYSTEM INTERFACE "${WEB_HEADERS}")
add_library(glm::glm ALIAS web_glm)
add_library(web_json INTERFACE)
target_include_directories(web_json SYSTEM INTERFACE "${WEB_HEADERS}")
add_library(nlohmann_json::nlohmann_json ALIAS web_json)
add_library(web_fmt INTERFACE)
target_include_directories(web_fmt SYSTEM INTERFACE "${WEB_HEADERS}")
target_compile_definitions(web_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS web_fmt)
add_library(web_threads INTERFACE)
add_library(Threads::Threads ALIAS web_threads)

add_library(web_sdl2 INTERFACE)
target_include_directories(web_sdl2 SYSTEM INTERFACE "${CELLSTORM_WEB_SDL2}/include/SDL2")
target_link_libraries(web_sdl2 INTERFACE "${CELLSTORM_WEB_SDL2}/lib/libSDL2.a")
add_library(web_imgui INTERFACE)
target_include_directories(web_imgui SYSTEM INTERFACE "${CELLSTORM_WEB_IMGUI}/include")
target_link_libraries(web_imgui INTERFACE "${CELLSTORM_WEB_IMGUI}/lib/libimgui.a" web_sdl2)
add_library(web_stb INTERFACE)
target_include_directories(web_stb SYSTEM INTERFACE "${WEB_HEADERS}/stb")

# Exceptions are off in emscripten unless asked for; the engine contains a faulty behaviour's
# exception, so both compiling and linking need them.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# clang 14 knows C++20 coroutines but emscripten's libc++ keeps them in std::experimental
# (engine/core/Coroutine.h picks that header); clang warns that this lookup is going away.
add_compile_options(-Wno-deprecated-experimental-coroutine)

# emcc's JavaScript passes need Debian's node modules (node-acorn and the like), which a node from
# elsewhere does not look for on its own.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

# The physics takes its SSE2 paths on x86-64; emscripten carries SSE2 over to WebAssembly SIMD, so
# the page runs the same arithmetic in the same order and a seeded game ends the same way as the
# native runner's (the scalar fallback's sums round differently). Needs a browser with WebAssembly
# SIMD (Chrome and Firefox since 2021, Safari since 16.4).
add_compile_options(-msimd128 -msse2)
