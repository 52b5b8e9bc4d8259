// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "app/desktop/Screenshot.h"

using namespace cellstorm::app::desktop;

namespace {

// Checks the helpers that turn and save pictures: rows are flipped in memory, a PNG is written and
// decoded again with stb_image, and two writes that cannot work have to fail with a message. The
// tests share no state; the one that leaves files on disk uses a directory named after the process
// and removes it before and after.
TEST(ScreenshotTest, FlippingReversesRowsAndKeepsEachRowIntact) {
    struct Case {
        int width, height;
    };
    // An even number of rows, an odd one whose middle row stays in place, and a single pixel. The
    // largest case has 36 bytes, so no value repeats and a misplaced byte shows.
    for (Case c : {Case{3, 4}, Case{2, 5}, Case{1, 1}}) {
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width * c.height * 3));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
        std::vector<uint8_t> flipped = pixels;
        FlipRows(flipped, c.width, c.height, 3);
        const size_t row = static_cast<size_t>(c.width) * 3;
        for (int y = 0; y < c.height; ++y) {
            for (size_t i = 0; i < row; ++i) {
                ASSERT_EQ(flipped[y * row + i], pixels[(c.height - 1 - y) * row + i]) << c.width << "x" << c.height;
            }
        }
    }
}

TEST(ScreenshotTest, APngReadsBackAsWritten) {
    RgbImage image;
    image.width = 5;
    image.height = 3;
    for (int i = 0; i < 15; ++i) image.pixels.insert(image.pixels.end(), {uint8_t(i * 10), uint8_t(255 - i), uint8_t(i % 2 * 200)});
    auto file = std::filesystem::temp_directory_path() /
                ("cellstorm_desktop_test_" + std::to_string(::getpid())) / "nested" / "shot.png";
    // Removes the directory above "nested", so WritePng has to create both missing levels itself.
    std::filesystem::remove_all(file.parent_path().parent_path());
    std::string error;
    ASSERT_TRUE(WritePng(file, image, error)) << error;
    int w = 0, h = 0, n = 0;
    unsigned char* read = stbi_load(file.c_str(), &w, &h, &n, 3);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    // PNG is lossless, so all 5 × 3 × 3 = 45 bytes must match exactly.
    EXPECT_EQ(std::vector<uint8_t>(read, read + 45), image.pixels);
    stbi_image_free(read);
    std::filesystem::remove_all(file.parent_path().parent_path());
}

TEST(ScreenshotTest, WritingFailsWithAReasonInsteadOfCrashing) {
    std::string error;
    // The path itself could be written to, so the failure has to come from the image without
    // pixels.
    EXPECT_FALSE(WritePng("/tmp/never.png", RgbImage{}, error));
    EXPECT_FALSE(error.empty());
    RgbImage one{1, 1, {1, 2, 3}};
    error.clear();
    EXPECT_FALSE(WritePng("/proc/cellstorm/none.png", one, error));
    EXPECT_NE(error.find("/proc/cellstorm/none.png"), std::string::npos);
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
