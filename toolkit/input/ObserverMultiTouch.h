// A group of touch records formed by client code (the toolkit never groups by itself); every
// member change ends with a call of TouchDelegate naming the member. One per pool slot.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

class DragObserver;
class ObserverTouch;
class ObserverMultiTouch;

using MultiTouchDelegate = std::function<void(ObserverMultiTouch&)>;

class ObserverMultiTouch {
public:
    static constexpr int kPoolSize = 8;  // DragObserver::MaxTouchCount

    explicit ObserverMultiTouch(int32_t multiId);  // Observer from DragObserver::Instance()
    ObserverMultiTouch(int32_t multiId, DragObserver* observer);

    bool Running = false;
    bool Start = false;
    int32_t ModifiedTouchIdx = 0;
    int32_t TouchCount = 0;
    int32_t MultiTouchId = 0;
    std::array<ObserverTouch*, kPoolSize> Touches{};
    void* UserData = nullptr;
    MultiTouchDelegate TouchDelegate;
    DragObserver* Observer = nullptr;

    ObserverTouch* ModifiedTouch() const;

    void CreateMultiTouch();
    void BeginMultiTouch(int32_t touchId);
    void MultiTouch(int32_t TouchId);
    void EndMultiTouch();
};
