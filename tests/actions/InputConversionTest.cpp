/*
 * Checks that the input conversion turns a row's key, double and text columns into doubles exactly
 * as columnToNumber does, for every mix of group sizes. MixedRows builds four rows of 18 columns
 * that interleave the three meta types. `group` picks columns out of order, so a slot's index
 * never equals its column. Each case builds a conversion with makeInputConversion and checks which
 * convert function it chose: the specialised one when the input count fits kMaxSpecialisedInputs,
 * the loop otherwise. Both functions then run through convertInputs and are compared bit for bit,
 * with a sentinel slot that catches writes past the end.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "actions/ColumnToNumber.h"
#include "actions/InputConversion.h"
#include "host/NumberFormat.h"
#include "host/OneRow.h"
#include "host/RowBuffer.h"

namespace {

// Columns per meta type. The three types give 18 columns, and the tests loop from 0 to kPerType
// inclusive, so every group size from none to all is tried.
constexpr int kPerType = 6;
constexpr int kRows = 4;
// The bit pattern stored in the slot after the last one. It is compared as bits, not as a double,
// so reading it back unchanged proves nothing wrote past the slots.
constexpr std::uint64_t kSentinelBits = 0x0123456789ABCDEFull;

// Rows of 18 columns, key, double and text columns interleaved, whose values cycle through the
// ordinary and the special values of each type.
class MixedRows : public ::testing::Test {
  protected:
    // Column group j holds the key at 3j, the double at 3j+1 and the text at 3j+2. For example,
    // columnOf('U', 2) is 8. Any meta other than 'K' or 'F' maps to the text position.
    static int columnOf(char meta, int j) {
        return 3 * j + (meta == 'K' ? 0 : meta == 'F' ? 1 : 2);
    }

    void SetUp() override {
        // Column group j of row r takes entry (r + j) mod 6 of keys and doubles and (r + j) mod 7
        // of texts. Each row therefore shifts the values by one, and the seven texts drift out of
        // step with the other two types.
        const std::uint32_t keys[] = {0, 7, 3000000000u, 4294967293u, 4294967294u, 4294967295u};
        const double doubles[] = {1.5, -0.0, missingNumber(), nanNumber(), 1e300, -HUGE_VAL};
        const QString texts[] = {"12.5", " -3 ", QLatin1String(""), QString(), "abc",
                                 "null", "1e400"};
        for (int r = 0; r < kRows; ++r) {
            OneRow& row = rows_[r];
            row.setNumberOfColumns(3 * kPerType);
            for (int j = 0; j < kPerType; ++j) {
                row.setMetaType(columnOf('K', j), MetaInfo('K'));
                row.setMetaType(columnOf('F', j), MetaInfo('F'));
                row.setMetaType(columnOf('U', j), MetaInfo('U'));
                // The byte forms come from buffer_, a member that lives as long as rows_.
                row.setCol(columnOf('K', j), buffer_.bytesFromKey(keys[(r + j) % 6]));
                row.setCol(columnOf('F', j), buffer_.bytesFromNumber(doubles[(r + j) % 6]));
                row.setCol(columnOf('U', j), buffer_.bytesFromQString(texts[(r + j) % 7]));
            }
        }
    }

    // The columns of one group, taken out of column order.
    static std::vector<int> group(char meta, int count) {
        // Slot i takes column columnOf(meta, kOrder[i]). For 'F' with a count of 3, the columns
        // are 16, 1 and 10. Counts never exceed kPerType, the size of kOrder.
        static constexpr int kOrder[kPerType] = {5, 0, 3, 1, 4, 2};
        std::vector<int> columns;
        for (int j = 0; j < count; ++j) columns.push_back(columnOf(meta, kOrder[j]));
        return columns;
    }

    // Runs `convert` on every row and compares each slot with columnToNumber, bit for bit.
    void expectSameAsColumnToNumber(InputConversion conversion, ConvertNumbersFn convert) {
        const std::size_t count = conversion.columns.size();
        // One slot more than the conversion has columns, and every slot starts as the sentinel.
        // Each row overwrites slots 0 to count-1, and the last slot must stay untouched.
        std::vector<double> slotValues(count + 1, doubleFromBits(kSentinelBits));
        // `conversion` is a by-value parameter, so setting its slots and function here leaves the
        // caller's object unchanged.
        conversion.numberSlots = slotValues.data();
        conversion.convertNumbers = convert;
        for (const OneRow& row : rows_) {
            convertInputs(conversion, row);
            for (std::size_t i = 0; i < count; ++i) {
                const int column = conversion.columns[i];
                // Comparing bit patterns makes -0.0 against 0.0, or two different NaN bit
                // patterns, count as different, which == would not.
                ASSERT_EQ(doubleBits(slotValues[i]),
                          doubleBits(columnToNumber(row, column, row.getMetaType(column))))
                    << "slot " << i << " column " << column;
            }
            ASSERT_EQ(doubleBits(slotValues[count]), kSentinelBits) << "wrote past its slots";
        }
    }

    RowBuffer buffer_;
    std::array<OneRow, kRows> rows_;
};

TEST_F(MixedRows, EveryFormMatchesColumnToNumber) {
    // Group sizes k, d and t each run from 0 to 6, which gives 343 combinations, including the
    // conversion with no inputs.
    for (int k = 0; k <= kPerType; ++k) {
        for (int d = 0; d <= kPerType; ++d) {
            for (int t = 0; t <= kPerType; ++t) {
                SCOPED_TRACE(testing::Message()
                             << "keys " << k << " doubles " << d << " texts " << t);
                const InputConversion conversion =
                    makeInputConversion(group('K', k), group('F', d), group('U', t), nullptr);
                const ConvertNumbersFn specialised = specialisedNumberConversion(k, d, t);
                // When the inputs fit, makeInputConversion must already hold the specialised
                // function, and that function is run. Otherwise no specialised form exists and the
                // loop must have been chosen.
                if (k + d + t <= kMaxSpecialisedInputs) {
                    ASSERT_NE(specialised, nullptr);
                    EXPECT_EQ(conversion.convertNumbers, specialised);
                    expectSameAsColumnToNumber(conversion, specialised);
                } else {
                    EXPECT_EQ(specialised, nullptr);
                    EXPECT_EQ(conversion.convertNumbers, &convertNumbersInLoop);
                }
                // The loop form is checked on every combination, including those that have a
                // specialised form, so both forms are held to the same reference.
                expectSameAsColumnToNumber(conversion, &convertNumbersInLoop);
            }
        }
    }
}

TEST_F(MixedRows, KeysAreUnsignedAndTheTwoTopKeysAreMissing) {
    // Row 0 holds keys 0, 7, 3000000000, 4294967293, 4294967294, 4294967295 in key columns 0..5.
    const std::vector<int> keyColumns = {columnOf('K', 2), columnOf('K', 3), columnOf('K', 4),
                                         columnOf('K', 5)};
    // Keys are read as unsigned, so 3000000000 becomes a positive double. The two highest keys
    // give the missing-number bits instead of their values.
    const std::vector<std::uint64_t> expected = {doubleBits(3000000000.0), doubleBits(4294967293.0),
                                                 kMissingNumberBits, kMissingNumberBits};
    // Runs once with only keys and once with two double columns added. Only the first four slots,
    // the key slots, are compared, so adding a double group must not change them.
    for (std::vector<int> doubles : {std::vector<int>{}, group('F', 2)}) {
        InputConversion conversion = makeInputConversion(keyColumns, doubles, {}, nullptr);
        std::vector<double> slotValues(conversion.columns.size());
        conversion.numberSlots = slotValues.data();
        convertInputs(conversion, rows_[0]);
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(doubleBits(slotValues[i]), expected[i]) << i;
    }
}

}  // namespace
