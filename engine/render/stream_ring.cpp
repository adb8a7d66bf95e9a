/*
 * Gives each write a position that keeps counting up, so the bytes in use are the head less the
 * oldest position in flight. A refused place() changes nothing, so the caller can retire or grow
 * and ask again.
 */
#include "engine/render/stream_ring.h"

#include <algorithm>

namespace engine {

std::optional<size_t> StreamRing::place(size_t bytes) {
    if (capacity_ == 0 || bytes > capacity_) return std::nullopt;
    // With 4096 bytes and the head at 4000, a write of 200 moves to position 4096, offset 0; it
    // fits if the oldest position is at least 200.
    uint64_t at = (head_ + kAlign - 1) / kAlign * kAlign;
    // A write is never split: one that would run past the end starts the next lap.
    if (at % capacity_ + bytes > capacity_) at += capacity_ - at % capacity_;
    const uint64_t oldest = frames_.empty() ? frameStart_ : frames_.front();
    if (at + bytes - oldest > capacity_) return std::nullopt;
    head_ = at + bytes;
    return static_cast<size_t>(at % capacity_);
}

void StreamRing::grow(size_t bytes) {
    // The extra kAlign covers padding before the next write.
    const size_t frameBytes = static_cast<size_t>(head_ - frameStart_) + bytes + kAlign;
    size_t want = std::max(frameBytes * kFramesHeld, capacity_ * 2);
    want = (want + 4095) / 4096 * 4096;
    capacity_ = want;
    frames_.clear();
    head_ = frameStart_ = 0;
}

bool StreamRing::endFrame() {
    if (head_ == frameStart_) return false;
    frames_.push_back(frameStart_);
    frameStart_ = head_;
    return true;
}

void StreamRing::retireOldest() {
    if (!frames_.empty()) frames_.pop_front();
}

void StreamRing::reset() {
    frames_.clear();
    head_ = frameStart_ = 0;
    capacity_ = 0;
}

}  // namespace engine
