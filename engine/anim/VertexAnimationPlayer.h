#pragma once
/// Plays baked vertex animation clips (run, idle, attack...) on crowd members.
///
/// Nothing ticks per member: the player keeps which clip runs and the scaled game time at which it
/// started, and the renderer poses the mesh from the clip name and GetCurrentTime(). Thousands of
/// members cost nothing per frame until they are drawn.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

struct VertexAnimationClip {
    std::string name;
    /// Seconds.
    float length = 1;
    bool loop = true;

    const std::string& GetName() const { return name; }
};

class VertexAnimationPlayer final : public Component {
public:
    std::vector<VertexAnimationClip> clips;
    /// Played whenever the object becomes active (and when it is attached active).
    std::string defaultClip;

    /// Restarts the named clip; false (nothing changes) when there is no clip of that name.
    bool Play(std::string_view clipName);
    /// False when there is no clip of that name (the default is left as it was).
    bool SetDefaultClip(std::string_view clipName);

    const std::vector<VertexAnimationClip>& GetClips() const { return clips; }
    /// The playing clip; null before anything was played.
    const VertexAnimationClip* GetCurrentClip() const;
    /// Scaled seconds since the current clip started (0 when none plays).
    float GetCurrentTime() const;
    /// Time within the clip over its length: wraps for a looping clip, stops at 1 otherwise.
    float GetNormalizedTime() const;

protected:
    void OnAttach() override;
    void OnActivationChanged() override;

private:
    int FindClip(std::string_view clipName) const;
    void PlayDefault();

    int m_current = -1;
    double m_startTime = 0;
    bool m_wasActive = false;
};

}  // namespace engine
