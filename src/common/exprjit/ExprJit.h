// The module's compiler of numeric expressions to x86-64 machine code.
//
// A CompilerContext holds the symbols an expression may use: variables (doubles at byte offsets of
// the caller's data block; the actions put the row number `_n` at offset 0), constants, functions
// of the caller taking 1 to 8 doubles and returning a double, and the built-in operators and
// intrinsics. A CompiledExpression turns a text into one native function over that data block:
//
//     exprjit::CompilerContext context;
//     context.addBuiltIns();
//     context.addVariable("_n", 0, exprjit::kVariableReadOnly);
//     context.addVariable("Sales", 8);
//     context.addConstant("_now", now);
//     context.addFunction("nvl", reinterpret_cast<const void*>(&nvl), 2);
//
//     exprjit::CompiledExpression expression;
//     if (expression.compile(context, "nvl(Sales, 0) * 2") == exprjit::kErrorOk) {
//         double result;
//         expression.evaluate(&result, valueArea);  // once per row
//     }
//
// A non-zero result of `compile` means "not compiled": the caller evaluates the expression some
// other way (the actions fall back to muparser). Nothing here throws.
//
// Threads: a context may be copied and read from any thread, but adding symbols is not
// thread-safe. Compiling is safe on several threads at once (each with its own CompiledExpression);
// a compiled function only reads its data block (and writes the result), so one compiled
// expression may be evaluated on several threads at the same time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace exprjit {

// Results of the add operations and of `compile`.
enum Error : std::uint32_t {
    kErrorOk = 0,
    kErrorNoMemory = 1,         // memory ran out, or the code generator could not make a function
    kErrorInvalidArgument = 2,  // a null pointer, a bad argument count, a text of 4 GiB or more
    kErrorInvalidSyntax = 3,    // the text is not a valid expression (see the log's message)
    kErrorNestingTooDeep = 4,   // the text nests deeper than the compiler's limits
    kErrorTooLarge = 5,         // the text has more nodes than the compiler's limit
    kErrorSymbolAlreadyExists = 7,  // add*: the name is already in the context
};

// Options of `compile`.
enum Option : std::uint32_t {
    kOptionNone = 0,
    kOptionVerbose = 0x1,           // send warnings to the log
    kOptionDebugTree = 0x2,         // send the syntax tree before and after optimisation
    kOptionDisableSSE4_1 = 0x4,     // never use SSE4.1 instructions (rounding is computed inline)
    kOptionDebugMachineCode = 0x8,  // send the listing of the generated code
    // The row-filter language: also accept "&&", "||" (lower precedence than the comparisons,
    // "&&" binding tighter than "||") and "!=". "&&" and "||" take an operand as true when it is
    // neither 0 nor the missing number (every other NaN is true) and give 1 or 0; "!=" is the
    // IEEE comparison (true when either side is NaN), giving 1 or 0. Without this option the
    // language stays as it is: "!=" and "&&" are not operators there.
    kOptionFilterOperators = 0x10,
    // Block filters only: never use AVX2 instructions (the SSE2 form is generated instead).
    kOptionDisableAVX2 = 0x20,
};

// Flags of `addVariable`.
enum VariableFlags : std::uint32_t {
    kVariableReadOnly = 0x1,
};

// Flags of `addFunction`: the argument count lives in the low bits, an inline form (below) in
// bits 8 to 15.
enum FunctionFlags : std::uint32_t {
    kFunctionArgCountMask = 0xF,
    kFunctionInlineShift = 8,
    kFunctionInlineMask = 0xFF00,
};

// What a context function computes, when it is one of these tests and selections on the bits of
// its arguments: the code generator then computes it inline (a bit-pattern compare and a select)
// instead of calling it. The caller promises that its function gives exactly these results; the
// function is still never folded. "Null" is the double with all 64 bits set, "NaN" the double
// with the bits 0xFFF8000000000000, "any NaN" every NaN (null included), "finite" a double whose
// exponent field is not all ones.
enum InlineForm : std::uint32_t {
    kInlineNone = 0,
    kInlineIsNull,     // (x): 1.0 when x is null, else 0.0
    kInlineIsNaN,      // (x): 1.0 when x is NaN, else 0.0
    kInlineIsFinite,   // (x): -1.0 when x is finite, else 0.0
    kInlineIsTrue,     // (x): 0.0 when x == 0 or x is null, else 1.0
    kInlineNot,        // (x): x when x is null, 1.0 when x == 0, else 0.0
    kInlineSquare,     // (x): x * x (a null x stays null)
    kInlineNvl,        // (a, b): b when a is null, else a
    kInlineNvl2,       // (a, b, c): c when a is null, else b
    kInlineNanvl,      // (a, b): b when a is any NaN, else a
    kInlineNanvl2,     // (a, b, c): c when a is any NaN, else b
    kInlineFinitevl,   // (a, b): a when a is finite, else b
    kInlineFinitevl2,  // (a, b, c): b when a is finite, else c
    kInlineFormCount
};

