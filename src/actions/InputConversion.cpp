/*
 * Builds and runs the per-row number conversion of an expression action. makeInputConversion()
 * joins the key, double and text columns into one list and picks a function for it. For at most
 * kMaxSpecialisedInputs variables, it takes a convertFixedCounts instance from a table built at
 * compile time, with one entry per (keys, doubles, texts) triple; otherwise it uses
 * convertNumbersInLoop. Both functions read the same column layout and write numberSlots in column
 * order.
 */
#include "actions/InputConversion.h"

#include <array>
#include <utility>

#include "actions/ColumnToNumber.h"

namespace {

using ColumnReader = double (*)(const void* bytes);

// Converts one group of columns into its slots, unrolled over the indices I.
template <ColumnReader read, int... I>
inline void convertGroup([[maybe_unused]] const OneRow& row, [[maybe_unused]] const int* columns,
                         [[maybe_unused]] double* out, std::integer_sequence<int, I...>) {
    ((out[I] = read(row.col(columns[I]))), ...);
}

template <int K, int D, int T>
void convertFixedCounts(const InputConversion& conversion, const OneRow& row) {
    const int* columns = conversion.columns.data();
    double* out = conversion.numberSlots;
    // Each group's columns and slots follow the previous groups', so doubles start at offset K and
    // texts at K + D; an empty group's fold expands to nothing.
    convertGroup<numberFromKeyColumn>(row, columns, out, std::make_integer_sequence<int, K>{});
    convertGroup<numberFromDoubleColumn>(row, columns + K, out + K,
                                         std::make_integer_sequence<int, D>{});
    convertGroup<numberFromTextColumn>(row, columns + K + D, out + K + D,
                                       std::make_integer_sequence<int, T>{});
}

// The specialised forms indexed by keys * kSide² + doubles * kSide + texts; combinations whose
// total exceeds the limit are left null and never instantiated.
constexpr int kSide = kMaxSpecialisedInputs + 1;

// Maps a table index to the form for its counts, or to null.
template <int Index>
constexpr ConvertNumbersFn specialisedFormAt() {
    // Decodes the index back into counts: with kSide 6, index 48 gives k = 48 / 36 = 1, d = 48 / 6
    // % 6 = 2 and t = 48 % 6 = 0.
    constexpr int k = Index / (kSide * kSide);
    constexpr int d = Index / kSide % kSide;
    constexpr int t = Index % kSide;
    // Only triples within the limit instantiate a template, so oversized entries produce no code.
    if constexpr (k + d + t <= kMaxSpecialisedInputs) {
        return &convertFixedCounts<k, d, t>;
    } else {
        return nullptr;
    }
}

template <int... Index>
constexpr std::array<ConvertNumbersFn, sizeof...(Index)> makeSpecialisedForms(
    std::integer_sequence<int, Index...>) {
    return {specialisedFormAt<Index>()...};
}

// One entry per index from 0 to kSide³ - 1, i.e. 216 entries with kSide 6, all filled at compile
// time.
constexpr auto kSpecialisedForms =
    makeSpecialisedForms(std::make_integer_sequence<int, kSide * kSide * kSide>{});

template <ColumnReader read>
inline void convertRange(const OneRow& row, const int* columns, double* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = read(row.col(columns[i]));
}

}  // namespace

ConvertNumbersFn specialisedNumberConversion(int keyCount, int doubleCount, int textCount) {
    // Negative counts, or a total over the limit, return null before indexing, so k * 36 + d * 6 +
    // t stays inside the table.
    if (keyCount < 0 || doubleCount < 0 || textCount < 0 ||
        keyCount + doubleCount + textCount > kMaxSpecialisedInputs)
        return nullptr;
    return kSpecialisedForms[static_cast<std::size_t>(keyCount * kSide * kSide +
                                                      doubleCount * kSide + textCount)];
}

void convertNumbersInLoop(const InputConversion& conversion, const OneRow& row) {
    const int* columns = conversion.columns.data();
    double* out = conversion.numberSlots;
    const int keys = conversion.keyCount;
    const int numbers = keys + conversion.doubleCount;
    convertRange<numberFromKeyColumn>(row, columns, out, keys);
    convertRange<numberFromDoubleColumn>(row, columns + keys, out + keys, conversion.doubleCount);
    convertRange<numberFromTextColumn>(row, columns + numbers, out + numbers, conversion.textCount);
}

InputConversion makeInputConversion(const std::vector<int>& keyColumns,
                                    const std::vector<int>& doubleColumns,
                                    const std::vector<int>& textColumns, double* numberSlots) {
    InputConversion conversion;
    conversion.columns.reserve(keyColumns.size() + doubleColumns.size() + textColumns.size());
    for (const std::vector<int>* group : {&keyColumns, &doubleColumns, &textColumns})
        conversion.columns.insert(conversion.columns.end(), group->begin(), group->end());
    conversion.keyCount = static_cast<int>(keyColumns.size());
    conversion.doubleCount = static_cast<int>(doubleColumns.size());
    conversion.textCount = static_cast<int>(textColumns.size());
    conversion.numberSlots = numberSlots;
    const ConvertNumbersFn specialised = specialisedNumberConversion(
        conversion.keyCount, conversion.doubleCount, conversion.textCount);
    // Totals above the limit get the general loop, which handles any counts.
    conversion.convertNumbers = specialised ? specialised : &convertNumbersInLoop;
    return conversion;
}
