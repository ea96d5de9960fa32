/*
 * Models the expression language independently of the compiler: it builds random trees, writes
 * them as source text and computes the value the compiled code must give. ExpressionGenerator
 * draws every choice from its own random engine. generate builds a tree, substitute replaces its
 * variables with literals of given values so the same tree can also be checked fully folded, and
 * render writes text with random spacing, parentheses and number formats. evaluateReference walks
 * a tree with four variable values. It applies the optimiser's folding and neutral-operand rules
 * where the optimiser would, and reports whether the result is constant and whether it depends on
 * the sign of a NaN.
 */
#include "ReferenceExpression.h"

#include <cmath>
#include <cstdio>

#include "TestSupport.h"

namespace exprjit::test {

namespace {

// The language's operator numbers, written out here so that the tests do not read the
// compiler's own table.
// clang-format off
enum SpecOp {
    // Numbered from 1 in the order of the compiler's operator table, so kNeg to kAtan are exactly
    // the unary operations and kAtan is their count.
    kNeg = 1, kNot, kIsInf, kSignBit, kRound, kRoundEven, kTrunc, kFloor, kCeil, kAbs, kExp, kLn,
    kLog2, kLog, kLog10, kSqrt, kFrac, kRecip, kSin, kCos, kTan, kSinh, kCosh, kTanh, kAsin, kAcos,
    kAtan,
    kAssign, kEq, kNe, kLt, kLe, kGt, kGe, kAdd, kSub, kMul, kDiv, kMod,
    kAvg, kMin, kMax, kPow, kAtan2, kHypot, kCopySign,
};
// clang-format on

const char* const kUnaryNames[] = {
    nullptr, "-",   "!",    "isinf", "signbit", "round", "roundeven", "trunc", "floor", "ceil",
    "abs",   "exp", "ln",   "log2",  "log",     "log10", "sqrt",      "frac",  "recip", "sin",
    "cos",   "tan", "sinh", "cosh",  "tanh",    "asin",  "acos",      "atan"};

// One infix operator or binary intrinsic, with the precedence the renderer uses to decide on
// parentheses.
struct BinaryOp {
    int op;
    const char* name;
    int precedence;  // 0 for intrinsics
};

// Every binary operation that a text can express ("!=" and the assignment cannot).
const BinaryOp kBinaryOps[] = {{kEq, "==", 9},
                               {kLt, "<", 8},
                               {kLe, "<=", 8},
                               {kGt, ">", 8},
                               {kGe, ">=", 8},
                               {kAdd, "+", 6},
                               {kSub, "-", 6},
                               {kMul, "*", 5},
                               {kDiv, "/", 5},
                               {kMod, "%", 5},
                               {kAvg, "avg", 0},
                               {kMin, "min", 0},
                               {kMax, "max", 0},
                               {kPow, "pow", 0},
                               {kAtan2, "atan2", 0},
                               {kHypot, "hypot", 0},
                               {kCopySign, "copysign", 0}};

// A linear search. Any op missing from kBinaryOps aborts, so kNe and kAssign must never reach it.
const BinaryOp& binaryOp(int op) {
    for (const BinaryOp& entry : kBinaryOps)
        if (entry.op == op) return entry;
    std::abort();
}

// True only for infix binary nodes. Intrinsics such as min are written in call form and never need
// parentheses.
bool isOperatorNode(const RefNode& node) {
    return node.kind == RefNode::kBinary && binaryOp(node.op).precedence != 0;
}

double truth(bool value) {
    return value ? 1.0 : 0.0;
}

// Computes the generated code's result of a unary op with the standard library.
double unaryValue(int op, double x) {
    switch (op) {
        case kNeg:
            return -x;
        case kNot:
            return truth(x == 0.0);
        case kIsInf:
            return truth(std::isinf(x));
        case kSignBit:
            return truth(std::signbit(x));
        case kRound: {
            // For 2.5, floor is 2 and the fraction 0.5 reaches the threshold, giving 3. For -2.5,
            // floor is -3 and the fraction is again 0.5, giving -2.
            double down = std::floor(x);
            return x - down >= 0.5 ? down + 1.0 : down;
        }
        case kRoundEven:
            // nearbyint follows the current rounding mode, which by default rounds to nearest with
            // ties to even: 2.5 gives 2.
            return std::nearbyint(x);
        case kTrunc:
            return std::trunc(x);
        case kFloor:
            return std::floor(x);
        case kCeil:
            return std::ceil(x);
        case kAbs:
            return std::fabs(x);
        case kExp:
            return std::exp(x);
        case kLn:
            return std::log(x);
        case kLog2:
            return std::log2(x);
        // kLog is base 10, the same as kLog10.
        case kLog:
            return std::log10(x);
        case kLog10:
            return std::log10(x);
        case kSqrt:
            return std::sqrt(x);
        case kFrac:
            return x - std::floor(x);
        case kRecip:
            return 1.0 / x;
        case kSin:
            return std::sin(x);
        case kCos:
            return std::cos(x);
        case kTan:
            return std::tan(x);
        case kSinh:
            return std::sinh(x);
        case kCosh:
            return std::cosh(x);
        case kTanh:
            return std::tanh(x);
        case kAsin:
            return std::asin(x);
        case kAcos:
            return std::acos(x);
        case kAtan:
            return std::atan(x);
    }
    std::abort();
}

// The value of a binary operation; `folded` selects the optimiser's rules where they differ from
// the generated code's.
double binaryValue(int op, double a, double b, bool folded) {
    // NaN is the only value unequal to itself, so this is true when either side is a NaN.
    const bool nan = a != a || b != b;
    switch (op) {
        case kEq:
            return truth(a == b);
        case kNe:
            return truth(a != b);
        case kLt:
            return truth(a < b);
        case kLe:
            return truth(a <= b);
        case kGt:
            return truth(a > b);
        case kGe:
            return truth(a >= b);
        case kAdd:
            return a + b;
        case kSub:
            return a - b;
        case kMul:
            return a * b;
        case kDiv:
            return a / b;
        case kMod:
            // The two rules can differ. For 5 % inf, fmod gives 5, while the generated formula
            // gives 5 / inf, which is 0, then 0 * inf, which is NaN, so the whole result is NaN.
            return folded ? std::fmod(a, b) : a - std::trunc(a / b) * b;
        case kAvg:
            return (a + b) * 0.5;
        case kMin:
            // When folded, any NaN gives a + b, and otherwise b is returned when b <= a. The
            // generated form returns b whenever a < b is false, so min(NaN, 1) folds to NaN but
            // computes to 1.
            if (folded) return nan ? a + b : (b <= a ? b : a);
            return a < b ? a : b;  // minsd: the second operand unless a < b
        case kMax:
            if (folded) return nan ? a + b : (b >= a ? b : a);
            return a > b ? a : b;  // maxsd
        case kPow:
            return std::pow(a, b);
        case kAtan2:
            return std::atan2(a, b);
        case kHypot:
            return std::hypot(a, b);
        case kCopySign:
            return std::copysign(a, b);
    }
    std::abort();
}

// Whether `value` on the left (or right) of `op` is dropped by the optimiser.
bool neutralLeft(int op, double value) {
    // value == 0.0 also holds for -0.0, and a NaN never matches. These are the same sides the
    // optimiser tests drop: 0 + x and 1 * x.
    return (op == kAdd && value == 0.0) || (op == kMul && value == 1.0);
}

// x + 0, x - 0, x * 1, x / 1 and pow(x, 1) keep x. A 0 on the right of * or % is not neutral.
bool neutralRight(int op, double value) {
    return ((op == kAdd || op == kSub) && value == 0.0) ||
           ((op == kMul || op == kDiv || op == kPow) && value == 1.0);
}

// The context functions registered by addTestFunctions. callTestFunction calls the same functions
// directly, so the reference uses the same arithmetic.
double f1(double a) {
    return a * 3.0 - 1.0;
}
double f2(double a, double b) {
    return a - 2.0 * b;
}
double f3(double a, double b, double c) {
    return a * b + c;
}
double f8(double a, double b, double c, double d, double e, double f, double g, double h) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}

// Dispatches by name. Any name other than f1, f2 or f3 goes to f8 and reads eight arguments.
double callTestFunction(const std::string& name, const std::vector<double>& x) {
    if (name == "f1") return f1(x[0]);
    if (name == "f2") return f2(x[0], x[1]);
    if (name == "f3") return f3(x[0], x[1], x[2]);
    return f8(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
}

std::unique_ptr<RefNode> makeNode(RefNode::Kind kind) {
    auto node = std::make_unique<RefNode>();
    node->kind = kind;
    return node;
}

}  // namespace

// Registers each function with its own argument count, which generate uses as the number of
// children of a call node.
void addTestFunctions(CompilerContext& context) {
    context.addFunction("f1", reinterpret_cast<const void*>(&f1), 1);
    context.addFunction("f2", reinterpret_cast<const void*>(&f2), 2);
    context.addFunction("f3", reinterpret_cast<const void*>(&f3), 3);
    context.addFunction("f8", reinterpret_cast<const void*>(&f8), 8);
}

RefValue evaluateReference(const RefNode& node, const double variables[4]) {
    switch (node.kind) {
        // Immediates and named constants are constant, while variables and calls never are.
        case RefNode::kImm:
        case RefNode::kConst:
            return {node.value, true};
        case RefNode::kVar:
            return {variables[node.variable], false};
        // Calls are never folded, even with constant arguments, but a NaN-sign dependence in any
        // argument still carries through.
        case RefNode::kCall: {
            std::vector<double> arguments;
            bool readsSignOfNaN = false;
            for (const auto& child : node.children) {
                RefValue argument = evaluateReference(*child, variables);
                arguments.push_back(argument.value);
                readsSignOfNaN |= argument.readsSignOfNaN;
            }
            return {callTestFunction(node.name, arguments), false, readsSignOfNaN};
        }
        case RefNode::kUnary: {
            RefValue x = evaluateReference(*node.children[0], variables);
            // signbit applied to a NaN reads that NaN's sign, so the result is marked as depending
            // on it. A unary node keeps its operand's constant flag.
            const bool readsSign = x.readsSignOfNaN || (node.op == kSignBit && x.value != x.value);
            return {unaryValue(node.op, x.value), x.constant, readsSign};
        }
        case RefNode::kBinary: {
            RefValue a = evaluateReference(*node.children[0], variables);
            RefValue b = evaluateReference(*node.children[1], variables);
            const bool readsSign = a.readsSignOfNaN || b.readsSignOfNaN ||
                                   (node.op == kCopySign && b.value != b.value);
            // Both sides constant: the result uses the optimiser's rules and is itself constant.
            if (a.constant && b.constant)
                return {binaryValue(node.op, a.value, b.value, true), true, readsSign};
            // The other side is returned unchanged, as the optimiser drops the neutral operand.
            // For 0 + x with x = -0.0 the result stays -0.0, although computing 0.0 + -0.0 would
            // give +0.0.
            if (a.constant && neutralLeft(node.op, a.value)) return b;
            if (b.constant && neutralRight(node.op, b.value)) return a;
            // Otherwise the generated code's rules apply.
            return {binaryValue(node.op, a.value, b.value, false), false, readsSign};
        }
    }
    std::abort();
}

// True with the given probability, using one uniform draw in [0, 1).
bool ExpressionGenerator::chance(double probability) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < probability;
}

