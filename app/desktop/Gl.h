#pragma once
/// The player's OpenGL: 3.3 core through libepoxy on the desktop, WebGL 2 (OpenGL ES 3.0) in the
/// browser. Include this first, before any other GL or SDL header. The two share every call the
/// player makes; shaders are written once and compiled under the header line for each.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace cellstorm::app::desktop {

#ifdef __EMSCRIPTEN__
/// The GLSL version line the UI renderer is started with.
inline constexpr const char* kGlslVersion = "#version 300 es";
/// Put before every shader source: the version, and the precisions GLSL ES asks for.
inline constexpr const char* kShaderHeader =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
inline constexpr const char* kGlslVersion = "#version 330";
inline constexpr const char* kShaderHeader = "#version 330 core\n";
#endif

}  // namespace cellstorm::app::desktop
