// The tests' own model of the expression language, for differential testing: random expression
// trees, their text, and a small tree-walking evaluator that applies the language's rules
// without any code of the compiler: an operation whose operands are all constant
// is folded (fmod for "%", NaN-propagating min and max), a neutral immediate operand is dropped
// (x + 0, x * 1, pow(x, 1), ...), and everything else is computed as the generated code does
// ("%" as a - trunc(a / b) * b, min and max giving the second operand when one is NaN).
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/exprjit/ExprJit.h"

namespace exprjit::test {

struct RefNode {
    enum Kind { kImm, kConst, kVar, kUnary, kBinary, kCall };
    Kind kind = kImm;
    int op = 0;          // kUnary, kBinary: the operator number of the language's table
    double value = 0.0;  // kImm (finite, not negative), kConst
    std::string name;    // kConst, kCall
    int variable = 0;    // kVar: 0..3 for x, y, z, w
    std::vector<std::unique_ptr<RefNode>> children;
};

struct RefValue {
    double value;
    bool constant;  // no variable and no context function below: the optimiser folds it
    // The value depends on the sign bit of a NaN (signbit of a NaN, copysign from a NaN). The sign
    // of a NaN is part of its payload, which the language leaves open, so such a value is not
    // compared.
    bool readsSignOfNaN = false;
};

RefValue evaluateReference(const RefNode& node, const double variables[4]);

// Adds the test functions f1, f2, f3 and f8 (used by generated calls) to `context`.
void addTestFunctions(CompilerContext& context);

// A context function that generated expressions call: its name and argument count.
struct TestFunction {
    const char* name;
    int arguments;
};

class ExpressionGenerator {
  public:
    explicit ExpressionGenerator(std::uint64_t seed) : random_(seed) {}
    // Calls go to `functions` instead of f1, f2, f3 and f8 (the reference evaluator then no
    // longer applies).
    ExpressionGenerator(std::uint64_t seed, std::vector<TestFunction> functions)
        : random_(seed), functions_(std::move(functions)) {}

    // A random tree at most `depth` operations deep over every operator, intrinsic and test
    // function.
    std::unique_ptr<RefNode> generate(int depth);
    // The text of `node`; parentheses, spacing and "=" or "==" vary at random.
    std::string render(const RefNode& node);
    // A value for a variable: special values (zeros, halves, 2^52 neighbours, infinities, NaN,
    // null, subnormals) or random ones.
    double randomValue();
    // A copy of `node` with every variable replaced by a constant of its value.
    std::unique_ptr<RefNode> substitute(const RefNode& node, const double variables[4]);

  private:
    std::unique_ptr<RefNode> leaf();
    double randomImmediate();
    bool chance(double probability);
    int pick(int count);
    void renderInto(const RefNode& node, std::string& out);
    void renderOperand(const RefNode& node, bool parenthesise, std::string& out);

    std::mt19937_64 random_;
    std::vector<TestFunction> functions_ = {{"f1", 1}, {"f2", 2}, {"f3", 3}, {"f8", 8}};
};

}  // namespace exprjit::test
