#include "host/NumberFormat.h"

#include <charconv>
#include <cmath>

std::size_t formatShortestDouble(double v, char* out) {
    if (std::isnan(v)) {
        std::memcpy(out, "nan", 3);
        return 3;
    }
    if (std::isinf(v)) {
        const char* text = v > 0 ? "inf" : "-inf";
        const std::size_t n = std::strlen(text);
        std::memcpy(out, text, n);
        return n;
    }
    const auto result = std::to_chars(out, out + kShortestDoubleChars, v);
    return static_cast<std::size_t>(result.ptr - out);
}

std::string formatShortestDouble(double v) {
    char buffer[kShortestDoubleChars];
    return std::string(buffer, formatShortestDouble(v, buffer));
}
