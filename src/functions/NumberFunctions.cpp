/*
 * Implements the number functions over doubles, plus the muparserx forms that read or write texts.
 * Null arguments are caught first with isMissingNumber, because null is itself a NaN bit pattern
 * and would otherwise fall into the NaN or arithmetic paths. round2, roundUp and roundDown share
 * roundToDigits, which scales by a power of ten from numbertext::kPowersOfTen, applies one of
 * three rounding rules and scales back. Texts are converted to QString and read with
 * parseNumberText, and ftoa and itoa share writeSpecialNumber for null, NaN and the infinities.
 */
#include "functions/NumberFunctions.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/exprjit/Helpers.h"
#include "common/numbertext/NumberText.h"
#include "common/numbertext/PowersOfTen.h"
#include "functions/EngineText.h"
#include "functions/MixedArguments.h"
#include "host/NumberFormat.h"

namespace numberfunctions {

namespace {

// From this magnitude on every double is a whole number, so rounding has nothing left to do.
constexpr double kWholeNumbersFrom = 4503599627370496.0;  // 2^52

bool anyMissing(double a, double b) {
    return isMissingNumber(a) || isMissingNumber(b);
}

double halfAwayFromZero(double y) {
    // The negated comparison also lets NaN through unchanged. For example, 2.5 becomes trunc(3.0)
    // = 3 and -2.5 becomes trunc(-3.0) = -3.
    if (!(std::fabs(y) < kWholeNumbersFrom)) return y;
    return std::trunc(y >= 0 ? y + 0.5 : y - 0.5);
}

double awayFromZero(double y) {
    // For example, 1.2 gives 2 and -1.2 gives -2, while whole numbers stay as they are.
    return y >= 0 ? std::ceil(y) : std::floor(y);
}

double towardZero(double y) {
    // For example, 1.8 gives 1 and -1.8 gives -1.
    return y > 0 ? std::floor(y) : std::ceil(y);
}

// Scales x so that the digit to keep becomes the units digit, applies `rule`, scales back.
template <double (*Rule)(double)>
double roundToDigits(double x, double digits) {
    // Null is tested before NaN because null is a NaN. A null in either argument gives null, and
    // any other NaN in digits gives NaN.
    if (anyMissing(x, digits)) return missingNumber();
    if (std::isnan(digits)) return nanNumber();
    // Above 16 digits x is kept as it is, which also keeps the index into kPowersOfTen at 16 or
    // below.
    if (digits > 16) return x;
    // Digits are truncated, so 1.9 acts as 1 and -1.9 acts as -1.
    const double n = std::trunc(digits);
    if (n >= 0) {
        const double p = numbertext::kPowersOfTen[static_cast<int>(n)];
        const double y = x * p;
        // Also keeps x when the scaling overflows.
        if (!(std::fabs(y) < kWholeNumbersFrom)) return x;
        // For example, round2(1.25, 1) uses p = 10 and y = 12.5, which rounds to 13, so the result
        // is 13 / 10 = 1.3.
        return Rule(y) / p;
    }
    // Any x rounds to 0 once -digits exceeds the largest power of ten in the table.
    if (-n > numbertext::kLargestPowerOfTen) return 0.0;
    const double p = numbertext::kPowersOfTen[static_cast<int>(-n)];
    // For example, round2(1234, -2) uses p = 100, so 12.34 rounds to 12 and the result is 1200.
    return Rule(x / p) * p;
}

// Special numbers written the same way by ftoa and itoa; false for the others.
bool writeSpecialNumber(double x, mup::IValue& result) {
    // Null must be tested before std::isnan, which would also accept it. Null becomes the null
    // text.
    if (isMissingNumber(x)) {
        mixedargs::setText(result, QString());
        return true;
    }
    if (std::isnan(x)) {
        result = std::string("nan");
        return true;
    }
    if (std::isinf(x)) {
        result = std::string(x > 0 ? "inf" : "-inf");
        return true;
    }
    return false;
}

constexpr double kTwoTo63 = 9223372036854775808.0;

std::string wholeNumberText(double x) {
    // Below 2^63 the cast to int64 truncates toward zero, so 3.9 gives "3" and -3.9 gives "-3".
    // Larger magnitudes are written by Qt with no fraction.
    if (std::fabs(x) < kTwoTo63) return std::to_string(static_cast<std::int64_t>(x));
    return QString::number(std::trunc(x), 'f', 0).toStdString();
}

const char16_t* units(const QString& text) {
    // Exposes the QString's UTF-16 buffer in the char16_t form that parseNumberText takes.
    return reinterpret_cast<const char16_t*>(text.constData());
}

// Reads `count` units from `start` as one finite number.
bool readCoordinate(const QString& text, int start, int count, double& value) {
    bool ok = false;
    value = parseNumberText(units(text) + start, count, ok);
    // A coordinate that reads as an infinity or NaN is refused.
    return ok && std::isfinite(value);
}

// "latitude longitude", the two separated by the last blank or semicolon.
bool readPoint(const mup::IValue& argument, double& latitude, double& longitude) {
    if (!mixedargs::isText(argument)) return false;
    const QString text = enginetext::toQString(argument.GetString()).trimmed();
    // Fewer than three characters cannot hold two numbers and a separator.
    if (text.size() < 3) return false;
    int separator = static_cast<int>(text.size()) - 1;
    // Scans back from the last character, so the last blank or ';' splits the text. Index 0 is
    // never tested, because a separator there would leave no latitude.
    while (separator > 0 && text[separator] != QLatin1Char(' ') &&
           text[separator] != QLatin1Char(';'))
        --separator;
    if (separator == 0) return false;
    const int end = static_cast<int>(text.size());
    // For example, "45.5 7.25" has its blank at index 4, so the latitude reads 4 units from 0 and
    // the longitude reads 4 units from 5.
    return readCoordinate(text, 0, separator, latitude) &&
           readCoordinate(text, separator + 1, end - separator - 1, longitude);
}

}  // namespace

double ceilNumber(double x) {
    return isMissingNumber(x) ? x : std::ceil(x);
}
double floorNumber(double x) {
    return isMissingNumber(x) ? x : std::floor(x);
}

double floor2(double x, double y) {
    if (anyMissing(x, y)) return missingNumber();
    // For example, x = 7 and y = 2 give q = 3.5, so the result is 7 - 0.5 × 2 = 6.
    const double q = x / y;
    return x - (q - std::floor(q)) * y;
}

double roundNumber(double x) {
    // Half up from the whole part, as the compiler rounds: floor(x + 0.5) would round the
    // largest double below 0.5 to 1 (the sum rounds up to 1.0) and an odd number above 2^52
    // to the next one (the sum rounds to even).
    return isMissingNumber(x) ? x : exprjit::helpers::round(x);
}

double round2(double x, double digits) {
    return roundToDigits<halfAwayFromZero>(x, digits);
}
double roundUp(double x, double digits) {
    return roundToDigits<awayFromZero>(x, digits);
}
double roundDown(double x, double digits) {
    return roundToDigits<towardZero>(x, digits);
}

double sqr(double x) {
    return isMissingNumber(x) ? x : x * x;
}

double nDaysInMonth(double month, double year) {
    // Null, NaN and both infinities all give null.
    if (!std::isfinite(month) || !std::isfinite(year)) return missingNumber();
    if (month < 1 || month > 12) return 0.0;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A fractional month is truncated, so 2.7 counts as February.
    const int m = static_cast<int>(month);
    // Only divisibility by 4 is checked, and only on the truncated year.
    if (m == 2 && std::fmod(std::trunc(year), 4.0) == 0.0) return 29.0;
    return kDays[m - 1];
}

double hdist(double lat1, double lon1, double lat2, double lon2) {
    if (anyMissing(lat1, lon1) || anyMissing(lat2, lon2)) return missingNumber();
    constexpr double kRadiansPerDegree = 0.017453292519944444;
    const double sinLat = std::sin((lat2 - lat1) * kRadiansPerDegree / 2);
    const double sinLon = std::sin((lon2 - lon1) * kRadiansPerDegree / 2);
    // The haversine term: a equals (chord / diameter)², so 0 means the same point and 1 means
    // antipodal points.
    const double a = sinLat * sinLat + std::cos(lat1 * kRadiansPerDegree) *
                                           std::cos(lat2 * kRadiansPerDegree) * sinLon * sinLon;
    // Rounding can push a slightly outside [0, 1], where sqrt or asin would give NaN. The clamps
    // return 0, or 12742 × π / 2, which is half the circumference.
    if (a <= 0) return 0.0;
    if (a >= 1) return 20015.08679602189;
    // 12742 is the 2R of d = 2R·asin(√a), taking R = 6371 km.
    return 12742 * std::asin(std::sqrt(a));
}

double atan2OrNull(double y, double x) {
    return anyMissing(y, x) ? missingNumber() : std::atan2(y, x);
}

void hdist2Mixed(const CatalogueCallback&, mup::IValue& result, const mup::ptr_val_type* args) {
    double lat1, lon1, lat2, lon2;
    // If either point fails to read, the result is null rather than NaN.
    if (!readPoint(*args[0], lat1, lon1) || !readPoint(*args[1], lat2, lon2)) {
        mixedargs::setNumber(result, missingNumber());
        return;
    }
    mixedargs::setNumber(result, hdist(lat1, lon1, lat2, lon2));
}

void ftoaMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    if (mixedargs::isText(*args[0])) {
        result = *args[0];
        return;
    }
    const double x = mixedargs::number(self, args, 0);
    // For example, 1234567 is written as "1.23457e+06" and 0.5 as "0.5".
    if (!writeSpecialNumber(x, result)) result = QString::number(x, 'g', 6).toStdString();
}

void itoaMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    if (mixedargs::isText(*args[0])) {
        result = *args[0];
        return;
    }
    const double x = mixedargs::number(self, args, 0);
    if (!writeSpecialNumber(x, result)) result = wholeNumberText(x);
}

void atofMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    if (!mixedargs::isText(*args[0])) {
        mixedargs::setNumber(result, mixedargs::number(self, args, 0));
        return;
    }
    const std::string& text = args[0]->GetString();
    // The null text maps to null before any parsing. Any other text that does not read gives NaN.
    if (enginetext::isNull(text)) {
        mixedargs::setNumber(result, missingNumber());
        return;
    }
    const QString characters = enginetext::toQString(text);
    bool ok = false;
    const double value =
        parseNumberText(units(characters), static_cast<int>(characters.size()), ok);
    mixedargs::setNumber(result, ok ? value : nanNumber());
}

}  // namespace numberfunctions
