// Traffic lane x positions of the bridge theme (positive x is the driver's left, since the
// car drives toward -z). Constants only; which lane a car takes is the track builder's choice.
#pragma once

class BridgeCarPosition {
public:
    static constexpr float Left = 2.2f;
    static constexpr float Right = -2.2f;
};
