/*
 * Reads the back buffer into a top-down RGB image and writes such images out as PNG files.
 */
#include "app/desktop/Gl.h"

#include "app/desktop/Screenshot.h"

#include <stb_image_write.h>

#include <algorithm>

namespace cellstorm::app::desktop {

void FlipRows(std::vector<uint8_t>& pixels, int width, int height, int channels) {
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(channels);
    // A buffer too short for the given size is left as it is.
    if (pixels.size() < row * static_cast<size_t>(height)) return;
    // The two rows meet in the middle: with height 5, rows 0 and 4 then 1 and 3 swap, and row 2
    // stays.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(row * top),
                         pixels.begin() + static_cast<std::ptrdiff_t>(row * (top + 1)),
                         pixels.begin() + static_cast<std::ptrdiff_t>(row * bottom));
    }
}

RgbImage ReadBackBuffer(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    glReadBuffer(GL_BACK);
    // By default GL pads rows to 4 bytes: at width 5 a row of 15 would take 16, overrunning the
    // tightly packed vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.pixels.data());
    FlipRows(image.pixels, width, height, 3);
    return image;
}

bool WritePng(const std::filesystem::path& file, const RgbImage& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() < static_cast<size_t>(image.width) * image.height * 3) {
        error = "no picture to write";
        return false;
    }
    if (file.has_parent_path()) {
        // A failure here is not reported by itself; it shows up when the write below fails.
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    if (stbi_write_png(file.string().c_str(), image.width, image.height, 3, image.pixels.data(), image.width * 3) == 0) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace cellstorm::app::desktop
