#pragma once
/// Saving the back buffer as a PNG (the --screenshot flag).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cellstorm::app::desktop {

/// Tightly packed 8-bit RGB pixels, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

/// Reverses the order of the rows in place (OpenGL reads bottom row first).
void FlipRows(std::vector<uint8_t>& pixels, int width, int height, int channels);
/// Reads the current GL back buffer (call before swapping) as RGB, top row first.
RgbImage ReadBackBuffer(int width, int height);
/// Writes image as a PNG; false with error set when the file cannot be written.
bool WritePng(const std::filesystem::path& file, const RgbImage& image, std::string& error);

}  // namespace cellstorm::app::desktop
