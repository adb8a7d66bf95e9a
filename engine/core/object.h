// Versioned handles for anything that can be destroyed while someone holds it.
// A Ref<T> is an index and a generation into one process-wide slot table; it goes empty
// when its target is destroyed. It does not own or keep its target alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

class Object;

namespace detail {
struct Slot {
    Object* ptr = nullptr;
    uint32_t gen = 1;
};
struct SlotTable {
    std::vector<Slot> slots{Slot{}};  // slot 0 is never used: a default Ref is empty
    std::vector<uint32_t> freeList;
    uint32_t acquire(Object* o);
    void release(uint32_t index);
};
SlotTable& slotTable();
}  // namespace detail

// Base of Entity and Component: gives each a slot for its handles.
class Object {
public:
    Object() : slot_(detail::slotTable().acquire(this)) {}
    virtual ~Object() { detail::slotTable().release(slot_); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    uint32_t slotIndex() const { return slot_; }
    uint32_t slotGeneration() const { return detail::slotTable().slots[slot_].gen; }

private:
    uint32_t slot_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {  // NOLINT: implicit on purpose, like assigning a reference
        if (p) {
            index_ = p->slotIndex();
            gen_ = p->slotGeneration();
        }
    }
    template <class U>
    Ref(const Ref<U>& o) : index_(o.index_), gen_(o.gen_) {
        static_assert(std::is_base_of_v<T, U>);
    }
    T* get() const {
        if (index_ == 0) return nullptr;
        const auto& s = detail::slotTable().slots[index_];
        return s.gen == gen_ ? static_cast<T*>(s.ptr) : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    bool operator==(const Ref& o) const { return index_ == o.index_ && gen_ == o.gen_; }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { index_ = gen_ = 0; }

private:
    template <class U>
    friend class Ref;
    uint32_t index_ = 0;
    uint32_t gen_ = 0;
};

}  // namespace engine
