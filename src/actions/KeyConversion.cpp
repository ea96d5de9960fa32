/*
 * Converts a number to a key under three policies (for negative values, for values at or above
 * kFirstOutOfRangeKey and for fractions), reporting through reporter_. toKey() returns true only
 * when a stop policy has raised an error; otherwise result holds the key and its number value.
 */
#include "actions/KeyConversion.h"

#include <cmath>

#include "host/NumberFormat.h"

namespace {

constexpr int kStopPolicy = 2;
constexpr double kFirstOutOfRangeKey = 4294967294.0;
constexpr char kNegative[] = "Negative Number";
constexpr char kOutOfRange[] = "Out of range";

KeyResult nullKey() {
    return KeyResult{KeyConversion::kNullKey, missingNumber()};
}

QString cannotConvertMessage(const char* what, const QString& variableName, double rowNumber,
                             double value) {
    return QLatin1String(what) + QLatin1String(": variable '") + variableName +
           QStringLiteral("' cannot be converted to key on row %1 (value=%2).")
               .arg(static_cast<qlonglong>(rowNumber))
               .arg(value);
}

}  // namespace

bool KeyConversion::toKey(double value, const QString& variableName, double rowNumber,
                          KeyResult& result) {
    // A missing number always gives the null key silently, before any policy is consulted.
    if (isMissingNumber(value)) {
        result = nullKey();
        return false;
    }
    if (value < 0.0)
        return applyRangePolicy(policies_.negative, negativeRows_, kNegative, value, variableName,
                                rowNumber, result);
    if (value >= kFirstOutOfRangeKey)
        return applyRangePolicy(policies_.outOfRange, outOfRangeRows_, kOutOfRange, value,
                                variableName, rowNumber, result);

    const double whole = std::trunc(value);
    // NaN fails both range comparisons above, so it is caught here. With fraction policy 0, a
    // fraction is truncated instead, e.g. 3.7 gives key 3 and value 3.0.
    if (std::isnan(value) || (whole != value && policies_.fraction != 0)) {
        result = nullKey();
        if (policies_.fraction != kStopPolicy) return false;
        reporter_->error(cannotConvertMessage(kOutOfRange, variableName, rowNumber, value));
        return true;
    }
    const auto key = static_cast<std::uint32_t>(whole);
    result = KeyResult{key, double(key)};
    return false;
}

bool KeyConversion::applyRangePolicy(int policy, int& counter, const char* what, double value,
                                     const QString& variableName, double rowNumber,
                                     KeyResult& result) {
    // Policy 2 stops: the null key, an error, and true for the caller.
    if (policy == kStopPolicy) {
        result = nullKey();
        reporter_->error(cannotConvertMessage(what, variableName, rowNumber, value));
        return true;
    }
    // Policy 0 maps the value to key 0; any other non-stop policy gives the null key with the
    // missing number.
    result = policy == 0 ? KeyResult{0, 0.0} : nullKey();
    // The count saturates at the limit: it only decides whether a warning is still due.
    if (counter < kWarnedRowsLimit && ++counter < kWarnedRowsLimit)
        reporter_->warning(cannotConvertMessage(what, variableName, rowNumber, value));
    return false;
}
