// The sounds of the local stand-ins' screens (opening, closing, the count-down of an ad), played
// through the scene's sound player. They follow the player's sound setting, not the mute the ad
// manager puts on the game around a full-screen ad.
#pragma once

struct OverlaySounds {
    static constexpr const char* Open = "overlayopen";
    static constexpr const char* Close = "overlayclose";
    static constexpr const char* Tick = "overlaytick";

    // Plays `clip` when the game's sound was on (`gameVolume` > 0); true when it started.
    static bool play(const char* clip, float gameVolume);
};
