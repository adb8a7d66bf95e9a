#include "engine/render/render_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/core/resets.h"

namespace engine {
namespace {
// Scales are kept on the tenths, so a step up after a step down lands where it started.
float tenths(float s) { return std::round(std::clamp(s, RenderScale::kMin, RenderScale::kMax) * 10.0f) / 10.0f; }

// A frame later than this share of the target was missed; the look of a step up is paid for only
// when a whole second would still have kept this much room at the larger picture.
constexpr double kLate = 1.25;
constexpr double kRoom = 0.8;
constexpr double kMissedShare = 0.1;  // more than this share of a second's frames late: step down
constexpr int kRoomySecondsToGrow = 2;
}  // namespace

void RenderScale::change(float s, const char* why) {
    s = tenths(s);
    windowTime_ = 0;
    windowFrames_ = windowMissed_ = 0;
    windowBusyMax_ = 0;
    if (s == current_) return;
    current_ = s;
    if (trace::enabled()) trace::emit("render_scale", {{"scale", s}, {"auto", auto_}, {"why", why}});
}

void RenderScale::setFixed(float s) {
    auto_ = false;
    failed_ = 0;
    hold_ = holdSeconds_ = 0;
    roomySeconds_ = 0;
    change(s, "set");
}

void RenderScale::setAuto() {
    if (!auto_) change(kMax, "set");
    auto_ = true;
    failed_ = 0;
    hold_ = holdSeconds_ = 0;
    roomySeconds_ = 0;
}

std::optional<float> RenderScale::parseFixed(std::string_view text) {
    float v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    if (v < kMin - 1e-6f || v > kMax + 1e-6f) return std::nullopt;
    return v;
}

bool RenderScale::apply(std::string_view text, std::string& error) {
    if (text == "auto") {
        setAuto();
        return true;
    }
    if (const auto v = parseFixed(text)) {
        setFixed(*v);
        return true;
    }
    error = "expected auto or a scale from 0.5 to 1, got " + log::quote(std::string(text));
    return false;
}

std::string RenderScale::describe() {
    if (auto_) return "auto";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2g", static_cast<double>(current_));
    return buf;
}

void RenderScale::frameShown(double interval, double busy, double target) {
    if (!auto_ || target <= 0 || interval <= 0) return;
    windowTime_ += interval;
    ++windowFrames_;
    if (interval > target * kLate) ++windowMissed_;
    windowBusyMax_ = std::max(windowBusyMax_, busy);
    if (windowTime_ < 1.0) return;
    const float s = current_;
    const bool missed = static_cast<double>(windowMissed_) > kMissedShare * windowFrames_;
    // The pixels' share of a frame grows with the area: the busiest frame, grown so, must fit.
    const double grown = (static_cast<double>(s) + kStep) / static_cast<double>(s);
    const bool roomy = windowMissed_ == 0 && windowBusyMax_ * grown * grown <= kRoom * target;
    roomySeconds_ = roomy ? roomySeconds_ + 1 : 0;
    if (holdSeconds_ > 0) --holdSeconds_;
    if (missed && s > kMin) {
        // Going back up to a scale that was too slow waits, longer each time it fails again: a
        // frame's time seen from here leaves out what the driver does on its own threads, so
        // the room it shows can be room that is not there.
        hold_ = s == failed_ ? std::min(hold_ * 2, 64) : 4;
        failed_ = s;
        holdSeconds_ = hold_;
        roomySeconds_ = 0;
        change(s - kStep, "slow");
    } else if (roomySeconds_ >= kRoomySecondsToGrow && s < kMax && (holdSeconds_ == 0 || s + kStep < failed_ - 0.01f)) {
        roomySeconds_ = 0;
        change(s + kStep, "room");
    } else {
        change(s, "");
    }
}

void RenderScale::reset() {
    current_ = 1.0f;
    failed_ = 0;
    hold_ = holdSeconds_ = 0;
    auto_ = false;
    roomySeconds_ = 0;
    windowTime_ = 0;
    windowFrames_ = windowMissed_ = 0;
    windowBusyMax_ = 0;
}

}  // namespace engine

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::RenderScale::reset(); }};
}  // namespace
