#pragma once
/// DejaVu Sans, found at run time and loaded into Dear ImGui's font atlas at a few pixel sizes;
/// text is drawn with the nearest size at or above the one asked for and scaled down to it.

#include <array>
#include <filesystem>
#include <optional>

struct ImFont;

namespace cellstorm::app::desktop {

class FontSet {
public:
    static constexpr std::array<float, 7> kPixelSizes = {14, 20, 28, 40, 56, 80, 112};

    /// Where DejaVu Sans is installed, if anywhere (the usual Debian and Fedora font folders).
    static std::optional<std::filesystem::path> FindDejaVuSans();

    /// Adds the sizes to the current ImGui context's atlas (before its texture is built). Without
    /// the font file, ImGui's built-in font stands in and false is returned (with a warning).
    bool Load();
    /// The font to draw pixelSize text with.
    ImFont* Pick(float pixelSize) const;
    bool HasDejaVu() const { return m_dejaVu; }

private:
    std::array<ImFont*, kPixelSizes.size()> m_fonts{};
    bool m_dejaVu = false;
};

}  // namespace cellstorm::app::desktop
