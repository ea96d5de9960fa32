// Shared helpers of the expression compiler's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/exprjit/ExprJit.h"

namespace exprjit::test {

inline std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The module's conventions: null is all ones, NaN is 0xFFF8000000000000.
constexpr std::uint64_t kNullBits = 0xFFFFFFFFFFFFFFFFu;
constexpr std::uint64_t kNaNBits = 0xFFF8000000000000u;
inline double nullValue() {
    return fromBits(kNullBits);
}
inline double nanValue() {
    return fromBits(kNaNBits);
}

// Bit-for-bit equality, except that any NaN matches any NaN (payloads may differ).
inline bool sameResult(double a, double b) {
    if (a != a && b != b) return true;
    return bitsOf(a) == bitsOf(b);
}

std::string describe(double value);

// Collects every message of a compile.
class RecordingLog : public OutputLog {
  public:
    void log(const Message& message) override { messages.push_back(message); }
    // The first message of `kind`, or an empty message.
    Message first(MessageKind kind) const;
    std::vector<Message> all(MessageKind kind) const;
    std::vector<Message> messages;
};

// A context with the built-ins, the variables x, y, z, w at offsets 8, 16, 24, 32 (slot 0 is the
// row number `_n`, read-only) and the constants _nan, _null, _inf and e.
CompilerContext standardContext();

// The data block of standardContext: {_n, x, y, z, w}.
struct Row {
    double n = 0, x = 0, y = 0, z = 0, w = 0;
};

struct Outcome {
    std::uint32_t error = kErrorOk;
    double value = 0.0;
    std::string message;  // the error message, if any
    std::uint32_t position = 0;
};

// Compiles `text` in `context` with `options` and, when it compiles, evaluates it on `row`.
Outcome run(const CompilerContext& context, const std::string& text, Row row = Row(),
            std::uint32_t options = kOptionNone);

// A data block of `Row` that ends where an inaccessible page begins, so that generated code that
// read beyond the block would crash the test.
class GuardedRow {
  public:
    GuardedRow();
    ~GuardedRow();
    GuardedRow(const GuardedRow&) = delete;
    GuardedRow& operator=(const GuardedRow&) = delete;
    Row* get() const { return row_; }

  private:
    void* memory_;
    std::size_t size_;
    Row* row_;
};

// The syntax tree after optimisation, as the compiler dumps it.
std::string optimisedTree(const CompilerContext& context, const std::string& text);

}  // namespace exprjit::test
