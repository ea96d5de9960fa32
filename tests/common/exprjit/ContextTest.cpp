// CompilerContext: the symbol table, its results and copy-on-write.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "common/exprjit/ContextBody.h"
#include "common/exprjit/Symbol.h"

namespace exprjit::test {
namespace {

double twice(double x) {
    return 2 * x;
}

// The expected values are built by the rule itself: the empty name hashes to zero, and each byte
// multiplies the running hash by 65599 and adds the byte, so "ab" gives 97 * 65599 + 98.
TEST(ExprJitContext, HashIsTheByteTimes65599Rule) {
    EXPECT_EQ(hashName(""), 0u);
    EXPECT_EQ(hashName("a"), 97u);
    EXPECT_EQ(hashName("ab"), 97u * 65599u + 98u);
    std::uint32_t h = 'x';
    // Starting from 'x' and folding the remaining four bytes reproduces hashName("xyz_9")
    // independently of the function under test.
    for (char c : std::string("yz_9")) h = h * 65599u + static_cast<std::uint8_t>(c);
    EXPECT_EQ(hashName("xyz_9"), h);
    // Bytes above 127 must enter as 255 and 254, which checks that a plain char that may be signed
    // is widened as unsigned.
    EXPECT_EQ(hashName("\xff\xfe"), 255u * 65599u + 254u);  // bytes, unsigned
}

// A name held by any kind of symbol blocks a later constant, variable or function of that name,
// and a refused add stores nothing, so the table ends with three symbols: c, v and twice.
TEST(ExprJitContext, AddResultsAreZeroOrSevenForAnExistingName) {
    CompilerContext context;
    EXPECT_EQ(context.addConstant("c", 1.0), kErrorOk);
    EXPECT_EQ(context.addConstant("c", 2.0), kErrorSymbolAlreadyExists);
    EXPECT_EQ(context.addVariable("c", 8), kErrorSymbolAlreadyExists);
    EXPECT_EQ(context.addFunction("c", reinterpret_cast<const void*>(&twice), 1),
              kErrorSymbolAlreadyExists);
    EXPECT_EQ(context.addVariable("v", 8, kVariableReadOnly), kErrorOk);
    EXPECT_EQ(context.addFunction("twice", reinterpret_cast<const void*>(&twice), 1), kErrorOk);
    EXPECT_EQ(context.symbolCount(), 3u);

    // The first value is kept.
    EXPECT_EQ(run(context, "c").value, 1.0);
}

TEST(ExprJitContext, RejectsInvalidArguments) {
    CompilerContext context;
    EXPECT_EQ(context.addConstant(nullptr, 1.0), kErrorInvalidArgument);
    EXPECT_EQ(context.addVariable("v", -8), kErrorInvalidArgument);
    EXPECT_EQ(context.addFunction("f", nullptr, 1), kErrorInvalidArgument);
    EXPECT_EQ(context.addFunction("f", reinterpret_cast<const void*>(&twice), 0),
              kErrorInvalidArgument);
    EXPECT_EQ(context.addFunction("f", reinterpret_cast<const void*>(&twice), 9),
              kErrorInvalidArgument);
    // An inline form must exist and take the function's argument count.
    EXPECT_EQ(context.addFunction("f", reinterpret_cast<const void*>(&twice),
                                  functionFlags(1, kInlineNvl)),
              kErrorInvalidArgument);
    EXPECT_EQ(context.addFunction("f", reinterpret_cast<const void*>(&twice),
                                  functionFlags(1, kInlineFormCount)),
              kErrorInvalidArgument);
    EXPECT_EQ(context.symbolCount(), 0u);
}

// The intrinsics are registered under their names, but operator spellings such as + and - are not
// symbols, so looking them up finds nothing.
TEST(ExprJitContext, BuiltInsAreTheIntrinsicsWithTheirArgumentCounts) {
    CompilerContext context;
    EXPECT_EQ(context.addBuiltIns(), kErrorOk);
    EXPECT_EQ(context.symbolCount(), 32u);  // 25 unary and 7 binary intrinsics
    const Symbol* sqrt = context.body().find("sqrt", hashName("sqrt"));
    ASSERT_NE(sqrt, nullptr);
    EXPECT_EQ(sqrt->kind, SymbolKind::kIntrinsic);
    EXPECT_EQ(context.body().find("+", hashName("+")), nullptr);
    EXPECT_EQ(context.body().find("-", hashName("-")), nullptr);

    // Adding them again changes nothing; a name taken by the caller first stays the caller's.
    EXPECT_EQ(context.addBuiltIns(), kErrorOk);
    EXPECT_EQ(context.symbolCount(), 32u);
    // A constant named "min", added before the built-ins, survives them, so "min" evaluates to 5
    // rather than resolving to the intrinsic.
    CompilerContext own;
    own.addConstant("min", 5.0);
    own.addBuiltIns();
    EXPECT_EQ(run(own, "min").value, 5.0);
}

// A copied context points at the same body until it adds a symbol; the first add gives b its own
// body, so a keeps one symbol and cannot resolve "two".
TEST(ExprJitContext, CopiesShareTheBodyUntilOneAddsASymbol) {
    CompilerContext a;
    a.addConstant("one", 1.0);
    CompilerContext b = a;
    EXPECT_EQ(&a.body(), &b.body());

    EXPECT_EQ(b.addConstant("two", 2.0), kErrorOk);
    EXPECT_NE(&a.body(), &b.body());
    EXPECT_EQ(a.symbolCount(), 1u);
    EXPECT_EQ(b.symbolCount(), 2u);
    EXPECT_EQ(run(b, "one + two").value, 3.0);
    EXPECT_EQ(run(a, "two").message, "Unresolved symbol two.");

    // A body of one owner is changed in place.
    const ContextBody* before = &b.body();
    b.addConstant("three", 3.0);
    EXPECT_EQ(&b.body(), before);
}

// Every default-constructed context starts on one shared empty body, and reset returns a context
// to that body even after it held its own symbol.
TEST(ExprJitContext, EmptyContextsShareTheProcessWideEmptyBody) {
    CompilerContext a;
    CompilerContext b;
    EXPECT_EQ(&a.body(), &b.body());
    a.addConstant("k", 1.0);
    a.reset();
    EXPECT_EQ(&a.body(), &b.body());
    EXPECT_EQ(a.symbolCount(), 0u);
    EXPECT_EQ(b.symbolCount(), 0u);
}

// Variable vi sits at byte offset 8 * i, so v4321 reads data[4321], and 7.5 * 2 gives 15.
TEST(ExprJitContext, ManySymbolsGrowTheTable) {
    CompilerContext context;
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(context.addVariable(("v" + std::to_string(i)).c_str(), 8 * i), kErrorOk);
    EXPECT_EQ(context.symbolCount(), 5000u);
    std::vector<double> data(5000);
    data[4321] = 7.5;
    CompiledExpression expression;
    ASSERT_EQ(expression.compile(context, "v4321 * 2"), kErrorOk);
    double result = 0;
    expression.evaluate(&result, data.data());
    EXPECT_EQ(result, 15.0);
}

// "ab" is a prefix of "abc", yet both resolve separately: ab + abc is 1 + 2 = 3.
TEST(ExprJitContext, NamesAreBytesComparedByLengthAndContent) {
    CompilerContext context;
    context.addConstant("ab", 1.0);
    context.addConstant("abc", 2.0);
    context.addConstant("\xe9t\xe9", 3.0);  // Latin-1, unreachable from a text but stored
    EXPECT_EQ(context.symbolCount(), 3u);
    EXPECT_EQ(run(context, "ab + abc").value, 3.0);
}

}  // namespace
}  // namespace exprjit::test
