/*
 * Validates number text in one pass: blanks, a sign, then a word or digits with a fraction and an
 * exponent. acceptsRest then judges what is left.
 */
#include "common/numbertext/NumberText.h"
#include "common/numbertext/TextScanning.h"

namespace {

using numbertext::isDigit;

constexpr int kMaxExponentDigits = 3;

const char16_t* skipDigits(const char16_t* p, const char16_t* end) {
    while (p != end && isDigit(*p)) ++p;
    return p;
}

// What may follow a complete number: anything, or only blanks when strict.
bool acceptsRest(const char16_t* p, const char16_t* end, bool strict) {
    return !strict || numbertext::skipBlanks(p, end) == end;
}

}  // namespace

bool isNumberText(const char16_t* text, int count, bool strict, char16_t decimalPoint,
                  char16_t groupSeparator) {
    if (count <= 0) return false;
    const char16_t* end = text + count;
    const char16_t* p = numbertext::skipBlanks(text, end);
    if (p == end) return false;
    if (numbertext::isSign(*p) && ++p == end) return false;

    // Neither a digit nor the decimal point, so only nan, inf or null can make it a number.
    if (*p != decimalPoint && !isDigit(*p)) {
        const char16_t* after = p;
        if (numbertext::readNumberWord(p, end, after) == numbertext::NumberWord::None) return false;
        return acceptsRest(after, end, strict);
    }

    const char16_t* integerStart = p;
    p = skipDigits(p, end);
    const bool hasIntegerDigits = p != integerStart;
    // With ',' as the separator, "1,000" is refused, but "1.5,0" passes when not strict, because
    // the separator is checked only right after the integer digits.
    if (hasIntegerDigits && p != end && *p == groupSeparator) return false;
    // A point counts only with a digit after it. "5." stops at the point, which strict mode then
    // refuses, and a lone "." is false.
    if (p != end && *p == decimalPoint && p + 1 != end && isDigit(p[1])) {
        p = skipDigits(p + 1, end);
    } else if (!hasIntegerDigits) {
        return false;
    }

    if (p != end && (*p == u'e' || *p == u'E')) {
        const char16_t* digits = p + 1;
        if (digits != end && (*digits == u'+' || *digits == u'-')) ++digits;
        const char16_t* digitsEnd = digits;
        // The scan stops after three digits, so a strict "1e1234" fails on the fourth digit.
        while (digitsEnd != end && isDigit(*digitsEnd) && digitsEnd - digits < kMaxExponentDigits)
            ++digitsEnd;
        // An exponent without digits leaves only the number before it.
        if (digitsEnd == digits) return !strict;
        p = digitsEnd;
    }
    return acceptsRest(p, end, strict);
}