// Uniform over 0 to count - 1. count must be at least 1.
int ExpressionGenerator::pick(int count) {
    return std::uniform_int_distribution<int>(0, count - 1)(random_);
}

// Half the draws come from the special values, a quarter are uniform in [-10, 10), and a quarter
// are a mantissa in [-1, 1) scaled by 2 to a power from -70 to 69.
double ExpressionGenerator::randomValue() {
    static const double kSpecial[] = {0.0,
                                      -0.0,
                                      1.0,
                                      -1.0,
                                      0.5,
                                      -0.5,
                                      1.5,
                                      -1.5,
                                      2.5,
                                      -2.5,
                                      3.0,
                                      -3.0,
                                      7.0,
                                      -7.0,
                                      0.49999999999999994,
                                      -0.49999999999999994,
                                      100.0,
                                      1e-310,
                                      -1e-310,
                                      1e300,
                                      -1e300,
                                      4503599627370496.0,
                                      -4503599627370496.0,
                                      4503599627370495.5,
                                      -4503599627370495.5,
                                      2251799813685248.5,
                                      -2251799813685248.5,
                                      9007199254740993.0,
                                      1e16,
                                      -1e16,
                                      INFINITY,
                                      -INFINITY,
                                      nanValue(),
                                      nullValue(),
                                      0.1,
                                      -0.1,
                                      8.0,
                                      2.718281828459045};
    // The count follows the array, so adding a special value needs no other change.
    constexpr int kSpecialCount = sizeof kSpecial / sizeof kSpecial[0];
    switch (pick(4)) {
        case 0:
        case 1:
            return kSpecial[pick(kSpecialCount)];
        case 2:
            return std::uniform_real_distribution<double>(-10.0, 10.0)(random_);
        default: {
            double mantissa = std::uniform_real_distribution<double>(-1.0, 1.0)(random_);
            return std::ldexp(mantissa, pick(140) - 70);
        }
    }
}

