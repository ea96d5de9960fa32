#include "host/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Copies `n` bytes 8 at a time, writing up to 7 bytes past them (the buffers have room). The
// C library's copy would do, but its AVX-512 form costs several times more on some machines'
// second threads, and numbers are written value by value; the empty asm statement keeps the
// compiler from turning the loop back into that call.
void copyWords(char* to, const char* from, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, 8);
        std::memcpy(to + i, &word, 8);
        asm volatile("" ::: "memory");
    }
}

// Writes `n` zero digits the same way.
void fillZeros(char* to, std::size_t n) {
    const std::uint64_t zeros = 0x3030303030303030ull;
    for (std::size_t i = 0; i < n; i += 8) {
        std::memcpy(to + i, &zeros, 8);
        asm volatile("" ::: "memory");
    }
}

std::size_t decimalDigits(unsigned value) {
    std::size_t n = 1;
    for (; value >= 10; value /= 10) ++n;
    return n;
}

}  // namespace

std::size_t formatShortestDouble(double v, char* out) {
    if (std::isnan(v)) {
        std::memcpy(out, "nan", 3);
        return 3;
    }
    if (std::isinf(v)) {
        if (v > 0) {
            std::memcpy(out, "inf", 3);
            return 3;
        }
        std::memcpy(out, "-inf", 4);
        return 4;
    }
    // At most 24 characters come out (a sign, 17 digits, a point, "e-308"), so every copy
    // below, 7 bytes past its end included, stays within kShortestDoubleChars.
    // The plain form of std::to_chars is the shorter of the fixed and the scientific form of
    // the shortest digits (the fixed one on a tie). Its fixed form inserts the decimal point
    // with a call to memmove; the scientific form does not. So the scientific form is written
    // and laid out as the fixed one here where that only moves the point; an integer, whose
    // fixed form may need digits beyond the shortest ones, takes the plain form.
    char scientific[kShortestDoubleChars];  // the copies below may read all of it
    const char* end =
        std::to_chars(scientific, scientific + sizeof scientific, v, std::chars_format::scientific)
            .ptr;
    const char* p = scientific;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[kShortestDoubleChars];
    std::size_t n = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[n++] = *p;
    const bool negativeExponent = p[1] == '-';
    unsigned magnitude = 0;
    for (const char* e = p + 2; e < end; ++e) magnitude = magnitude * 10 + unsigned(*e - '0');
    const long exponent = negativeExponent ? -long(magnitude) : long(magnitude);
    const long lastDigitExponent = exponent - long(n - 1);
    if (lastDigitExponent >= 0)
        return static_cast<std::size_t>(std::to_chars(out, out + kShortestDoubleChars, v).ptr -
                                        out);

    const std::size_t scientificLength =
        n + (n > 1 ? 1 : 0) + 2 + std::max<std::size_t>(2, decimalDigits(magnitude));
    const std::size_t fixedLength = exponent >= 0 ? n + 1 : n + 1 + std::size_t(-exponent);
    if (fixedLength > scientificLength) {
        const std::size_t length = static_cast<std::size_t>(end - scientific);
        copyWords(out, scientific, length);
        return length;
    }
    char* o = out;
    if (negative) *o++ = '-';
    if (exponent >= 0) {
        // d.ddd with the point after exponent + 1 digits (fewer than n: not an integer).
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        copyWords(o, digits, whole);
        o[whole] = '.';
        copyWords(o + whole + 1, digits + whole, n - whole);
    } else {
        // 0.000ddd
        const std::size_t zeros = static_cast<std::size_t>(-exponent) - 1;
        o[0] = '0';
        o[1] = '.';
        fillZeros(o + 2, zeros);
        copyWords(o + 2 + zeros, digits, n);
    }
    return fixedLength + (negative ? 1 : 0);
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
