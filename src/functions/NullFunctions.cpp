/*
 * Implements the null, NaN and truth tests and the null, NaN and finite replacements twice: once
 * over doubles and once over muparserx values that may be texts. Null, NaN and finiteness are
 * decided on bit patterns, so null (all 64 bits set) is neither NaN for isNan nor finite. The
 * mixed forms read numbers through mixedargs::number and write through the mixedargs setters, each
 * choosing an integer or boolean result. The replacements copy the chosen argument together with
 * its type.
 */
#include "functions/NullFunctions.h"

#include <cmath>
#include <cstring>

#include "functions/EngineText.h"
#include "functions/MixedArguments.h"
#include "host/NumberFormat.h"

namespace nullfunctions {

namespace {

// The exponent field of an IEEE 754 double. When it is all ones the value is an infinity or a NaN,
// and the null pattern is one of those.
constexpr std::uint64_t kExponentBits = 0x7FF0000000000000ull;

// Zero, subnormal and normal numbers: the exponent field is not all ones.
bool isFiniteNumber(double x) {
    // For example, 1.0 has the exponent bits 0x3FF0000000000000 and is finite. Infinity and null
    // both keep every exponent bit set, so both give false.
    return (doubleBits(x) & kExponentBits) != kExponentBits;
}

bool isNanNumber(double x) {
    // An exact comparison: only the one pattern kNaNBits counts, so null and any other NaN payload
    // give false.
    return doubleBits(x) == kNaNBits;
}

bool isTrueNumber(double x) {
    // Null is a NaN, and NaN != 0.0 holds, so the missing test is what keeps null from counting as
    // true. Any other NaN does count as true.
    return x != 0.0 && !isMissingNumber(x);
}

// A one-letter yes: 1, O, P, T or Y in either case, alone or followed by a blank or a tab.
bool isTrueText(const std::string& text) {
    // Missing texts are rejected before text[0] is read. After that, "y" and "T\tx" pass, while
    // "Yes" fails because 'e' follows the letter.
    if (enginetext::isMissing(text) || !std::strchr("1OPTYopty", text[0])) return false;
    return text.size() == 1 || text[1] == ' ' || text[1] == '\t';
}

bool isFiniteValue(const mup::IValue& value) {
    // A text is never finite, whatever it contains.
    return !mixedargs::isText(value) && isFiniteNumber(value.GetFloat());
}

}  // namespace

double isNull(double x) {
    return isMissingNumber(x) ? 1.0 : 0.0;
}
double isNan(double x) {
    return isNanNumber(x) ? 1.0 : 0.0;
}
double isFinite(double x) {
    // True is -1 here, unlike the other tests, which give 1.
    return isFiniteNumber(x) ? -1.0 : 0.0;
}
double isTrue(double x) {
    return isTrueNumber(x) ? 1.0 : 0.0;
}

double logicalNot(double x) {
    // Null passes through unchanged instead of becoming 0 or 1.
    if (isMissingNumber(x)) return x;
    return x == 0.0 ? 1.0 : 0.0;
}

double nvl(double a, double b) {
    return isMissingNumber(a) ? b : a;
}
double nvl2(double a, double b, double c) {
    return isMissingNumber(a) ? c : b;
}
double nanvl(double a, double b) {
    // std::isnan accepts every NaN, including the null pattern, unlike isNan above.
    return std::isnan(a) ? b : a;
}
double nanvl2(double a, double b, double c) {
    return std::isnan(a) ? c : b;
}
double finitevl(double a, double b) {
    // Null and both infinities fail the exponent test, so b replaces them.
    return isFiniteNumber(a) ? a : b;
}
double finitevl2(double a, double b, double c) {
    return isFiniteNumber(a) ? b : c;
}

void isNullMixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    // A text is tested only for being the null text, and a number for the null bit pattern. Either
    // way the answer is the integer 1 or 0.
    const bool null = mixedargs::isText(*args[0])
                          ? enginetext::isNull(args[0]->GetString())
                          : isMissingNumber(mixedargs::number(self, args, 0));
    mixedargs::setInteger(result, null ? 1 : 0);
}

void isNanMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    // Any text counts as NaN, and the short-circuit means mixedargs::number is never called for
    // it.
    const bool nan = mixedargs::isText(*args[0]) || isNanNumber(mixedargs::number(self, args, 0));
    mixedargs::setInteger(result, nan ? 1 : 0);
}

void isFiniteMixed(const CatalogueCallback&, mup::IValue& result, const mup::ptr_val_type* args) {
    mixedargs::setInteger(result, isFiniteValue(*args[0]) ? -1 : 0);
}

void isMissingMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args) {
    if (mixedargs::isText(*args[0])) {
        // The text branch answers with a boolean, while the number branch answers with an integer.
        mixedargs::setBoolean(result, enginetext::isMissing(args[0]->GetString()));
        return;
    }
    mixedargs::setInteger(result, isMissingNumber(mixedargs::number(self, args, 0)) ? 1 : 0);
}

void isTrueMixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    if (mixedargs::isText(*args[0])) {
        // The types are the other way round from isMissingMixed: an integer for a text and a
        // boolean for a number.
        mixedargs::setInteger(result, isTrueText(args[0]->GetString()) ? 1 : 0);
        return;
    }
    mixedargs::setBoolean(result, isTrueNumber(mixedargs::number(self, args, 0)));
}

void notMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    const double x = mixedargs::number(self, args, 0);
    if (isMissingNumber(x))
        mixedargs::setNumber(result, x);
    else
        mixedargs::setBoolean(result, x == 0.0);
}

void nvlMixed(const CatalogueCallback&, mup::IValue& result, const mup::ptr_val_type* args) {
    // The chosen argument is copied whole, so its type, text or number, carries into the result.
    result = mixedargs::isNullValue(*args[0]) ? *args[1] : *args[0];
}

void nvl2Mixed(const CatalogueCallback&, mup::IValue& result, const mup::ptr_val_type* args) {
    result = mixedargs::isNullValue(*args[0]) ? *args[2] : *args[1];
}

void nanvlMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    // Only the first argument is read as a number. The value returned is one of the arguments,
    // unchanged.
    result = std::isnan(mixedargs::number(self, args, 0)) ? *args[1] : *args[0];
}

void nanvl2Mixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    result = std::isnan(mixedargs::number(self, args, 0)) ? *args[2] : *args[1];
}

void finitevlMixed(const CatalogueCallback&, mup::IValue& result, const mup::ptr_val_type* args) {
    result = isFiniteValue(*args[0]) ? *args[0] : *args[1];
}

void finitevl2Mixed(const CatalogueCallback&, mup::IValue& result, const mup::ptr_val_type* args) {
    result = isFiniteValue(*args[0]) ? *args[1] : *args[2];
}

}  // namespace nullfunctions