// The flags of `addFunction` for a function of `argumentCount` doubles computing `form`.
constexpr std::uint32_t functionFlags(std::uint32_t argumentCount, InlineForm form = kInlineNone) {
    return argumentCount | (static_cast<std::uint32_t>(form) << kFunctionInlineShift);
}

// Receives the messages of a compile: errors, warnings (kOptionVerbose), syntax-tree dumps
// (kOptionDebugTree) and the machine-code listing (kOptionDebugMachineCode).
class OutputLog {
  public:
    enum MessageKind : std::uint32_t {
        kMessageError,
        kMessageWarning,
        kMessageTreeInitial,  // the syntax tree as parsed
        kMessageTreeFinal,    // the syntax tree after optimisation
        kMessageMachineCode,
    };

    struct Message {
        MessageKind kind;
        std::uint32_t position;  // byte offset in the text (0 for dumps and listings)
        std::uint32_t line;      // 1-based line of `position`
        std::uint32_t column;    // 1-based column (in bytes) of `position`
        std::string text;
    };

    virtual ~OutputLog();
    virtual void log(const Message& message) = 0;
};

struct ContextBody;

// The symbol environment of a compile: a shared, reference-counted body with copy-on-write.
// Copying a context shares its body; an add operation first makes the body private. A default
// context uses the process-wide empty body.
class CompilerContext {
  public:
    CompilerContext() noexcept;
    CompilerContext(const CompilerContext& other) noexcept;
    CompilerContext& operator=(const CompilerContext& other) noexcept;
    ~CompilerContext();

    // Every intrinsic of the operator table ("round", "min", "sin", ...) with its argument count.
    // kErrorOk, or kErrorNoMemory. Names that already exist are left as they are.
    std::uint32_t addBuiltIns();

    // Each returns kErrorOk, kErrorSymbolAlreadyExists when `name` exists (nothing changes),
    // kErrorNoMemory, or kErrorInvalidArgument (null name or address, offset below 0, argument
    // count outside 1..8). `name` is NUL-terminated bytes (the actions pass Latin-1).
    std::uint32_t addConstant(const char* name, double value);
    // `offset`: byte offset of the variable's double in the data block given to `evaluate`.
    std::uint32_t addVariable(const char* name, std::int32_t offset, std::uint32_t flags = 0);
    // `address`: a function of the platform's C calling convention taking (flags &
    // kFunctionArgCountMask) doubles and returning a double; `flags` may name the InlineForm it
    // computes (functionFlags), whose argument count must then be the function's.
    std::uint32_t addFunction(const char* name, const void* address, std::uint32_t flags);

    // Drops every symbol (back to the shared empty body).
    void reset() noexcept;
    std::size_t symbolCount() const noexcept;

    // The body, for the compiler's own stages.
    const ContextBody& body() const noexcept { return *body_; }

  private:
    std::uint32_t makePrivate();

    ContextBody* body_;
};

// One compiled expression: the address of the generated function and the code memory holding it.
// Before a successful compile and after `reset`, the function is a built-in one that does nothing.
// Generated code lives in the process-wide code runtime (see CodeGenerator.h) until `reset`, the
// next successful compile of this expression, or destruction.
class CompiledExpression {
  public:
    using Function = void (*)(double* result, void* data);

    CompiledExpression() noexcept;
    ~CompiledExpression();
    CompiledExpression(CompiledExpression&& other) noexcept;
    CompiledExpression& operator=(CompiledExpression&& other) noexcept;
    CompiledExpression(const CompiledExpression&) = delete;
    CompiledExpression& operator=(const CompiledExpression&) = delete;

    // Compiles the NUL-terminated `text` in `context`. kErrorOk replaces the previous code; any
    // other result keeps it. `options` is a combination of Option values; the message options are
    // ignored when `log` is null. Errors go to `log` when one is given.
    std::uint32_t compile(const CompilerContext& context, const char* text,
                          std::uint32_t options = kOptionNone, OutputLog* log = nullptr);
    // The same over bytes that may hold NUL (a NUL byte is an invalid token there).
    std::uint32_t compile(const CompilerContext& context, std::string_view text,
                          std::uint32_t options = kOptionNone, OutputLog* log = nullptr);

    // Runs the function: reads the variables from `data`, stores the value at `result` (and every
    // variable the expression assigned back into `data`).
    void evaluate(double* result, void* data) const { function_(result, data); }

    // Releases the code; the function becomes the empty one.
    void reset() noexcept;
    bool isCompiled() const noexcept;
    Function function() const noexcept { return function_; }

  private:
    Function function_;
};

// The missing number of the module: the double with all 64 bits set. A row filter is true for a
// row when its value is neither 0 (of either sign) nor this pattern; every other NaN is true.
constexpr std::uint64_t kMissingNumberBits = ~std::uint64_t{0};

// What is known of the values of one variable over a block of rows, as the input of
// FilterAnalysis. Every value that is not a NaN lies in [min, max]; min > max says there is no
// such value. A range knowing nothing is {-inf, +inf, true, true}.
struct ValueRange {
    double min;
    double max;
    bool mayHoldMissing;  // some value may be the missing number
    bool mayHoldNaN;      // some value may be a NaN other than the missing number
};

