/*
 * Runs one expression through up to three engines (muparserx, muParser and the exprjit compiler),
 * each set up by its environment function, and checks what they give with gtest. The muparserx
 * parser is built once per harness and reused, so state its environment keeps lives across calls;
 * its variables are separate mup::Value fields that mixed() refreshes from the public a, b, c, s,
 * t before each evaluation. The muParser parser is built anew per call and bound to the addresses
 * of a, b, c. The compiler reads a, b, c by byte offset from a Data struct filled at evaluation
 * time. expectInEveryEngine finds the function in the catalogue by the name before '(' and runs
 * only the engines listed for it.
 */
#include "EngineHarness.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "common/exprjit/ExprJit.h"
#include "functions/EngineText.h"
#include "functions/Environment.h"
#include "functions/FunctionCatalogue.h"

namespace functionstest {

// memcpy is the defined way to read a double's bytes as an integer, so two NaNs with different
// payloads can be told apart.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// If only one side is NaN its bits cannot equal a non-NaN's bits, so the result is false; two
// different NaN patterns, such as the null and an arithmetic NaN, are also false.
bool sameNumber(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return bitsOf(a) == bitsOf(b);
    return a == b;
}

// The action is a member, so the pointer stays valid for the harness's lifetime.
EngineHarness::EngineHarness() {
    options.owner = &action;
}

mup::ParserX& EngineHarness::mixedParser() {
    // Built only on first use, so every later mixed() call and every mixedParser() caller share
    // one parser and its environment.
    if (!mixed_) {
        mixed_ = std::make_unique<mup::ParserX>(mup::pckALL_NON_COMPLEX);
        // The parser holds the addresses of these member Values, not of the public fields, which
        // is why mixed() copies a to t in before each Eval.
        mixed_->DefineVar("a", mup::Variable(&mixedA_));
        mixed_->DefineVar("b", mup::Variable(&mixedB_));
        mixed_->DefineVar("c", mup::Variable(&mixedC_));
        mixed_->DefineVar("s", mup::Variable(&mixedS_));
        mixed_->DefineVar("t", mup::Variable(&mixedT_));
        defineMixedEnvironment(*mixed_, options);
    }
    return *mixed_;
}

Outcome EngineHarness::mixed(const std::string& expression) {
    Outcome outcome;
    try {
        // Inside the try, so a ParserError raised while building the environment becomes an
        // Outcome too.
        mup::ParserX& parser = mixedParser();
        mixedA_ = a;
        mixedB_ = b;
        mixedC_ = c;
        mixedS_ = s;
        mixedT_ = t;
        parser.SetExpr(expression);
        const mup::IValue& value = parser.Eval();
        outcome.type = value.GetType();
        // Only 's' is read as text; 'f', 'i' and 'b' results all go through GetFloat into number.
        if (outcome.type == 's')
            outcome.text = value.GetString();
        else
            outcome.number = value.GetFloat();
        // Reached only after Eval returned; on a ParserError ok stays false and error and code
        // carry the message and the engine's code.
        outcome.ok = true;
    } catch (const mup::ParserError& error) {
        outcome.error = error.GetMsg();
        outcome.code = error.GetCode();
    }
    return outcome;
}

Outcome EngineHarness::numeric(const std::string& expression) {
    Outcome outcome;
    try {
        // A fresh parser per call, so muParser keeps nothing from one expression to the next.
        mu::Parser parser;
        parser.DefineVar("a", &a);
        parser.DefineVar("b", &b);
        parser.DefineVar("c", &c);
        defineNumericEnvironment(parser, options);
        parser.SetExpr(expression);
        outcome.number = parser.Eval();
        outcome.ok = true;
    } catch (const mu::ParserError& error) {
        outcome.error = error.GetMsg();
        outcome.code = error.GetCode();
    }
    return outcome;
}

Outcome EngineHarness::compiled(const std::string& expression) {
    Outcome outcome;
    exprjit::CompilerContext context;
    context.addBuiltIns();
    // The compiled code reads each variable at this byte offset from the pointer passed to
    // evaluate, which must therefore point at a Data.
    context.addVariable("a", offsetof(Data, a));
    context.addVariable("b", offsetof(Data, b));
    context.addVariable("c", offsetof(Data, c));
    // On a failing code the Outcome returns with ok false and an empty error text; only the code
    // tells what failed.
    outcome.code = static_cast<int>(defineCompilerEnvironment(context, &parameters));
    if (outcome.code != exprjit::kErrorOk) return outcome;
    exprjit::CompiledExpression compiledExpression;
    outcome.code = static_cast<int>(compiledExpression.compile(context, expression.c_str()));
    if (outcome.code != exprjit::kErrorOk) return outcome;
    // Filled at call time, so the values a, b, c hold now are the ones evaluated.
    Data data{a, b, c};
    compiledExpression.evaluate(&outcome.number, &data);
    outcome.ok = true;
    return outcome;
}

namespace {

// The ASSERT returns only from this helper, so after one engine fails the caller still checks the
// next engine.
void expectNumber(const char* engine, const Outcome& outcome, double expected) {
    SCOPED_TRACE(engine);
    ASSERT_TRUE(outcome.ok) << outcome.error << " (code " << outcome.code << ")";
    // The hex bits in the message show which NaN pattern came out when two NaNs differ.
    EXPECT_TRUE(sameNumber(outcome.number, expected))
        << outcome.number << " (bits " << std::hex << bitsOf(outcome.number) << ") instead of "
        << expected << " (bits " << bitsOf(expected) << ")";
}

// 'n' accepts either number type: expected 'n' with actual 'i' matches, while expected 'i' with
// actual 'f' does not.
bool mixedTypeMatches(char expected, char actual) {
    return expected == 'n' ? actual == 'f' || actual == 'i' : expected == actual;
}

// The call with the compiler's name of the function.
std::string compilerForm(const std::string& expression, const FunctionEntry& entry) {
    // Keeps everything from the first '(' on, so with a hypothetical compilerName "g" the call
    // "f(a, b)" becomes "g(a, b)"; the expression must contain '('.
    if (!entry.compilerName) return expression;
    return entry.compilerName + expression.substr(expression.find('('));
}

}  // namespace

void expectInEveryEngine(const NumberCase& numberCase) {
    EngineHarness engines;
    expectInEveryEngine(engines, numberCase);
}

void expectInEveryEngine(EngineHarness& engines, const NumberCase& numberCase) {
    const std::string expression = numberCase.expression;
    SCOPED_TRACE(expression);
    // The function name is the text before the first '('; an unknown name fails the case at once
    // and no engine runs.
    const FunctionEntry* entry = findFunction(expression.substr(0, expression.find('(')));
    ASSERT_NE(entry, nullptr);
    // Only a, b, c are overwritten; options and parameters keep what the caller set on the
    // harness.
    engines.a = numberCase.a;
    engines.b = numberCase.b;
    engines.c = numberCase.c;
    // A function the catalogue lists for no engine passes after the lookup without any check.
    if (entry->hasEngine(kMixedEngine)) {
        const Outcome outcome = engines.mixed(expression);
        expectNumber("muparserx", outcome, numberCase.expected);
        EXPECT_TRUE(mixedTypeMatches(numberCase.mixedType, outcome.type))
            << "muparserx type " << outcome.type;
    }
    if (entry->hasEngine(kNumericEngine))
        expectNumber("muparser", engines.numeric(expression), numberCase.expected);
    if (entry->hasEngine(kCompilerEngine))
        expectNumber("compiler", engines.compiled(compilerForm(expression, *entry)),
                     numberCase.expected);
}

void expectMixed(const MixedCase& mixedCase) {
    EngineHarness engines;
    expectMixed(engines, mixedCase);
}

void expectMixed(EngineHarness& engines, const MixedCase& mixedCase) {
    SCOPED_TRACE(mixedCase.expression);
    const Outcome outcome = engines.mixed(mixedCase.expression);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // Texts need type 's' exactly; the expected UTF-8 goes through QString into the engine form
    // (null pointer: the null text) and the two are compared byte for byte.
    if (mixedCase.type == 's') {
        ASSERT_EQ(outcome.type, 's');
        const std::string expected =
            mixedCase.text ? enginetext::fromQString(QString::fromUtf8(mixedCase.text))
                           : enginetext::nullText();
        EXPECT_EQ(outcome.text, expected);
        return;
    }
    // Numbers are compared with sameNumber, so an expected NaN must match the result's bits.
    EXPECT_TRUE(mixedTypeMatches(mixedCase.type, outcome.type))
        << "muparserx type " << outcome.type;
    EXPECT_TRUE(sameNumber(outcome.number, mixedCase.number))
        << outcome.number << " instead of " << mixedCase.number;
}

void expectTypeConflict(EngineHarness& engines, const TypeConflictCase& conflict) {
    SCOPED_TRACE(conflict.expression);
    const Outcome outcome = engines.mixed(conflict.expression);
    ASSERT_FALSE(outcome.ok);
    // The case passes when the engine's message contains this phrase with the wanted type letter,
    // whatever else it says.
    const std::string wanted = std::string("whereas type '") + conflict.wanted + "' was expected";
    EXPECT_NE(outcome.error.find(wanted), std::string::npos) << outcome.error;
}

}  // namespace functionstest
