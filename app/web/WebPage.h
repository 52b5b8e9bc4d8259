#pragma once
/// The browser flavour's entry point: the desktop player in a page, one frame per animation frame.

namespace cellstorm::app {

/// Reads the page's URL parameters, starts the player on the page's canvas and hands the frames to
/// the browser. Returns at once (the page goes on running); non-zero when the game cannot start.
int RunWeb();

}  // namespace cellstorm::app
