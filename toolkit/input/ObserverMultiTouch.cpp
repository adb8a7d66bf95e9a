/*
 * Tells a touch group's delegate which member changed: the member's index is stored before the
 * call, so ModifiedTouch() can find its record in the observer's pool. Ending the group drops the
 * delegate and releases the members.
 */
#include "toolkit/input/ObserverMultiTouch.h"

#include "toolkit/input/DragObserver.h"

ObserverMultiTouch::ObserverMultiTouch(int32_t multiId) : ObserverMultiTouch(multiId, DragObserver::Instance()) {}

ObserverMultiTouch::ObserverMultiTouch(int32_t multiId, DragObserver* observer)
    : MultiTouchId(multiId), Observer(observer) {}

ObserverTouch* ObserverMultiTouch::ModifiedTouch() const {
    if (!Observer || ModifiedTouchIdx < 0 || ModifiedTouchIdx >= DragObserver::MaxTouchCount) return nullptr;
    return &Observer->Touches[static_cast<size_t>(ModifiedTouchIdx)];
}

void ObserverMultiTouch::CreateMultiTouch() { Running = true; }

void ObserverMultiTouch::BeginMultiTouch(int32_t touchId) {
    ModifiedTouchIdx = touchId;
    // True only while the delegate runs for a beginning touch, which tells it apart from a move or
    // end.
    Start = true;
    if (TouchDelegate) TouchDelegate(*this);
    Start = false;
}

void ObserverMultiTouch::MultiTouch(int32_t TouchId) {
    ModifiedTouchIdx = TouchId;
    if (TouchDelegate) TouchDelegate(*this);
}

void ObserverMultiTouch::EndMultiTouch() {
    TouchDelegate = nullptr;
    Running = false;
    // Clearing the flag returns each member to normal single-touch routing.
    for (int32_t k = 0; k < TouchCount && k < kPoolSize; ++k)
        if (ObserverTouch* t = Touches[static_cast<size_t>(k)]) t->MultiTouch = false;
}
