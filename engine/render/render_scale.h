// How large the world's cameras draw, as a share of the window: 1 draws at the window's own
// pixels; below 1 the perspective cameras draw into a smaller picture that is stretched over the
// window, and what is drawn after them (the HUD, the GUI, text, fades) keeps the window's pixels.
// "auto" follows the frame rate: a step of 0.1 down when the last second missed the target, back
// up when a second had room for the larger picture, never below 0.5.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class RenderScale {
public:
    static constexpr float kMin = 0.5f;
    static constexpr float kMax = 1.0f;
    static constexpr float kStep = 0.1f;

    // The scale the renderer draws at this frame.
    static float current() { return current_; }
    static bool isAuto() { return auto_; }
    // A fixed scale, clamped to [kMin, kMax]; or Auto, which starts at the largest.
    static void setFixed(float s);
    static void setAuto();
    // "auto" or a number from 0.5 to 1 (as the command line and the stored setting say it); an
    // unknown text is an error naming it.
    static bool apply(std::string_view text, std::string& error);
    static std::optional<float> parseFixed(std::string_view text);
    // "auto" or the fixed scale, e.g. "0.75".
    static std::string describe();

    // One presented frame, for Auto: `interval` is the time since the last one was presented,
    // `busy` the part of it spent making and handing over the frame (not waiting for the cap),
    // `target` the frame time wanted. Changes the scale at most once a second.
    static void frameShown(double interval, double busy, double target);

    static void reset();

private:
    static void change(float s, const char* why);
    static inline float current_ = 1.0f;
    static inline bool auto_ = false;
    // The second being gathered for Auto.
    static inline double windowTime_ = 0;
    static inline int windowFrames_ = 0, windowMissed_ = 0, roomySeconds_ = 0;
    static inline double windowBusyMax_ = 0;
    static inline float failed_ = 0;  // the last scale Auto stepped down from
    static inline int hold_ = 0, holdSeconds_ = 0;
};

}  // namespace engine
