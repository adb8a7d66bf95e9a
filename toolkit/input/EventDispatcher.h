// A small multicast event: listeners of any parameter list, each attached at most once, called
// in attach order with one argument list; they may attach and remove listeners while a dispatch
// runs. A component owns one as a plain field. Not thread-safe; main thread only.
#pragma once

#include <any>
#include <string>
#include <vector>

#include "toolkit/input/EventListener.h"

class EventDispatcher {
public:
    void AttachListener(const EventListener& l);
    void RemoveListener(const EventListener& l);
    bool HasListener(const EventListener& l) const;

    EventDispatcher& operator+(const EventListener& l) {
        AttachListener(l);
        return *this;
    }
    EventDispatcher& operator-(const EventListener& l) {
        RemoveListener(l);
        return *this;
    }
    EventDispatcher& operator+=(const EventListener& l) { return *this + l; }
    EventDispatcher& operator-=(const EventListener& l) { return *this - l; }

    // A listener that throws, or whose parameters do not fit, stops the dispatch and the
    // exception reaches the caller.
    void Dispatch(const std::vector<std::any>& args);
    void Dispatch(std::any arg);
    void Dispatch();

    std::string ToString() const;
    size_t Count() const { return delegates.size(); }

private:
    void run(const std::vector<std::any>* args);

    std::vector<EventListener> delegates;
    bool dispatching = false;
    int idx = 0;
    int count = 0;
};
