// Traffic lane x positions of the city theme: outer and inner lanes on each side of the centre
// line. Constants only; the lane order used for traffic is CommonFunctions::getVehiclePos.
#pragma once

class CityCarPosition {
public:
    static constexpr float LO = 6.74f;
    static constexpr float LI = 2.5f;
    static constexpr float RI = -2.5f;
    static constexpr float RO = -6.74f;
};
