#pragma once
/// Frame and game time as the world advances it.

namespace engine {

struct Time {
    /// Seconds of scaled time this frame (the fixed step length inside FixedUpdate and physics).
    float deltaTime = 0;
    /// Seconds of real time this frame, after the cap.
    float unscaledDeltaTime = 0;
    /// Length of one physics step in seconds.
    float fixedDeltaTime = 0.02f;
    /// Multiplier from real to game time; 0 pauses game time, physics, tweens and scaled waits.
    float timeScale = 1.0f;
    /// Longest real frame the world accepts; a slower frame is treated as this long.
    float maximumDeltaTime = 0.1f;
    /// Scaled seconds since the world started (the fixed time inside a physics step).
    double time = 0;
    /// Real seconds since the world started.
    double unscaledTime = 0;
    /// Scaled time at the last physics step.
    double fixedTime = 0;
    /// Frames ticked so far; the first Tick is frame 1.
    int frameCount = 0;
    bool inFixedTimeStep = false;
};

}  // namespace engine
