/*
 * Each of the compiler's inline forms has a plain C++ function here that works on the bit pattern
 * of its double arguments. These functions are registered in a CompilerContext, either tagged with
 * their inline form or as ordinary functions taking only an argument count, so tests can compare
 * inline code against calls to the same functions. formFunctions builds its table once, and
 * formContext adds every entry of that table to a copy of standardContext.
 */
#include "InlineForms.h"

#include <cmath>

#include "TestSupport.h"

namespace exprjit::test {

namespace {

// The functions of the inline forms, written as plain C++ over the bits of their arguments.
bool isNullBits(double x) {
    return bitsOf(x) == kNullBits;
}
bool isFiniteBits(double x) {
    // An exponent field of all ones means an infinity or a NaN, and any other exponent is finite.
    // Both 2.5 and 1e-310 pass, while INFINITY and every NaN fail.
    return (bitsOf(x) & 0x7FF0000000000000u) != 0x7FF0000000000000u;
}
double isNullForm(double x) {
    return isNullBits(x) ? 1.0 : 0.0;
}
double isNaNForm(double x) {
    // Only the exact kNaNBits pattern counts. The null value and a NaN with its sign flipped both
    // give 0.0.
    return bitsOf(x) == kNaNBits ? 1.0 : 0.0;
}
double isFiniteForm(double x) {
    // A finite x gives -1.0, and an infinity or any NaN gives 0.0.
    return isFiniteBits(x) ? -1.0 : 0.0;
}
double isTrueForm(double x) {
    // Null is false and every other NaN is true, the same rule as truthOf in the filter tests.
    return x != 0.0 && !isNullBits(x) ? 1.0 : 0.0;
}
double notForm(double x) {
    // Null passes through unchanged. Every other value gives 1.0 when it equals zero (including
    // -0.0) and 0.0 otherwise.
    return isNullBits(x) ? x : x == 0.0 ? 1.0 : 0.0;
}
double squareForm(double x) {
    return isNullBits(x) ? x : x * x;
}
double nvlForm(double a, double b) {
    return isNullBits(a) ? b : a;
}
double nvl2Form(double a, double b, double c) {
    return isNullBits(a) ? c : b;
}
double nanvlForm(double a, double b) {
    // std::isnan is true for the null value too, so nanvl replaces null as well as other NaNs. nvl
    // replaces only the exact null bits.
    return std::isnan(a) ? b : a;
}
double nanvl2Form(double a, double b, double c) {
    return std::isnan(a) ? c : b;
}
double finitevlForm(double a, double b) {
    return isFiniteBits(a) ? a : b;
}
double finitevl2Form(double a, double b, double c) {
    return isFiniteBits(a) ? b : c;
}

}  // namespace

const std::vector<FormFunction>& formFunctions() {
    // Each entry holds a name with its argument count, the function's address cast for
    // addFunction, and its InlineForm.
    static const std::vector<FormFunction> functions = {
        {{"isNull", 1}, reinterpret_cast<const void*>(&isNullForm), kInlineIsNull},
        {{"isNaN", 1}, reinterpret_cast<const void*>(&isNaNForm), kInlineIsNaN},
        {{"isFinite", 1}, reinterpret_cast<const void*>(&isFiniteForm), kInlineIsFinite},
        {{"isTrue", 1}, reinterpret_cast<const void*>(&isTrueForm), kInlineIsTrue},
        {{"not", 1}, reinterpret_cast<const void*>(&notForm), kInlineNot},
        {{"sqr", 1}, reinterpret_cast<const void*>(&squareForm), kInlineSquare},
        {{"nvl", 2}, reinterpret_cast<const void*>(&nvlForm), kInlineNvl},
        {{"nvl2", 3}, reinterpret_cast<const void*>(&nvl2Form), kInlineNvl2},
        {{"nanvl", 2}, reinterpret_cast<const void*>(&nanvlForm), kInlineNanvl},
        {{"nanvl2", 3}, reinterpret_cast<const void*>(&nanvl2Form), kInlineNanvl2},
        {{"finitevl", 2}, reinterpret_cast<const void*>(&finitevlForm), kInlineFinitevl},
        {{"finitevl2", 3}, reinterpret_cast<const void*>(&finitevl2Form), kInlineFinitevl2},
    };
    return functions;
}

CompilerContext formContext(bool inlined) {
    CompilerContext context = standardContext();
    for (const FormFunction& f : formFunctions()) {
        const auto count = static_cast<std::uint32_t>(f.name.arguments);
        // When inlined, functionFlags joins the argument count with the form. Otherwise the flags
        // are the bare count, as for any plain context function.
        const std::uint32_t flags = inlined ? functionFlags(count, f.form) : count;
        context.addFunction(f.name.name, f.address, flags);
    }
    return context;
}

}  // namespace exprjit::test
