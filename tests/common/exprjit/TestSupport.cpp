/*
 * Implements the shared test helpers. It formats a double together with its bit pattern and
 * filters a RecordingLog's messages by kind. It builds the standard context, whose variable
 * offsets must match the Row fields. It compiles and evaluates one expression into an Outcome,
 * places a Row directly before a no-access page, and fetches the optimised tree dump. run and
 * optimisedTree each compile with a fresh RecordingLog and take the first error message from it
 * when compile fails.
 */
#include "TestSupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace exprjit::test {

std::string describe(double value) {
    char text[64];
    // %.17g prints enough digits to tell any two doubles apart, and the hex bits show what the
    // decimal text cannot, such as a NaN's payload or the sign of a zero.
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", value,
                  static_cast<unsigned long long>(bitsOf(value)));
    return text;
}

OutputLog::Message RecordingLog::first(MessageKind kind) const {
    for (const Message& message : messages)
        if (message.kind == kind) return message;
    // When no message of `kind` was logged, this returns one with empty text and position 0, so
    // run leaves an empty message instead of failing.
    return Message{kind, 0, 0, 0, std::string()};
}

std::vector<OutputLog::Message> RecordingLog::all(MessageKind kind) const {
    std::vector<Message> found;
    for (const Message& message : messages)
        if (message.kind == kind) found.push_back(message);
    return found;
}

CompilerContext standardContext() {
    CompilerContext context;
    context.addBuiltIns();
    // These offsets must match Row's layout (n at 0, x at 8, y at 16, z at 24, w at 32). Changing
    // one without the other makes evaluate read the wrong field.
    context.addVariable("_n", 0, kVariableReadOnly);
    context.addVariable("x", 8);
    context.addVariable("y", 16);
    context.addVariable("z", 24);
    context.addVariable("w", 32);
    context.addConstant("_nan", nanValue());
    context.addConstant("_null", nullValue());
    context.addConstant("_inf", INFINITY);
    context.addConstant("e", std::exp(1.0));
    return context;
}

Outcome run(const CompilerContext& context, const std::string& text, Row row,
            std::uint32_t options) {
    RecordingLog log;
    CompiledExpression expression;
    Outcome outcome;
    outcome.error = expression.compile(context, text.c_str(), options, &log);
    if (outcome.error == kErrorOk) {
        // The row was passed by value, so evaluate reads the local copy. outcome.value is written
        // only on success and otherwise stays 0.0.
        expression.evaluate(&outcome.value, &row);
    } else {
        OutputLog::Message error = log.first(OutputLog::kMessageError);
        outcome.message = error.text;
        outcome.position = error.position;
    }
    return outcome;
}

GuardedRow::GuardedRow() {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size_ = 2 * page;
    // The anonymous mapping is zero-filled. The Row is never constructed, so its fields read as
    // 0.0 until a test sets them.
    memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED) std::abort();
    char* base = static_cast<char*>(memory_);
    if (mprotect(base + page, page, PROT_NONE) != 0) std::abort();
    // The Row's last byte is the last byte of the first page. With 4096-byte pages and a 40-byte
    // Row, the row starts at offset 4056 and any access at offset 4096 or beyond faults.
    row_ = reinterpret_cast<Row*>(base + page) - 1;
}

GuardedRow::~GuardedRow() {
    munmap(memory_, size_);
}

std::string optimisedTree(const CompilerContext& context, const std::string& text) {
    RecordingLog log;
    CompiledExpression expression;
    // kOptionDebugTree makes compile log its trees, and the final one is the kMessageTreeFinal
    // message. A failed compile yields "error: " plus the first error text, so tests can compare
    // strings in both cases.
    if (expression.compile(context, text.c_str(), kOptionDebugTree, &log) != kErrorOk)
        return "error: " + log.first(OutputLog::kMessageError).text;
    return log.first(OutputLog::kMessageTreeFinal).text;
}

}  // namespace exprjit::test
