#pragma once
/// Internal to engine/render: Debian's tinygltf header with the options every user of it shares.
/// Images are never decoded (models take their colours from materials and vertices), so the stb
/// image code stays out; JSON goes through the nlohmann library the engine already uses.

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>