// What a row filter can give over a block, proven from the ranges of its variables.
enum class BlockVerdict : std::uint8_t {
    kNoRowPasses = 0,  // proven: the filter is false (0 or missing) for every row
    kSomeRowsMayPass,  // nothing proven: each row has to be evaluated
    kEveryRowPasses,   // proven: the filter is true for every row
};

// The interval analysis of one row filter: compiled once (the language of `compile`, usually
// with kOptionFilterOperators), then asked per block which rows can pass. Every operator and
// function maps the ranges of its operands to a range of its result, or to "anything" when it is
// not understood; the verdict is kNoRowPasses or kEveryRowPasses only when proven, so a block the
// analysis cannot reason about is always kept. Context functions are "anything" unless they
// carry an InlineForm the analysis knows.
//
// Threads: `build` is not thread-safe; `decide` and the accessors only read the object and may
// run on several threads at once.
class FilterAnalysis {
  public:
    FilterAnalysis() noexcept;
    ~FilterAnalysis();
    FilterAnalysis(FilterAnalysis&& other) noexcept;
    FilterAnalysis& operator=(FilterAnalysis&& other) noexcept;
    FilterAnalysis(const FilterAnalysis&) = delete;
    FilterAnalysis& operator=(const FilterAnalysis&) = delete;

    // Parses and optimises `text` as `CompiledExpression::compile` does (same result codes, same
    // messages to `log`) and keeps the optimised tree in a form of its own. Nothing is generated.
    std::uint32_t build(const CompilerContext& context, std::string_view text,
                        std::uint32_t options = kOptionNone, OutputLog* log = nullptr);

    // The byte offsets of the context variables the optimised expression reads, ascending, each
    // once (a variable folded away is not listed).
    const std::vector<std::int32_t>& variableOffsets() const noexcept;

    // The verdict for a block whose variable at byte offset `o` has the range `ranges[o / 8]`
    // (only the entries of `variableOffsets` are read). Allocates nothing. Before a successful
    // `build`: kSomeRowsMayPass.
    BlockVerdict decide(const ValueRange* ranges) const noexcept;

  private:
    struct Program;
    Program* program_;
};

// One row filter compiled to a function over a whole block of rows: it evaluates the expression
// for every row (several rows at once with SIMD instructions, AVX2 or SSE2 as the processor has,
// chosen when compiling) and writes the indices of the rows for which the value is true (neither
// 0 nor the missing number; NaN is true), ascending, into a selection vector. For every row the
// value is bit for bit what `CompiledExpression` compiled from the same text and context gives.
//
// The variables are columns: `columns[o / 8]` points at the block's values of the variable at
// byte offset `o` (rowCount doubles, no alignment needed; nothing past them is read; entries of
// variables the expression does not read may be null). `selection` has room for `rowCount`
// indices; entries after the returned count may be overwritten. An expression that calls a
// function (exp, the logarithms, trigonometry, pow, atan2, hypot, a context function without an
// inline form) is evaluated one row at a time with the scalar code. Generated code lives in the
// process-wide code runtime, as for CompiledExpression; the function keeps no state, so it may
// run on several threads at once.
class CompiledBlockFilter {
  public:
    using Function = std::uint32_t (*)(std::uint32_t* selection, const double* const* columns,
                                       std::uint32_t rowCount);

    CompiledBlockFilter() noexcept;
    ~CompiledBlockFilter();
    CompiledBlockFilter(CompiledBlockFilter&& other) noexcept;
    CompiledBlockFilter& operator=(CompiledBlockFilter&& other) noexcept;
    CompiledBlockFilter(const CompiledBlockFilter&) = delete;
    CompiledBlockFilter& operator=(const CompiledBlockFilter&) = delete;

    // As `CompiledExpression::compile`; kOptionDisableSSE4_1 and kOptionDisableAVX2 choose the
    // instructions. kErrorOk replaces the previous code; any other result keeps it.
    std::uint32_t compile(const CompilerContext& context, std::string_view text,
                          std::uint32_t options = kOptionNone, OutputLog* log = nullptr);

    // Writes the selected rows of the block and returns how many there are. Before a successful
    // compile and after `reset`: selects nothing.
    std::uint32_t select(std::uint32_t* selection, const double* const* columns,
                         std::uint32_t rowCount) const {
        return function_(selection, columns, rowCount);
    }

    void reset() noexcept;
    bool isCompiled() const noexcept;

  private:
    Function function_;
};

// A human-readable account of `text` compiled in `context`: whether it compiles, the error and its
// line, column and a caret under the text when it does not, the warnings, and the syntax tree as
// parsed and after optimisation. `options` go to `compile` as well: kOptionDebugMachineCode adds
// the machine-code listing, kOptionDisableSSE4_1 the code without SSE4.1.
std::string explainExpression(const CompilerContext& context, const std::string& text,
                              std::uint32_t options = kOptionNone);

}  // namespace exprjit
