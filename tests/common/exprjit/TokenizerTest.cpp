// Tokenizer: token kinds, positions, symbol hashes and exact number conversion.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>

#include "TestSupport.h"
#include "common/exprjit/Symbol.h"
#include "common/exprjit/Tokenizer.h"

namespace exprjit::test {
namespace {

// Collects kinds up to and including the first kEnd or kInvalid. Tokens after an invalid one are
// never read.
std::vector<TokenKind> kinds(std::string_view text) {
    Tokenizer tokenizer(text);
    std::vector<TokenKind> result;
    for (;;) {
        Token token = tokenizer.next();
        result.push_back(token.kind);
        if (token.kind == TokenKind::kEnd || token.kind == TokenKind::kInvalid) return result;
    }
}

// Returns only the first token of `text`.
Token single(std::string_view text) {
    return Tokenizer(text).next();
}

using K = TokenKind;

TEST(ExprJitTokenizer, Punctuation) {
    EXPECT_EQ(
        kinds("( ) { } [ ] , ; : ? + - * / % ! ~ ^"),
        (std::vector<K>{K::kLParen, K::kRParen, K::kLCurl, K::kRCurl, K::kLBracket, K::kRBracket,
                        K::kComma, K::kSemicolon, K::kColon, K::kQuestion, K::kAdd, K::kSub,
                        K::kMul, K::kDiv, K::kMod, K::kNot, K::kBitNeg, K::kBitXor, K::kEnd}));
    EXPECT_EQ(kinds("& && | ||"),
              (std::vector<K>{K::kBitAnd, K::kLogAnd, K::kBitOr, K::kLogOr, K::kEnd}));
    EXPECT_EQ(kinds("< <= << > >= >> >>>"),
              (std::vector<K>{K::kLt, K::kLe, K::kShl, K::kGt, K::kGe, K::kSar, K::kShr, K::kEnd}));
    // The longest operator wins at each position: "<<<" is "<<" then "<", and ">>>>" is ">>>" then
    // ">".
    EXPECT_EQ(kinds("<<<"), (std::vector<K>{K::kShl, K::kLt, K::kEnd}));
    EXPECT_EQ(kinds(">>>>"), (std::vector<K>{K::kShr, K::kGt, K::kEnd}));
}

TEST(ExprJitTokenizer, EqualsAndDoubleEqualsAreTheEqualityTokenAndThereIsNoNotEqual) {
    EXPECT_EQ(kinds("a = 3"), (std::vector<K>{K::kSymbol, K::kEq, K::kNumber, K::kEnd}));
    EXPECT_EQ(kinds("a == 3"), (std::vector<K>{K::kSymbol, K::kEq, K::kNumber, K::kEnd}));
    // "===" splits as "==" followed by "=", and both are kEq.
    EXPECT_EQ(kinds("==="), (std::vector<K>{K::kEq, K::kEq, K::kEnd}));
    // "!=" is not one token but kNot followed by kEq.
    EXPECT_EQ(kinds("a != 3"), (std::vector<K>{K::kSymbol, K::kNot, K::kEq, K::kNumber, K::kEnd}));
    Tokenizer tokenizer("a == 3");
    tokenizer.next();
    Token eq = tokenizer.next();
    // position is the byte offset from the start: "a" is at 0, the blank at 1 and "==" at 2, with
    // length 2.
    EXPECT_EQ(eq.position, 2u);
    EXPECT_EQ(eq.length, 2u);
}

TEST(ExprJitTokenizer, BlanksAndEnd) {
    EXPECT_EQ(kinds(""), (std::vector<K>{K::kEnd}));
    EXPECT_EQ(kinds(" \t\n\v\f\r"), (std::vector<K>{K::kEnd}));
    Token end = single("   ");
    // The end token sits after the skipped blanks, at offset 3.
    EXPECT_EQ(end.position, 3u);
}

TEST(ExprJitTokenizer, SymbolsCarryTheirHashAndVarIsTheKeyword) {
    Token symbol = single("  _abc9 ");
    EXPECT_EQ(symbol.kind, K::kSymbol);
    EXPECT_EQ(symbol.position, 2u);
    EXPECT_EQ(symbol.length, 5u);
    // The token carries the same hash that hashName gives for the symbol's text.
    EXPECT_EQ(symbol.hash, hashName("_abc9"));
    // Keyword matching is exact and case-sensitive, so only "var" itself is the keyword.
    EXPECT_EQ(single("var").kind, K::kVar);
    EXPECT_EQ(single("variable").kind, K::kSymbol);
    EXPECT_EQ(single("Var").kind, K::kSymbol);
}

TEST(ExprJitTokenizer, InvalidBytes) {
    // The streamed int names the failing byte. Where char is signed, 0x80 and 0xE9 print as
    // negative numbers.
    for (const char* text : {"@", "#", "$", "'", "\"", "\\", "`", "\x01", "\x7f", "\x80", "\xe9"})
        EXPECT_EQ(single(text).kind, K::kInvalid) << static_cast<int>(text[0]);
    // A string_view of length 1 is needed to pass a NUL byte, because a C string "\0" would be
    // empty.
    EXPECT_EQ(single(std::string_view("\0", 1)).kind, K::kInvalid);
}

TEST(ExprJitTokenizer, NumbersOfTheSpecification) {
    EXPECT_EQ(single("007").value, 7.0);
    EXPECT_EQ(single(".5").value, 0.5);
    EXPECT_EQ(single("5.").value, 5.0);
    EXPECT_EQ(single("1e3").value, 1000.0);
    EXPECT_EQ(single("1E+3").value, 1000.0);
    EXPECT_EQ(single("25e-1").value, 2.5);
    // An exponent marker needs digits after it. A number run straight into letters, digits or '_'
    // is one invalid token rather than a number and a symbol.
    EXPECT_EQ(single("1e").kind, K::kInvalid);
    EXPECT_EQ(single("1e+").kind, K::kInvalid);
    EXPECT_EQ(single("12abc").kind, K::kInvalid);
    EXPECT_EQ(single("1.5x").kind, K::kInvalid);
    EXPECT_EQ(single("1e5_").kind, K::kInvalid);
    EXPECT_EQ(single(".").kind, K::kDot);
    // A dot not followed by a digit is kDot, so ".e5" is a dot followed by the symbol e5.
    EXPECT_EQ(kinds(".e5"), (std::vector<K>{K::kDot, K::kSymbol, K::kEnd}));
    // "1.2.3" is read as the numbers 1.2 and .3.
    EXPECT_EQ(kinds("1.2.3"), (std::vector<K>{K::kNumber, K::kNumber, K::kEnd}));
    // '-' never belongs to a number literal.
    EXPECT_EQ(kinds("1-2"), (std::vector<K>{K::kNumber, K::kSub, K::kNumber, K::kEnd}));
}

TEST(ExprJitTokenizer, NumbersBeyondTheFastPath) {
    EXPECT_EQ(convertNumber("0.1"), 0.1);
    EXPECT_EQ(convertNumber("123456789012345"), 123456789012345.0);          // 15 digits
    EXPECT_EQ(convertNumber("1234567890123456789"), 1234567890123456789.0);  // strtod
    // 9007199254740993 is 2^53 + 1, halfway between the doubles 2^53 and 2^53 + 2. Ties-to-even
    // picks 2^53.
    EXPECT_EQ(convertNumber("9007199254740993"), 9007199254740992.0);        // ties to even
    EXPECT_EQ(convertNumber("1e308"), 1e308);
    // Overflow yields infinity and underflow yields zero, not an error.
    EXPECT_EQ(convertNumber("1e309"), INFINITY);
    EXPECT_EQ(convertNumber("1e-400"), 0.0);
    EXPECT_EQ(convertNumber("4.9406564584124654e-324"), 4.9406564584124654e-324);
    // A zero mantissa stays 0 however large the exponent. The next two cases show that leading
    // zeros in an exponent do not change its value.
    EXPECT_EQ(convertNumber("0e999999999999"), 0.0);
    EXPECT_EQ(convertNumber("1e0000000000001"), 10.0);  // long exponent: strtod
    EXPECT_EQ(convertNumber("1e0000001"), 10.0);
    EXPECT_EQ(convertNumber("0.000000000000000000000000001"), 1e-27);
    EXPECT_EQ(convertNumber("100000000000000000000000"), 1e23);
    // 400 nines times 10^-400 lies just below 1 but rounds to 1.0. The next two cases check that
    // zero padding before or after the significant digit does not change the result.
    EXPECT_EQ(convertNumber(std::string(400, '9') + "e-400"), 1.0);
    EXPECT_EQ(convertNumber(std::string(400, '0') + "1"), 1.0);
    EXPECT_EQ(convertNumber("1" + std::string(400, '0') + "e-400"), 1.0);
}

// Every conversion equals the correctly rounded strtod, whatever the process's locale.
TEST(ExprJitTokenizer, NumbersRoundTripExactlyAgainstStrtod) {
    // The locale is saved so it can be restored at the end. The expected value comes from strtod
    // under "C", and the locale is then switched back before tokenising, so a locale-dependent
    // tokenizer would fail. When de_DE.UTF-8 is not installed, german is false and the test runs
    // under the current locale.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    std::mt19937_64 random(7);
    const char* const formats[] = {"%.17g", "%.15g", "%.16g", "%.3g", "%.17e", "%.10f", "%.0f"};
    for (int i = 0; i < 200000; ++i) {
        double value;
        switch (i % 3) {
            case 0:
                // ldexp of a fraction in [0, 1) with exponents -1075..1024 spans zero, subnormals
                // and values close to DBL_MAX.
                value = std::ldexp(std::uniform_real_distribution<double>(0, 1)(random),
                                   static_cast<int>(random() % 2100) - 1075);
                break;
            case 1:
                value = static_cast<double>(random() % 100000000000000000ull);
                break;
            default:
                value = std::uniform_real_distribution<double>(0, 1000)(random);
                break;
        }
        char text[400];
        // Three value sources cycle against seven formats, and because 3 and 7 are coprime every
        // pairing occurs. The 400-byte buffer fits "%.10f" of values near DBL_MAX: 309 integer
        // digits plus 11.
        std::snprintf(text, sizeof text, formats[i % 7], value);
        std::string plain(text);
        // While the German locale is active, snprintf writes a decimal comma, which the
        // tokenizer's syntax does not use.
        for (char& c : plain)
            if (c == ',') c = '.';  // a locale that wrote a decimal comma
        std::setlocale(LC_NUMERIC, "C");
        const double expected = std::strtod(plain.c_str(), nullptr);
        if (german) std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        Token token = single(plain);
        ASSERT_EQ(token.kind, K::kNumber) << plain;
        // Comparing bits means that a differing last ulp or the sign of a zero counts as a
        // failure.
        ASSERT_EQ(bitsOf(token.value), bitsOf(expected)) << plain;
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace exprjit::test