// Redraws until the value is finite and returns its magnitude. Signs and infinities in a tree come
// from unary minus and the _inf constant instead, as in substitute.
double ExpressionGenerator::randomImmediate() {
    double value = randomValue();
    while (!std::isfinite(value)) value = randomValue();
    return std::fabs(value);
}

std::unique_ptr<RefNode> ExpressionGenerator::leaf() {
    // Out of 20 choices: 0 to 8 give a variable (9 of 20), 9 to 15 an immediate (7 of 20), and the
    // rest a named constant (4 of 20).
    const int choice = pick(20);
    if (choice < 9) {
        auto node = makeNode(RefNode::kVar);
        node->variable = pick(4);
        return node;
    }
    if (choice < 16) {
        auto node = makeNode(RefNode::kImm);
        node->value = randomImmediate();
        return node;
    }
    static const struct {
        const char* name;
        double value;
    } kConstants[] = {
        {"_nan", nanValue()}, {"_null", nullValue()}, {"_inf", INFINITY}, {"e", 2.718281828459045}};
    auto node = makeNode(RefNode::kConst);
    // pick(4) matches the four named constants.
    const auto& constant = kConstants[pick(4)];
    node->name = constant.name;
    node->value = constant.value;
    return node;
}

std::unique_ptr<RefNode> ExpressionGenerator::generate(int depth) {
    // A depth of zero or less, or a 20% chance at any level, ends in a leaf. So no path has more
    // than depth operations above its leaf.
    if (depth <= 0 || chance(0.2)) return leaf();
    // 9 of 20 nodes are unary, 9 of 20 binary and 2 of 20 calls.
    const int choice = pick(20);
    if (choice < 9) {
        auto node = makeNode(RefNode::kUnary);
        // pick(kAtan) gives 0 to kAtan - 1, so op runs from kNeg to kAtan and covers every unary
        // operation.
        node->op = 1 + pick(kAtan);
        node->children.push_back(generate(depth - 1));
        return node;
    }
    if (choice < 18) {
        auto node = makeNode(RefNode::kBinary);
        // Only ops listed in kBinaryOps are drawn, so binaryOp never aborts on a generated tree.
        node->op = kBinaryOps[pick(sizeof kBinaryOps / sizeof kBinaryOps[0])].op;
        node->children.push_back(generate(depth - 1));
        node->children.push_back(generate(depth - 1));
        return node;
    }
    auto node = makeNode(RefNode::kCall);
    // functions_ must hold at least one function when this branch runs, because pick needs a count
    // of at least 1.
    const TestFunction& function =
        functions_[static_cast<std::size_t>(pick(static_cast<int>(functions_.size())))];
    node->name = function.name;
    // One child per declared argument, matching the count registered with the context.
    for (int i = 0; i < function.arguments; ++i) node->children.push_back(generate(depth - 1));
    return node;
}

