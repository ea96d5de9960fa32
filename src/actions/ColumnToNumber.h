// The number an expression sees for one column value of an input row.
//
// 'F' columns give their stored double unchanged (the missing number and NaN pass through);
// 'K' columns give the key as an unsigned value, the keys 4294967295 and 4294967294 giving the
// missing number; text columns give the missing number for a missing text, otherwise the text
// read with parseNumberText, NaN when it does not read (so an empty text gives NaN).
//
// The per-type readers take the column bytes directly so that the per-row conversion steps can
// call them without looking at the meta type. Pure functions: safe from any thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/numbertext/NumberText.h"
#include "host/MetaInfo.h"
#include "host/NumberFormat.h"
#include "host/OneRow.h"
#include "host/TextValue.h"

inline double numberFromKeyColumn(const void* bytes) {
    std::uint32_t key;
    std::memcpy(&key, bytes, sizeof key);
    return key >= OneRow::kMissingKeyAlt ? missingNumber() : double(key);
}

inline double numberFromDoubleColumn(const void* bytes) {
    double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

inline double numberFromTextColumn(const void* bytes) {
    const textvalue::View text = textvalue::view(bytes);
    if (text.missing) return missingNumber();
    bool ok = false;
    const double value = parseNumberText(text.units, static_cast<int>(text.count), ok);
    return ok ? value : nanNumber();
}

// The number for column `column` of `row`, read according to `meta`.
double columnToNumber(const OneRow& row, int column, const MetaInfo& meta);
