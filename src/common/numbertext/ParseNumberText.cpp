#include <cstdint>
#include <cstring>
#include <limits>

#include "common/numbertext/NumberText.h"
#include "common/numbertext/PowersOfTen.h"
#include "common/numbertext/TextScanning.h"

namespace {

using numbertext::isDigit;
using numbertext::kLargestPowerOfTen;
using numbertext::kPowersOfTen;

constexpr double kBlankText = 4294967294.0;
constexpr double kUnreadableText = 4294967295.0;
constexpr double kLargestDouble = 1.7976931348623157e308;
constexpr double kSmallestNormalDouble = 2.2250738585072014e-308;
// A double holds at most 17 significant digits; fraction digits beyond them are not read.
constexpr int kMaxFractionDigits = 17;
constexpr int kMaxExponentDigits = 3;

double fromBits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double wordValue(numbertext::NumberWord word, double sign) {
    switch (word) {
        case numbertext::NumberWord::NaN:
            return fromBits(0xFFF8000000000000ull);
        case numbertext::NumberWord::Infinity:
            return sign * std::numeric_limits<double>::infinity();
        case numbertext::NumberWord::Null:
            return fromBits(0xFFFFFFFFFFFFFFFFull);
        case numbertext::NumberWord::None:
            break;
    }
    return kUnreadableText;
}

// value / 10^n for n >= 0. Beyond the table, two divisions; past 616 the quotient is below the
// smallest subnormal for any accumulator a fraction can hold, and both divisions give 0.
double divideByPowerOfTen(double value, int n) {
    if (n <= kLargestPowerOfTen) return value / kPowersOfTen[n];
    const int rest =
        n - kLargestPowerOfTen < kLargestPowerOfTen ? n - kLargestPowerOfTen : kLargestPowerOfTen;
    return value / kPowersOfTen[rest] / 1e308;
}

// value * 10^(exponent - fractionDigits) for an exponent written after the number, with the
// saturation of out-of-range exponents to the largest or the smallest normal double.
// The sums are wide because a run of zeros after the point can make the fraction count large.
double scaleByExponent(double value, int exponent, bool negativeExponent, int fractionDigits) {
    if (negativeExponent) {
        const long long n = static_cast<long long>(exponent) + fractionDigits;
        if (n < 325) return divideByPowerOfTen(value, static_cast<int>(n));
        return kSmallestNormalDouble;
    }
    const long long n = static_cast<long long>(exponent) - fractionDigits;
    if (n > kLargestPowerOfTen) return kLargestDouble;
    if (n >= 0) return value * kPowersOfTen[n];
    if (n >= -324) return divideByPowerOfTen(value, static_cast<int>(-n));
    return kSmallestNormalDouble;
}

struct Exponent {
    bool present = false;
    bool negative = false;
    int value = 0;
};

// Reads "e"/"E", an optional sign, leading zeros and up to three digits. An "e" or a sign at
// the end of the text is no exponent; digits after the third are left unread.
Exponent readExponent(const char16_t* p, const char16_t* end) {
    Exponent exponent;
    if (p == end || (*p != u'e' && *p != u'E')) return exponent;
    ++p;
    if (p == end) return exponent;
    if (*p == u'+' || *p == u'-') {
        exponent.negative = *p == u'-';
        ++p;
        if (p == end) return exponent;
    }
    exponent.present = true;
    while (p != end && *p == u'0') ++p;
    for (int digits = 0; digits < kMaxExponentDigits && p != end && isDigit(*p); ++digits, ++p)
        exponent.value = exponent.value * 10 + (*p - u'0');
    return exponent;
}

}  // namespace

double parseNumberText(const char16_t* text, int count, bool& ok) {
    ok = false;
    if (count <= 0) return kBlankText;
    const char16_t* end = text + count;
    const char16_t* p = numbertext::skipBlanks(text, end);
    if (p == end) return kBlankText;

    double sign = 1.0;
    if (numbertext::isSign(*p)) {
        if (numbertext::isMinus(*p)) sign = -1.0;
        if (++p == end) return kUnreadableText;
    }
    if (*p != u'.' && !isDigit(*p)) {
        const char16_t* after = p;
        const numbertext::NumberWord word = numbertext::readNumberWord(p, end, after);
        ok = word != numbertext::NumberWord::None;
        return wordValue(word, sign);
    }

    double value = 0.0;
    for (; p != end && isDigit(*p); ++p) {
        value = value * 10.0 + (*p - u'0');
        ok = true;
    }
    if (p == end) return value * sign;
    if (*p == u',') {
        ok = false;
        return kUnreadableText;
    }

    int fractionDigits = 0;
    if (*p == u'.') {
        ++p;
        if (value == 0.0) {
            for (; p != end && *p == u'0'; ++p) {
                ++fractionDigits;
                ok = true;
            }
        }
        for (int read = 0; p != end && isDigit(*p); ++p) {
            if (read == kMaxFractionDigits) continue;
            value = value * 10.0 + (*p - u'0');
            ++fractionDigits;
            ++read;
            ok = true;
        }
        if (!ok && p != end) return kUnreadableText;
    }

    const Exponent exponent = readExponent(p, end);
    // Zero stays zero whatever the exponent; saturation is for values that leave the range.
    if (value == 0.0) return 0.0 * sign;
    if (!exponent.present) return divideByPowerOfTen(value, fractionDigits) * sign;
    return scaleByExponent(value, exponent.value, exponent.negative, fractionDigits) * sign;
}