std::unique_ptr<RefNode> ExpressionGenerator::substitute(const RefNode& node,
                                                         const double variables[4]) {
    // A NaN becomes the _null constant when its bits are kNullBits, and _nan otherwise.
    if (node.kind == RefNode::kVar) {
        const double value = variables[node.variable];
        if (value != value) {
            auto constant = makeNode(RefNode::kConst);
            constant->name = bitsOf(value) == kNullBits ? "_null" : "_nan";
            constant->value = value;
            return constant;
        }
        // An infinity becomes _inf, and a finite value becomes an immediate of its magnitude. When
        // the sign bit is set, including for -0.0, the magnitude is wrapped in unary minus: -2.5
        // becomes kNeg over the immediate 2.5.
        std::unique_ptr<RefNode> magnitude;
        if (std::isinf(value)) {
            magnitude = makeNode(RefNode::kConst);
            magnitude->name = "_inf";
            magnitude->value = INFINITY;
        } else {
            magnitude = makeNode(RefNode::kImm);
            magnitude->value = std::fabs(value);
        }
        if (!std::signbit(value)) return magnitude;
        auto negation = makeNode(RefNode::kUnary);
        negation->op = kNeg;
        negation->children.push_back(std::move(magnitude));
        return negation;
    }
    // Every other node is copied field by field, with its children substituted recursively.
    auto copy = std::make_unique<RefNode>();
    copy->kind = node.kind;
    copy->op = node.op;
    copy->value = node.value;
    copy->name = node.name;
    copy->variable = node.variable;
    for (const auto& child : node.children) copy->children.push_back(substitute(*child, variables));
    return copy;
}

