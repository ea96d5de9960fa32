// The per-row conversion step of an expression action: turns the bound input columns of a row
// into the consecutive number slots of the action's value area.
//
// At preparation the action groups its number input variables by column meta type, keys first,
// then doubles, then texts, and builds one InputConversion with makeInputConversion(); that
// choice of conversion function is made once, so the row loop neither branches on the number of
// variables nor on their types. Up to kMaxSpecialisedInputs variables a form specialised for the
// exact counts of the three groups runs; above that, one general loop.
//
// Variables that the mixed-type engine sees as non-number values are not converted here: their
// engine values are set by the action after this step.
//
// The record does not own the slots: they belong to the action's value area and must outlive
// it. convertInputs() allocates nothing. Not thread-safe for one record and its slots;
// distinct records may convert on distinct threads.
#pragma once

#include <vector>

#include "host/OneRow.h"

struct InputConversion;

// Fills the number slots of `conversion` from one row.
using ConvertNumbersFn = void (*)(const InputConversion& conversion, const OneRow& row);

struct InputConversion {
    // Column indices: the key group, then the double group, then the text group.
    std::vector<int> columns;
    int keyCount = 0;
    int doubleCount = 0;
    int textCount = 0;
    // The first of columns.size() consecutive slots, filled in the order of `columns`.
    double* numberSlots = nullptr;
    ConvertNumbersFn convertNumbers = nullptr;
};

constexpr int kMaxSpecialisedInputs = 5;

// The form specialised for exactly these group counts; null when their total exceeds
// kMaxSpecialisedInputs.
ConvertNumbersFn specialisedNumberConversion(int keyCount, int doubleCount, int textCount);

// The general loop, for any counts.
void convertNumbersInLoop(const InputConversion& conversion, const OneRow& row);

// Groups the columns, records the slots and chooses the conversion function for the counts.
InputConversion makeInputConversion(const std::vector<int>& keyColumns,
                                    const std::vector<int>& doubleColumns,
                                    const std::vector<int>& textColumns, double* numberSlots);

inline void convertInputs(const InputConversion& conversion, const OneRow& row) {
    conversion.convertNumbers(conversion, row);
}
