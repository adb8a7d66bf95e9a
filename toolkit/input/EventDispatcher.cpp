#include "toolkit/input/EventDispatcher.h"

#include <algorithm>

void EventDispatcher::AttachListener(const EventListener& l) {
    if (!HasListener(l)) delegates.push_back(l);
}

void EventDispatcher::RemoveListener(const EventListener& l) {
    auto it = std::find(delegates.begin(), delegates.end(), l);
    if (it == delegates.end()) return;
    if (dispatching) {
        // Keeps the running loop on the listener after the current one (see run()).
        --idx;
        --count;
    }
    delegates.erase(it);
}

bool EventDispatcher::HasListener(const EventListener& l) const {
    return std::find(delegates.begin(), delegates.end(), l) != delegates.end();
}

void EventDispatcher::Dispatch(const std::vector<std::any>& args) { run(&args); }

void EventDispatcher::Dispatch(std::any arg) {
    std::vector<std::any> args;
    args.push_back(std::move(arg));
    run(&args);
}

void EventDispatcher::Dispatch() { run(nullptr); }

void EventDispatcher::run(const std::vector<std::any>* args) {
    // A dispatch from inside a listener gets its own loop; the outer one resumes where it was.
    struct Restore {
        EventDispatcher& d;
        bool wasDispatching;
        int savedIdx, savedCount;
        ~Restore() {
            d.dispatching = wasDispatching;
            if (wasDispatching) {
                d.idx = savedIdx;
                d.count = savedCount;
            }
        }
    } restore{*this, dispatching, idx, count};

    dispatching = true;
    count = static_cast<int>(delegates.size());
    idx = 0;
    while (idx < count && idx < static_cast<int>(delegates.size())) {
        // Removing two listeners from inside one call would step idx below the list; the
        // loop resumes at the first listener instead of reading before it.
        if (idx < 0) idx = 0;
        EventListener l = delegates[static_cast<size_t>(idx)];  // a copy: the list may change under the call
        l(args);
        ++idx;
    }
}

std::string EventDispatcher::ToString() const { return "[EventsDispatcher] " + std::to_string(delegates.size()); }
