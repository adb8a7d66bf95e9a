/*
 * Hands out slots in the table behind Ref, reusing the most recently freed index first.
 */
#include "engine/core/object.h"

namespace engine::detail {

SlotTable& slotTable() {
    static SlotTable table;
    return table;
}

uint32_t SlotTable::acquire(Object* o) {
    if (!freeList.empty()) {
        uint32_t i = freeList.back();
        freeList.pop_back();
        // release() already raised this slot's generation, so handles to the former occupant stay
        // empty.
        slots[i].ptr = o;
        return i;
    }
    slots.push_back(Slot{o, 1});
    return static_cast<uint32_t>(slots.size() - 1);
}

void SlotTable::release(uint32_t index) {
    slots[index].ptr = nullptr;
    ++slots[index].gen;  // every Ref taken before now goes empty
    freeList.push_back(index);
}

}  // namespace engine::detail
