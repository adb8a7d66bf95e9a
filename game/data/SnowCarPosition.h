// Traffic lane x positions of the snow theme; the jungle uses the same three lanes. Constants
// only; which lane a car takes is the track builder's choice.
#pragma once

class SnowCarPosition {
public:
    static constexpr float Left = 5.2f;
    static constexpr float Right = -5.2f;
    static constexpr float Center = 0.0f;
};
