// A listener of an EventDispatcher: an object and method (or a free function) of any
// parameter list, called late-bound with an argument array. Two listeners are equal when they
// call the same method on the same object. Arguments that do not fit throw.
#pragma once

#include <any>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class EventListener {
public:
    using Args = std::vector<std::any>;

    template <class... P>
    EventListener(void (*fn)(P...)) {  // NOLINT: implicit, so `dispatcher + &function` reads naturally
        store(fn);
        thunk_ = [](void*, const unsigned char* m, const Args* args) {
            void (*f)(P...);
            std::memcpy(&f, m, sizeof f);
            unpack<P...>(args, [&](auto&&... a) { f(std::forward<decltype(a)>(a)...); });
        };
    }
    template <class T, class... P>
    EventListener(T* obj, void (T::*method)(P...)) : obj_(obj) {
        store(method);
        thunk_ = [](void* o, const unsigned char* m, const Args* args) {
            void (T::*mp)(P...);
            std::memcpy(&mp, m, sizeof mp);
            unpack<P...>(args, [&](auto&&... a) { (static_cast<T*>(o)->*mp)(std::forward<decltype(a)>(a)...); });
        };
    }

    // `args` null means "no argument array": the listener is called with no arguments.
    void operator()(const Args* args) const { thunk_(obj_, method_, args); }
    bool operator==(const EventListener& o) const {
        return obj_ == o.obj_ && thunk_ == o.thunk_ && std::memcmp(method_, o.method_, sizeof method_) == 0;
    }

private:
    template <class M>
    void store(M m) {
        static_assert(sizeof(M) <= sizeof(method_), "method pointer too large for a listener");
        std::memcpy(method_, &m, sizeof m);
    }

    template <class... P, class F>
    static void unpack(const Args* args, F&& call) {
        const size_t given = args ? args->size() : 0;
        if (given != sizeof...(P))
            throw std::invalid_argument("EventDispatcher: listener takes " + std::to_string(sizeof...(P)) +
                                        " argument(s), dispatched with " + std::to_string(given));
        unpackAt<P...>(args, std::forward<F>(call), std::index_sequence_for<P...>{});
    }
    template <class... P, class F, size_t... I>
    static void unpackAt([[maybe_unused]] const Args* args, F&& call, std::index_sequence<I...>) {
        call(argAt<P>(args, I)...);
    }
    template <class P>
    static const std::remove_cvref_t<P>& argAt(const Args* args, size_t i) {
        static_assert(!std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>,
                      "listeners take their arguments by value or const reference");
        const auto* v = std::any_cast<std::remove_cvref_t<P>>(&(*args)[i]);
        if (!v)
            throw std::invalid_argument("EventDispatcher: argument " + std::to_string(i) +
                                        " does not have the type the listener takes");
        return *v;
    }

    using Thunk = void (*)(void*, const unsigned char*, const Args*);
    void* obj_ = nullptr;
    Thunk thunk_ = nullptr;
    alignas(void*) unsigned char method_[2 * sizeof(void*)] = {};
};
