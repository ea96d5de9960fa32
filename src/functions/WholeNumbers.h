// Whole numbers from the doubles of expressions: positions, lengths, counts, date shifts and
// millisecond counts.
//
// A double is truncated toward zero. C++ leaves the conversion of a value outside the target
// type undefined, so values beyond the range saturate at its ends; NaN (and so the null number)
// gives the most negative value, as the processor's own conversion does. Pure functions, safe on
// any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace wholenumbers {

template <typename Integer>
Integer truncateTo(double x) {
    constexpr Integer lowest = std::numeric_limits<Integer>::min();
    constexpr Integer highest = std::numeric_limits<Integer>::max();
    if (std::isnan(x)) return lowest;
    // Both bounds are powers of two, exact as doubles: -2^(n-1) and 2^(n-1).
    constexpr double below = static_cast<double>(lowest);
    constexpr double above = -below;
    if (x <= below) return lowest;
    if (x >= above) return highest;
    return static_cast<Integer>(x);
}

inline std::int32_t toInt32(double x) {
    return truncateTo<std::int32_t>(x);
}
inline std::int64_t toInt64(double x) {
    return truncateTo<std::int64_t>(x);
}

}  // namespace wholenumbers
