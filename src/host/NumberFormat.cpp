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

bool readPlainDecimal(const char* bytes, std::size_t size, double& value) {
    const char* const end = bytes + size;
    const char* at = bytes + (size > 0 && *bytes == '-');
    if (at == end || !((*at >= '0' && *at <= '9') || *at == '.')) return false;  // no words
    // Up to 15 digits with an optional fraction: the digits read as a whole number stay below
    // 2^53 and the scale below 10^16, both exact doubles, so one division rounds correctly.
    // Longer numbers and exponents go to std::from_chars. (Measured inside CsvRead, this loop
    // beats std::from_chars on such short numbers; on longer ones it does not.)
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (end - at <= 15) {
        std::uint64_t digits = 0;
        int scale = -1;  // fraction digits; -1 before the point
        const char* p = at;
        for (; p != end; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
            if (digit < 10) {
                digits = digits * 10 + digit;
                scale += scale >= 0;
            } else if (*p == '.' && scale < 0) {
                scale = 0;
            } else {
                break;
            }
        }
        if (p == end && !(end - at == 1 && scale == 0)) {  // a lone point is no number
            const double magnitude = static_cast<double>(digits) /
                                     kPowers[scale < 0 ? 0 : static_cast<std::size_t>(scale)];
            value = at == bytes ? magnitude : -magnitude;
            return true;
        }
    }
    // std::from_chars reads only the forms above plus exponents here: the words it knows
    // (inf, nan) were turned away by the first character.
    const auto result = std::from_chars(bytes, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

std::string formatShortestDouble(double v) {
    char buffer[kShortestDoubleChars];
    return std::string(buffer, formatShortestDouble(v, buffer));
}
