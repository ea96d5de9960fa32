/*
 * Checks how columnToNumber turns one row column into a double for each meta type: numbers, keys,
 * text and date text. Results are compared as bit patterns rather than as doubles, because NaN
 * never equals itself and the missing and NaN results must be told apart. The cases show that the
 * two highest key values become missing, and that text is read after trimming spaces. NULL or a
 * null QString become missing, while empty, blank or unreadable text becomes NaN.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "actions/ColumnToNumber.h"
#include "host/NumberFormat.h"
#include "host/OneRow.h"
#include "host/RowBuffer.h"

namespace {

struct ColumnCase {
    const char* what;
    char meta;
    const void* bytes;
    std::uint64_t expectedBits;
};

TEST(ColumnToNumber, ReadsEachMetaType) {
    // Declared before the cases because every case keeps a pointer to bytes it produced.
    RowBuffer buffer;
    const ColumnCase cases[] = {
        {"double", 'F', buffer.bytesFromNumber(-2.75), doubleBits(-2.75)},
        {"missing double", 'F', buffer.bytesFromNumber(missingNumber()), kMissingNumberBits},
        {"NaN double", 'F', buffer.bytesFromNumber(nanNumber()), kNaNBits},
        {"key 0", 'K', buffer.bytesFromKey(0), doubleBits(0.0)},
        {"key 3000000000", 'K', buffer.bytesFromKey(3000000000u), doubleBits(3000000000.0)},
        {"key 4294967293", 'K', buffer.bytesFromKey(4294967293u), doubleBits(4294967293.0)},
        {"key 4294967294", 'K', buffer.bytesFromKey(4294967294u), kMissingNumberBits},
        {"key 4294967295", 'K', buffer.bytesFromKey(4294967295u), kMissingNumberBits},
        {"number text", 'U', buffer.bytesFromQString(" 12.5 "), doubleBits(12.5)},
        {"text null", 'U', buffer.bytesFromQString("NULL"), kMissingNumberBits},
        {"text nan", 'U', buffer.bytesFromQString("nan"), kNaNBits},
        {"empty text", 'U', buffer.bytesFromQString(QLatin1String("")), kNaNBits},
        {"blank text", 'U', buffer.bytesFromQString("  "), kNaNBits},
        {"missing text", 'U', buffer.bytesFromQString(QString()), kMissingNumberBits},
        {"unreadable text", 'U', buffer.bytesFromQString("abc"), kNaNBits},
        {"date text", 'D', buffer.bytesFromQString("2024"), doubleBits(2024.0)},
    };
    // One single-column row is reused, with its meta set before its bytes on each case.
    OneRow row;
    row.setNumberOfColumns(1);
    for (const ColumnCase& c : cases) {
        row.setMetaType(0, MetaInfo(c.meta));
        row.setCol(0, c.bytes);
        // The meta passed in is read back from the row, so the case's meta letter is what drives
        // the conversion.
        EXPECT_EQ(doubleBits(columnToNumber(row, 0, row.getMetaType(0))), c.expectedBits) << c.what;
    }
}

}  // namespace