std::string ExpressionGenerator::render(const RefNode& node) {
    std::string out;
    renderInto(node, out);
    return out;
}

void ExpressionGenerator::renderOperand(const RefNode& node, bool parenthesise, std::string& out) {
    // Adds parentheses when the caller needs them, and on 5% of other operands as well. Half the
    // time a space follows "(", so the parser sees both spellings.
    if (parenthesise || chance(0.05)) {
        out += chance(0.5) ? "(" : "( ";
        renderInto(node, out);
        out += ")";
    } else {
        renderInto(node, out);
    }
}

void ExpressionGenerator::renderInto(const RefNode& node, std::string& out) {
    static const char* const kVariableNames[] = {"x", "y", "z", "w"};
    switch (node.kind) {
        case RefNode::kImm: {
            char text[40];
            // Seventeen significant digits are enough to read back any double exactly. The choice
            // between g and e format varies the spelling of numbers.
            std::snprintf(text, sizeof text, chance(0.5) ? "%.17g" : "%.17e", node.value);
            out += text;
            return;
        }
        case RefNode::kConst:
            out += node.name;
            return;
        case RefNode::kVar:
            out += kVariableNames[node.variable];
            return;
        case RefNode::kCall:
        case RefNode::kUnary:
            // Only kNeg and kNot are written as prefix operators. An infix operand is
            // parenthesised because the prefix binds tighter: -(x + y) must not become -x + y.
            if (node.kind == RefNode::kUnary && node.op <= kNot) {
                out += kUnaryNames[node.op];
                if (chance(0.3)) out += ' ';
                renderOperand(*node.children[0], isOperatorNode(*node.children[0]), out);
                return;
            }
            // Calls and every other unary intrinsic use call syntax, with arguments separated
            // randomly by "," or ", ".
            out += node.kind == RefNode::kCall ? node.name : kUnaryNames[node.op];
            out += '(';
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                if (i) out += chance(0.5) ? ", " : ",";
                renderInto(*node.children[i], out);
            }
            out += ')';
            return;
        case RefNode::kBinary: {
            const BinaryOp& op = binaryOp(node.op);
            // Binary intrinsics such as min and atan2 are written in call form.
            if (op.precedence == 0) {
                out += op.name;
                out += '(';
                renderInto(*node.children[0], out);
                out += ", ";
                renderInto(*node.children[1], out);
                out += ')';
                return;
            }
            const RefNode& left = *node.children[0];
            const RefNode& right = *node.children[1];
            // The left operand needs parentheses only when it binds looser, because equal
            // precedence groups from the left: (a - b) - c is written a - b - c.
            renderOperand(
                left, isOperatorNode(left) && binaryOp(left.op).precedence > op.precedence, out);
            const bool spaced = chance(0.7);
            if (spaced) out += ' ';
            // "=" parses to the same equality as "==", so half of the kEq nodes are written with
            // the single sign.
            out += (node.op == kEq && chance(0.5)) ? "=" : op.name;
            if (spaced) out += ' ';
            // The right operand needs parentheses even at equal precedence, so a - (b - c) keeps
            // them.
            renderOperand(right,
                          isOperatorNode(right) && binaryOp(right.op).precedence >= op.precedence,
                          out);
            return;
        }
    }
}

}  // namespace exprjit::test
