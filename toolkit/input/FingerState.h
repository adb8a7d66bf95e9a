// The states a touch record moves through. A new record is Idle; Disabled is never assigned
// and exists only so the numbering matches the values client code may store.
#pragma once

#include <cstdint>

enum class FingerState : int32_t {
    Disabled = -1,
    Idle = 0,
    FingerDown = 1,
    Ended = 2,
    FingerMove = 3,
};
