// Where the per-frame vertex and index writes go in a buffer written round and round, without a
// GPU: each write after the last, back to the start when it would run past the end, and never
// over what a frame still in flight may read. The renderer ends each frame that wrote (and fences
// it); once the GPU is past a frame's fence it retires it, and its space is free again. Storage is
// asked for only when a write finds no room with nothing left in flight, so a steady game
// allocates nothing frame to frame and its buffers stop growing once they hold a frame's writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace engine {

class StreamRing {
public:
    // Offsets are kept to this, enough for any vertex attribute and index type.
    static constexpr size_t kAlign = 16;
    // Frames' worth of writes the storage holds when it grows: one drawn, one queued, one written.
    static constexpr size_t kFramesHeld = 3;

    size_t capacity() const { return capacity_; }
    // Where `bytes` go, or none: then either retire the oldest frame in flight (after waiting for
    // it) and ask again, or, with none in flight, grow.
    std::optional<size_t> place(size_t bytes);
    // New storage with room for this frame's writes so far and `bytes` more, kFramesHeld times
    // over; what was written before stays with the old storage for the draws that read it.
    void grow(size_t bytes);
    // The frame's writes are done; true when it wrote any, and so has to be fenced and retired.
    bool endFrame();
    size_t inFlight() const { return frames_.size(); }
    void retireOldest();
    void reset();  // no storage, nothing in flight

private:
    // Positions count up for ever; a position's place in the storage is it modulo the capacity.
    uint64_t head_ = 0, frameStart_ = 0;
    std::deque<uint64_t> frames_;  // each in-flight frame's first position, oldest first
    size_t capacity_ = 0;
};

}  // namespace engine
