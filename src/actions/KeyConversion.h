// Turns the number computed for a key output into the 32-bit key stored in the output column,
// following the action's three castToKey policies, and reports the rows that do not fit.
//
// Policies (the action settings castToKey1, castToKey2, castToKey3):
//   negative    a result below 0: 0 gives key 0, 2 stops the run, anything else the null key;
//   outOfRange  a result of 4294967294 or more: the same three choices;
//   fraction    a result that is not a whole number: 0 truncates toward zero, 2 stops the run,
//               anything else the null key. A NaN result is never whole: it gives the null key,
//               or stops the run under policy 2.
// The missing number gives the null key 4294967295 in every case. Rows that take a negative or
// out-of-range result without stopping are counted, one count each, and the first 49 of each
// kind in a run are reported as warnings.
//
// One KeyConversion belongs to one action run: it holds the counters, so a new run starts with
// a new one. The reporter is owned by the caller and must outlive it. Not thread-safe.
#pragma once

#include <QString>
#include <cstdint>

#include "host/OneRow.h"

struct KeyCastPolicies {
    int negative = 2;
    int outOfRange = 2;
    int fraction = 0;
};

// Where a key conversion sends its messages. The action implements it: a warning goes to the
// host log at level 2 and raises the action's warning flag; an error goes at level 1, raises the
// error flag and marks the run failed.
class KeyConversionReporter {
  public:
    virtual void warning(const QString& text) = 0;
    virtual void error(const QString& text) = 0;

  protected:
    ~KeyConversionReporter() = default;
};

// The key to store and the number the expression engines see for it afterwards (the missing
// number for the null key).
struct KeyResult {
    std::uint32_t key;
    double engineValue;
};

class KeyConversion {
  public:
    static constexpr std::uint32_t kNullKey = OneRow::kMissingKey;
    // Warnings of one kind stop once this many rows of that kind have been counted.
    static constexpr int kWarnedRowsLimit = 50;

    KeyConversion(KeyCastPolicies policies, KeyConversionReporter& reporter)
        : policies_(policies), reporter_(&reporter) {}

    // Converts `value`, the result of output variable `variableName` on row `rowNumber`.
    // Returns true when the run must stop; the error has then been reported.
    bool toKey(double value, const QString& variableName, double rowNumber, KeyResult& result);

  private:
    bool applyRangePolicy(int policy, int& counter, const char* what, double value,
                          const QString& variableName, double rowNumber, KeyResult& result);

    KeyCastPolicies policies_;
    KeyConversionReporter* reporter_;
    int negativeRows_ = 0;
    int outOfRangeRows_ = 0;
};
