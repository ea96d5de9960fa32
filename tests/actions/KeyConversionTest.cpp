/*
 * Tests KeyConversion::toKey, which turns a double into an unsigned key plus the engine double for
 * it, under three policies, and reports problems through a KeyConversionReporter.
 * RecordingReporter stores each warning and error with a level, so the tests can check both the
 * level and the text. The table test runs each case through a fresh converter and reporter. The
 * other tests check that warnings stop after 49 rows of each kind, with separate counts for
 * negative and out-of-range values, and that a variable name containing % placeholders is printed
 * as given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "actions/KeyConversion.h"
#include "host/NumberFormat.h"

namespace {

// One reported message: its level and its text.
struct LoggedMessage {
    int level;
    QString text;
};

class RecordingReporter : public KeyConversionReporter {
  public:
    // Warnings are stored as level 2 and errors as level 1, the numbers KeyCase::level is compared
    // against.
    void warning(const QString& text) override { messages.push_back({2, text}); }
    void error(const QString& text) override { messages.push_back({1, text}); }
    std::vector<LoggedMessage> messages;
};

// The key expected when a value becomes null. It always goes with the engine bits
// kMissingNumberBits.
constexpr std::uint32_t kNull = KeyConversion::kNullKey;
// The row passed to toKey; it shows up as "row 7" in the messages.
constexpr double kRow = 7.0;

struct KeyCase {
    const char* what;
    // From the cases, the first policy governs negative values, the second values too large, and
    // the third fractions and NaN.
    KeyCastPolicies policies;
    double value;
    std::uint32_t key;
    std::uint64_t engineBits;
    // What toKey returns; true means the run must stop. Every stopping case logs one error.
    bool stop;
    int level;  // 0 when nothing is logged
    const char* message;
};

TEST(KeyConversion, AppliesThePolicies) {
    const std::uint64_t null = kMissingNumberBits;
    // For negative and too-large values, policy 0 gives 0 with a warning, 1 gives null with a
    // warning, and 2 stops with an error. Policy 7 for negatives behaves like 1. For fractions and
    // NaN, 0 truncates silently (NaN becomes null), 1 nulls silently, and 2 stops. The value -0.0
    // gives +0.0 bits, and 4294967293.5 truncates to 4294967293, while 4294967294 is already out
    // of range.
    const KeyCase cases[] = {
        {"null", {2, 2, 2}, missingNumber(), kNull, null, false, 0, ""},
        {"zero", {2, 2, 2}, 0.0, 0, doubleBits(0.0), false, 0, ""},
        {"minus zero", {2, 2, 2}, -0.0, 0, doubleBits(0.0), false, 0, ""},
        {"largest key",
         {2, 2, 2},
         4294967293.0,
         4294967293u,
         doubleBits(4294967293.0),
         false,
         0,
         ""},
        {"fraction truncated", {2, 2, 0}, 2.5, 2, doubleBits(2.0), false, 0, ""},
        {"fraction below the largest key",
         {2, 2, 0},
         4294967293.5,
         4294967293u,
         doubleBits(4294967293.0),
         false,
         0,
         ""},
        {"fraction nulled", {2, 2, 1}, 2.5, kNull, null, false, 0, ""},
        {"fraction stops",
         {2, 2, 2},
         2.5,
         kNull,
         null,
         true,
         1,
         "Out of range: variable 'total' cannot be converted to key on row 7 (value=2.5)."},
        {"whole under fraction stop", {2, 2, 2}, 12.0, 12, doubleBits(12.0), false, 0, ""},
        {"NaN under truncation", {2, 2, 0}, nanNumber(), kNull, null, false, 0, ""},
        {"NaN nulled", {2, 2, 1}, nanNumber(), kNull, null, false, 0, ""},
        {"NaN stops",
         {2, 2, 2},
         nanNumber(),
         kNull,
         null,
         true,
         1,
         "Out of range: variable 'total' cannot be converted to key on row 7 (value=nan)."},
        {"negative stops",
         {2, 2, 0},
         -1.0,
         kNull,
         null,
         true,
         1,
         "Negative Number: variable 'total' cannot be converted to key on row 7 (value=-1)."},
        {"negative to zero",
         {0, 2, 0},
         -0.5,
         0,
         doubleBits(0.0),
         false,
         2,
         "Negative Number: variable 'total' cannot be converted to key on row 7 (value=-0.5)."},
        {"negative nulled",
         {1, 2, 0},
         -HUGE_VAL,
         kNull,
         null,
         false,
         2,
         "Negative Number: variable 'total' cannot be converted to key on row 7 (value=-inf)."},
        {"negative, other policy",
         {7, 2, 0},
         -3.0,
         kNull,
         null,
         false,
         2,
         "Negative Number: variable 'total' cannot be converted to key on row 7 (value=-3)."},
        {"first null key stops",
         {2, 2, 0},
         4294967294.0,
         kNull,
         null,
         true,
         1,
         "Out of range: variable 'total' cannot be converted to key on row 7 "
         "(value=4.29497e+09)."},
        {"too large to zero",
         {2, 0, 0},
         1e10,
         0,
         doubleBits(0.0),
         false,
         2,
         "Out of range: variable 'total' cannot be converted to key on row 7 (value=1e+10)."},
        {"infinity nulled",
         {2, 1, 0},
         HUGE_VAL,
         kNull,
         null,
         false,
         2,
         "Out of range: variable 'total' cannot be converted to key on row 7 (value=inf)."},
    };
    for (const KeyCase& c : cases) {
        RecordingReporter reporter;
        KeyConversion conversion(c.policies, reporter);
        // Both fields start at non-result values, so every case, including the null and stopping
        // ones, must overwrite the key and the engine value.
        KeyResult result{12345, 0.0};
        EXPECT_EQ(conversion.toKey(c.value, "total", kRow, result), c.stop) << c.what;
        EXPECT_EQ(result.key, c.key) << c.what;
        EXPECT_EQ(doubleBits(result.engineValue), c.engineBits) << c.what;
        // A level of 0 means no message at all. Any other level means exactly one message with
        // that level and text.
        if (c.level == 0) {
            EXPECT_TRUE(reporter.messages.empty()) << c.what;
        } else {
            ASSERT_EQ(reporter.messages.size(), 1u) << c.what;
            EXPECT_EQ(reporter.messages[0].level, c.level) << c.what;
            EXPECT_EQ(reporter.messages[0].text, QString(c.message)) << c.what;
        }
    }
}

TEST(KeyConversion, WarnsForTheFirstFortyNineRowsOfEachKind) {
    RecordingReporter reporter;
    // Negative and too-large values are nulled with a warning, so toKey never asks to stop here.
    KeyConversion conversion({1, 1, 0}, reporter);
    KeyResult result{};
    for (int row = 0; row < 60; ++row) EXPECT_FALSE(conversion.toKey(-1.0, "k", row, result));
    // Sixty negative rows give only 49 warnings, for rows 0 to 48.
    ASSERT_EQ(reporter.messages.size(), 49u);
    EXPECT_EQ(reporter.messages.back().level, 2);
    EXPECT_EQ(reporter.messages.back().text,
              "Negative Number: variable 'k' cannot be converted to key on row 48 (value=-1).");

    // The out-of-range rows have their own count.
    for (int row = 60; row < 120; ++row) conversion.toKey(5e9, "k", row, result);
    // The out-of-range count starts from zero. Rows 60 to 108 add 49 more warnings, for 98 in all,
    // and the last names row 108.
    ASSERT_EQ(reporter.messages.size(), 98u);
    EXPECT_EQ(reporter.messages.back().text,
              "Out of range: variable 'k' cannot be converted to key on row 108 (value=5e+09).");
}

TEST(KeyConversion, NameIsNotReadForPlaceholders) {
    RecordingReporter reporter;
    KeyConversion conversion({2, 2, 0}, reporter);
    KeyResult result{};
    // The name holds %1 and %2, yet the message must carry them literally, so they are not
    // replaced by the value or the row. The row 3.0 is printed as 3.
    EXPECT_TRUE(conversion.toKey(-2.0, "v%1%2", 3.0, result));
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].text,
              "Negative Number: variable 'v%1%2' cannot be converted to key on row 3 (value=-2).");
}

}  // namespace
