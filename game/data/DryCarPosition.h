// Traffic lane x positions of the dry theme, one lane each way. Constants only; which lane a
// car takes is the track builder's choice.
#pragma once

class DryCarPosition {
public:
    static constexpr float Left = 2.78f;
    static constexpr float Right = -2.78f;
};
