// A multicast callback: handlers run in subscription order, a handler subscribed twice runs
// twice, and removal takes out the latest equal subscription. Handlers are compared by the
// object and method (or free function) they call, so `-=` works without keeping a token.
// Calling never allocates; changing the list does. A call runs over the list as it was when
// the call began, so handlers may subscribe or unsubscribe (themselves or others) safely.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

template <class... Args>
class MulticastDelegate {
public:
    class Handler {
    public:
        Handler(void (*fn)(Args...)) {  // NOLINT: implicit, so `+= &function` reads naturally
            store(fn);
            thunk_ = [](void*, const unsigned char* m, Args... a) {
                void (*f)(Args...);
                std::memcpy(&f, m, sizeof f);
                f(static_cast<Args>(a)...);
            };
        }
        template <class T>
        Handler(T* obj, void (T::*method)(Args...)) : obj_(obj) {
            store(method);
            thunk_ = [](void* o, const unsigned char* m, Args... a) {
                void (T::*mp)(Args...);
                std::memcpy(&mp, m, sizeof mp);
                (static_cast<T*>(o)->*mp)(static_cast<Args>(a)...);
            };
        }
        template <class T>
        Handler(const T* obj, void (T::*method)(Args...) const) : obj_(const_cast<T*>(obj)) {
            store(method);
            thunk_ = [](void* o, const unsigned char* m, Args... a) {
                void (T::*mp)(Args...) const;
                std::memcpy(&mp, m, sizeof mp);
                (static_cast<const T*>(o)->*mp)(static_cast<Args>(a)...);
            };
        }
        // A callable object held by address (a lambda in a test, say); its address is its identity.
        template <class F>
        static Handler call(F& f) {
            Handler h;
            h.obj_ = &f;
            h.thunk_ = [](void* o, const unsigned char*, Args... a) { (*static_cast<F*>(o))(static_cast<Args>(a)...); };
            return h;
        }

        void operator()(Args... a) const { thunk_(obj_, method_, static_cast<Args>(a)...); }
        bool operator==(const Handler& o) const {
            return obj_ == o.obj_ && thunk_ == o.thunk_ && std::memcmp(method_, o.method_, sizeof method_) == 0;
        }

    private:
        Handler() = default;
        template <class M>
        void store(M m) {
            static_assert(sizeof(M) <= sizeof(method_), "method pointer too large for a handler");
            std::memcpy(method_, &m, sizeof m);
        }
        using Thunk = void (*)(void*, const unsigned char*, Args...);
        void* obj_ = nullptr;
        Thunk thunk_ = nullptr;
        alignas(void*) unsigned char method_[2 * sizeof(void*)] = {};
    };

    MulticastDelegate& operator+=(Handler h) {
        auto next = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
        next->push_back(h);
        list_ = std::move(next);
        return *this;
    }
    MulticastDelegate& operator-=(Handler h) {
        if (!list_) return *this;
        for (size_t i = list_->size(); i-- > 0;)
            if ((*list_)[i] == h) {
                auto next = std::make_shared<List>(*list_);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
                list_ = next->empty() ? nullptr : std::move(next);
                break;
            }
        return *this;
    }

    // Calls every subscriber in order; does nothing when there are none.
    void operator()(Args... a) const {
        if (!list_) return;
        std::shared_ptr<const List> snapshot = list_;  // survives changes made by the handlers
        for (const Handler& h : *snapshot) h(static_cast<Args>(a)...);
    }
    void invoke(Args... a) const { (*this)(static_cast<Args>(a)...); }

    size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }
    explicit operator bool() const { return !empty(); }
    void clear() { list_.reset(); }

private:
    using List = std::vector<Handler>;
    std::shared_ptr<const List> list_;
};
