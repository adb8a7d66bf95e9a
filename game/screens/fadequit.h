// Leaving the game: the screen fades to black and the run ends when the fade finishes, so the
// player sees the game go rather than vanish. The main menu's back key (Escape on a desktop)
// calls it; nothing else in the game quits.
#pragma once

class FadeEffects;

class fadequit {
public:
    // Starts the fade; a second call while it runs changes nothing, so a repeated back key
    // cannot restart it. With no screen fade in the scene the run ends at once.
    static void begin();
    static bool quitting() { return isQuitting; }
    static void resetStatics() { isQuitting = false; }

private:
    static void onFadeFinished(FadeEffects* fade);
    static inline bool isQuitting = false;
};
