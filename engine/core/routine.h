// Frame-stepped routines as C++20 coroutines: `co_await wait(1.0f)`, `co_await nextFrame()`.
// A routine belongs to the component that started it and ends with it. Routines do not nest
// (a routine cannot await another routine); the game never needs it.
#pragma once

#include <coroutine>
#include <exception>

namespace engine {

class Routine {
public:
    struct promise_type {
        double wakeAt = 0;     // engine time at which it may resume
        long wakeFrame = 0;    // first frame in which it may resume
        Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }  // runs at once up to its first wait
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            destroy();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    ~Routine() { destroy(); }

    bool done() const { return !h_ || h_.done(); }
    Handle handle() const { return h_; }
    void destroy() {
        if (h_) h_.destroy();
        h_ = nullptr;
    }

private:
    Handle h_;
};

namespace detail {
double routineNow();
long routineFrame();
}  // namespace detail

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wakeAt = detail::routineNow() + seconds;
        h.promise().wakeFrame = detail::routineFrame() + 1;
    }
    void await_resume() const noexcept {}
};
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wakeAt = 0;
        h.promise().wakeFrame = detail::routineFrame() + 1;
    }
    void await_resume() const noexcept {}
};

inline WaitSeconds wait(float seconds) { return {seconds}; }
inline NextFrame nextFrame() { return {}; }

}  // namespace engine
