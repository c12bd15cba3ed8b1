#pragma once
// The one rounding rule of the system, for the console's numbers and the
// records' integer fields alike. Header only, depending on nothing.
#include <cmath>

namespace zolt {

// Round to the nearest whole number, an exact half to the even one.
inline double roundHalfEven(double value) {
    const double below = std::floor(value);
    const double rest = value - below;
    if (rest < 0.5) return below;
    if (rest > 0.5) return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace zolt
