// A small multicast event for SDK callbacks: handlers run in subscription order, synchronously.
#pragma once

#include <functional>
#include <vector>

namespace engine::sdk {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    void subscribe(Handler h) { handlers_.push_back(std::move(h)); }
    void operator+=(Handler h) { subscribe(std::move(h)); }
    void raise(Args... args) const {
        // A copy, so a handler may subscribe more without invalidating the walk.
        auto hs = handlers_;
        for (auto& h : hs) h(args...);
    }
    size_t size() const { return handlers_.size(); }
    void clear() { handlers_.clear(); }

private:
    std::vector<Handler> handlers_;
};

}  // namespace engine::sdk
