/*
 * Derives a clip's playback position on demand. Play stores a clip index and the world time, and
 * the getters subtract that start from the current time. Attaching while active, or becoming
 * active later, starts the default clip through Play.
 */
#include "engine/anim/VertexAnimationPlayer.h"

#include <cmath>

#include "engine/core/World.h"

namespace engine {

int VertexAnimationPlayer::FindClip(std::string_view clipName) const {
    for (size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].name == clipName) return static_cast<int>(i);
    }
    return -1;
}

bool VertexAnimationPlayer::Play(std::string_view clipName) {
    const int index = FindClip(clipName);
    if (index < 0) return false;
    m_current = index;
    m_startTime = GetWorld().GetTime().time;
    return true;
}

bool VertexAnimationPlayer::SetDefaultClip(std::string_view clipName) {
    if (FindClip(clipName) < 0) return false;
    defaultClip = std::string(clipName);
    return true;
}

const VertexAnimationClip* VertexAnimationPlayer::GetCurrentClip() const {
    // clips is public and may shrink after Play, so the index is checked again here; out of range
    // gives null, and the time getters then return 0.
    return m_current >= 0 && m_current < static_cast<int>(clips.size())
               ? &clips[static_cast<size_t>(m_current)]
               : nullptr;
}

float VertexAnimationPlayer::GetCurrentTime() const {
    if (!GetCurrentClip()) return 0.0f;
    return static_cast<float>(GetWorld().GetTime().time - m_startTime);
}

float VertexAnimationPlayer::GetNormalizedTime() const {
    const VertexAnimationClip* clip = GetCurrentClip();
    if (!clip || !(clip->length > 0)) return 0.0f;
    // With length 2 and 5 seconds elapsed, n is 2.5: a looping clip gives 0.5, others 1.
    const double n = (GetWorld().GetTime().time - m_startTime) / clip->length;
    return static_cast<float>(clip->loop ? n - std::floor(n) : std::min(n, 1.0));
}

void VertexAnimationPlayer::PlayDefault() {
    if (!defaultClip.empty()) Play(defaultClip);
}

void VertexAnimationPlayer::OnAttach() {
    m_wasActive = IsEnabled() && gameObject().IsActiveInHierarchy();
    if (m_wasActive) PlayDefault();
}

void VertexAnimationPlayer::OnActivationChanged() {
    const bool active = IsEnabled() && gameObject().IsActiveInHierarchy();
    // Only a change from inactive to active restarts the default; a repeated call while active
    // leaves the running clip alone.
    if (active && !m_wasActive) PlayDefault();
    m_wasActive = active;
}

}  // namespace engine
