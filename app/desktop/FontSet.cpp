/*
 * Fills ImGui's font atlas with one typeface at several sizes and hands out the best match for a
 * requested size. Load needs a current ImGui context and has to run before Pick, which returns
 * null pointers until then.
 */
#include "app/desktop/FontSet.h"

#include <imgui.h>

#include "engine/platform/Log.h"

namespace cellstorm::app::desktop {

std::optional<std::filesystem::path> FontSet::FindDejaVuSans() {
    static constexpr const char* kCandidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/local/share/fonts/DejaVuSans.ttf",
    };
    for (const char* candidate : kCandidates) {
        std::error_code ec;
        // The error_code overload does not throw, so a path that cannot be examined counts as
        // absent.
        if (std::filesystem::is_regular_file(candidate, ec)) return std::filesystem::path(candidate);
    }
    return std::nullopt;
}

bool FontSet::Load() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    std::optional<std::filesystem::path> file = FindDejaVuSans();
    if (file) {
        ImFontConfig config;
        config.OversampleH = 2;
        config.OversampleV = 1;
        for (size_t i = 0; i < kPixelSizes.size(); ++i) {
            m_fonts[i] = atlas->AddFontFromFileTTF(file->c_str(), kPixelSizes[i], &config,
                                                   atlas->GetGlyphRangesDefault());
            if (!m_fonts[i]) {
                // One failed size gives up the file altogether; the atlas is then cleared and
                // every slot refilled, so no pointer to a discarded font remains.
                file.reset();
                break;
            }
        }
    }
    m_dejaVu = file.has_value();
    if (!m_dejaVu) {
        engine::Log::Warning("DejaVu Sans not found (install fonts-dejavu-core); using the built-in font");
        atlas->Clear();
        ImFont* fallback = atlas->AddFontDefault();
        m_fonts.fill(fallback);
    }
    return m_dejaVu;
}

ImFont* FontSet::Pick(float pixelSize) const {
    for (size_t i = 0; i < kPixelSizes.size(); ++i) {
        // Relies on the sizes ascending: 30 picks 40, while 200 falls through to 112.
        if (kPixelSizes[i] >= pixelSize) return m_fonts[i];
    }
    return m_fonts.back();
}

}  // namespace cellstorm::app::desktop
