// The text functions in muparserx: extraction with QString::mid's rules, search, changes, trims
// and the number tests; positions in UTF-16 code units; huge, NaN and infinite positions.
#include <gtest/gtest.h>

#include <QString>
#include <climits>

#include "EngineHarness.h"
#include "host/NumberFormat.h"

namespace functionstest {
namespace {

// The null number: charAt of the null text, and codepoint of an empty or null text, give it with
// type 'f'.
const double kNull = missingNumber();

TEST(TextFunctions, Extraction) {
    // substr(text, pos, len) follows QString::mid. A pos past the end (7) gives the null text, but
    // a pos at the end (5) gives the empty one. A negative pos shortens len by the part before 0,
    // so -2 with 4 leaves "ab" and -2 with 1 leaves nothing. A negative len means to the end, and
    // fractions are truncated, so 1.9 and 2.9 act as 1 and 2.
    const MixedCase cases[] = {
        {"substr(\"abcde\", 3, 10)", 's', 0, "de"},
        {"substr(\"abcde\", 7, 1)", 's', 0, nullptr},
        {"substr(\"abcde\", 5, 1)", 's', 0, ""},
        {"substr(\"abcde\", -2, 4)", 's', 0, "ab"},
        {"substr(\"abcde\", -2, 1)", 's', 0, ""},
        {"substr(\"abcde\", 1, -1)", 's', 0, "bcde"},
        {"substr(\"abcde\", 1.9, 2.9)", 's', 0, "bc"},
        {"substr(\"abcde\", 0, 0)", 's', 0, ""},
        {"substr(\"\", 0, 1)", 's', 0, ""},
        {"substr(_nullS, 0, 1)", 's', 0, nullptr},
        {"mid(\"abcde\", 1, 2)", 's', 0, "bc"},
        {"substr(\"😀b\", 2, 1)", 's', 0, "b"},  // U+1F600 is two code units
        {"substring(\"abcde\", 2, 2)", 's', 0, nullptr},
        {"substring(\"abcde\", 1, 3)", 's', 0, "bc"},
        {"substring(\"abcde\", 3, 1)", 's', 0, nullptr},
        {"substring(\"abcde\", -1, 2)", 's', 0, "ab"},
        {"substring(\"abcde\", 3, 99)", 's', 0, "de"},
        {"left(\"abcde\", 2)", 's', 0, "ab"},
        {"left(\"abcde\", 0)", 's', 0, ""},
        {"left(\"abcde\", -1)", 's', 0, "abcde"},
        {"left(\"abcde\", 9)", 's', 0, "abcde"},
        {"left(_nullS, 2)", 's', 0, nullptr},
        {"right(\"abcde\", 2)", 's', 0, "de"},
        {"right(\"abcde\", -3)", 's', 0, "abcde"},
        {"right(\"abcde\", 10)", 's', 0, "abcde"},
        {"charAt(\"abc\", 1)", 'i', 'b', nullptr},
        {"charAt(\"é\", 0)", 'i', 0xE9, nullptr},
        {"charAt(\"abc\", 3)", 'i', -1, nullptr},
        {"charAt(\"abc\", -1)", 'i', -1, nullptr},
        {"charAt(\"\", 0)", 'i', -1, nullptr},
        {"charAt(_nullS, 0)", 'f', kNull, nullptr},
        {"charAt(5.5, 0)", 'f', 5.5, nullptr},
        {"codepoint(\"abc\")", 'i', 'c', nullptr},
        {"codepoint(\"a😀\")", 'i', 0xDE00, nullptr},  // the low surrogate
        {"codepoint(\"\")", 'f', kNull, nullptr},
        {"codepoint(_nullS)", 'f', kNull, nullptr},
    };
    // substring takes an exclusive end: (1, 3) gives "bc". An end not past the start gives the
    // null text, a negative start counts as 0, and a far end stops at the length. left and right
    // return the whole text for a negative or oversized count. charAt gives a UTF-16 unit or -1
    // when out of range, and hands a number argument back unchanged. codepoint gives the last
    // unit, which after an emoji is the low surrogate.
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

// Positions and lengths outside the 32-bit range, NaN and the infinities: no overflow, and the
// same result as the saturated 32-bit value (NaN as the most negative one).
TEST(TextFunctions, PositionsBeyondTheIntegerRange) {
    // 3e9 behaves as INT_MAX, so substr at 2 with length 3e9 reads to the end. NaN behaves as
    // INT_MIN, so substr at a NaN position with length 2 ends before 0 and gives "". substring
    // from NaN starts at 0, and left with NaN is a negative count, which gives the whole text. A
    // null position gives the same "" as NaN.
    const MixedCase cases[] = {
        {"substr(\"abcde\", 0, _infinity)", 's', 0, "abcde"},
        {"substr(\"abcde\", 2, -_infinity)", 's', 0, "cde"},
        {"substr(\"abcde\", 1e300, 1)", 's', 0, nullptr},
        {"substr(\"abcde\", _nan, 2)", 's', 0, ""},
        {"substr(\"abcde\", _null, 2)", 's', 0, ""},
        {"substr(\"abcde\", -_infinity, _infinity)", 's', 0, ""},
        {"substr(\"abcde\", 2, 3e9)", 's', 0, "cde"},
        {"substring(\"abcde\", _nan, 3)", 's', 0, "abc"},
        {"substring(\"abcde\", -3e9, 3e9)", 's', 0, "abcde"},
        {"left(\"abcde\", _nan)", 's', 0, "abcde"},
        {"right(\"abcde\", _infinity)", 's', 0, "abcde"},
        {"charAt(\"abc\", _nan)", 'i', -1, nullptr},
        {"charAt(\"abc\", 1e20)", 'i', -1, nullptr},
        {"indexOf2(\"abc\", \"a\", _nan)", 'i', -1, nullptr},
        {"indexOf2(\"abc\", \"\", _infinity)", 'i', -1, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);

    // The expected index comes from QString::lastIndexOf called with INT_MAX or INT_MIN itself.
    // These two rows therefore hold to whatever Qt returns for the saturated start, not to a fixed
    // number.
    EngineHarness engines;
    const QString abc = QStringLiteral("abcabc");
    for (const double from : {1e300, -1e300}) {
        // std::to_string writes 1e300 in fixed notation, a literal of more than 300 digits, so the
        // parser must also accept a number that long.
        const std::string expression =
            "lastIndexOf2(\"abcabc\", \"a\", " + std::to_string(from) + ")";
        SCOPED_TRACE(expression);
        const int from32 = from > 0 ? INT_MAX : INT_MIN;
        EXPECT_EQ(engines.mixed(expression).number, abc.lastIndexOf(QStringLiteral("a"), from32));
    }
}

TEST(TextFunctions, Search) {
    // Search is case-sensitive and counts UTF-16 units, so the b after an emoji is at 2. A
    // negative start counts from the end: indexOf2 at -2 on six units starts at 4 and finds c at
    // 5, and lastIndexOf2 at -2 finds "bc" at 4. The empty needle matches at the length (3) but
    // not past it. countText counts overlapping matches, so "aa" occurs twice in "aaa", and the
    // empty needle occurs length plus one times.
    const MixedCase cases[] = {
        {"indexOf(\"abcabc\", \"c\")", 'i', 2, nullptr},
        {"indexof(\"abcabc\", \"bc\")", 'i', 1, nullptr},
        {"indexOf(\"abc\", \"\")", 'i', 0, nullptr},
        {"indexOf(\"abc\", \"C\")", 'i', -1, nullptr},
        {"indexOf(\"😀b\", \"b\")", 'i', 2, nullptr},
        {"indexOf2(\"abcabc\", \"c\", 3)", 'i', 5, nullptr},
        {"indexof2(\"abcabc\", \"c\", -2)", 'i', 5, nullptr},  // from the end
        {"indexOf2(\"abc\", \"\", 3)", 'i', 3, nullptr},
        {"indexOf2(\"abc\", \"\", 4)", 'i', -1, nullptr},
        {"lastIndexOf(\"abcabc\", \"c\")", 'i', 5, nullptr},
        {"lastindexof(\"abcabc\", \"x\")", 'i', -1, nullptr},
        {"lastIndexOf2(\"abcabc\", \"c\", 4)", 'i', 2, nullptr},
        {"lastindexof2(\"abcabc\", \"c\", 5)", 'i', 5, nullptr},
        {"lastIndexOf2(\"abcabc\", \"bc\", -2)", 'i', 4, nullptr},
        {"contains(\"abc\", \"bc\")", 'i', 1, nullptr},
        {"contains(\"abc\", \"B\")", 'i', 0, nullptr},
        {"contains(\"abc\", \"\")", 'i', 1, nullptr},
        {"countText(\"aaa\", \"aa\")", 'i', 2, nullptr},
        {"countText(\"abcabc\", \"bc\")", 'i', 2, nullptr},
        {"countText(\"abc\", \"\")", 'i', 4, nullptr},
        {"countText(\"\", \"a\")", 'i', 0, nullptr},
        {"countText(_nullS, \"a\")", 'i', 0, nullptr},
        {"startsWith(\"abc\", \"ab\")", 'b', 1, nullptr},
        {"startsWith(\"abc\", \"bc\")", 'b', 0, nullptr},
        {"startsWith(\"abc\", \"\")", 'b', 1, nullptr},
        {"startsWith(\"abc\", \"Ab\")", 'b', 0, nullptr},
        {"endsWith(\"abc\", \"bc\")", 'b', 1, nullptr},
        {"endsWith(\"abc\", \"b\")", 'b', 0, nullptr},
    };
    // startsWith and endsWith give type 'b', while contains and countText give 'i'. An empty
    // prefix or needle matches.
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

TEST(TextFunctions, Changes) {
    // replace works left to right without overlap, so "aaa" with "aa" gives "ba". An empty pattern
    // inserts at every boundary, both ends included. toupper uses full case mapping, turning ß
    // into SS. trim also strips tabs. trim2 strips whole repeated copies of its second text from
    // both ends, so "aaa" by "aa" leaves "a". An empty or null strip text leaves the text as it
    // is, and a null text stays null.
    const MixedCase cases[] = {
        {"replace(\"a-b-c\", \"-\", \"+\")", 's', 0, "a+b+c"},
        {"replace(\"aaa\", \"aa\", \"b\")", 's', 0, "ba"},
        {"replace(\"abc\", \"\", \"-\")", 's', 0, "-a-b-c-"},
        {"replace(\"abc\", \"B\", \"x\")", 's', 0, "abc"},
        {"replace(_nullS, \"a\", \"b\")", 's', 0, nullptr},
        {"tolower(\"ÀBc\")", 's', 0, "àbc"},
        {"toupper(\"straße\")", 's', 0, "STRASSE"},
        {"toCaseFolded(\"ÀBc\")", 's', 0, "àbc"},
        {"tolower(_nullS)", 's', 0, nullptr},
        {"trim(\"  a b \t\")", 's', 0, "a b"},
        {"ltrim(\"  a \")", 's', 0, "a "},
        {"rtrim(\" a  \")", 's', 0, " a"},
        {"trim(\"   \")", 's', 0, ""},
        {"trim(_nullS)", 's', 0, nullptr},
        {"trim2(\"xyabcxyxy\", \"xy\")", 's', 0, "abc"},
        {"trim2(\"xyxyabc\", \"xy\")", 's', 0, "abc"},
        {"trim2(\"aaa\", \"aa\")", 's', 0, "a"},
        {"trim2(\"xyxy\", \"xy\")", 's', 0, ""},
        {"trim2(\"abc\", \"\")", 's', 0, "abc"},
        {"trim2(\"abc\", _nullS)", 's', 0, "abc"},
        {"trim2(_nullS, \"x\")", 's', 0, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

TEST(TextFunctions, NumberTests) {
    // isNumber counts numbers, _null and _nullS as numbers. It accepts "12abc" but rejects "",
    // "abc" and "1,000". The Strict forms need the whole text, spaces around it allowed, to be the
    // number. isInteger(7.5) is 1, so a number argument passes as it is. isIntegerStrict takes
    // "12.00" as an integer but not "12.5".
    const MixedCase cases[] = {
        {"isNumber(5)", 'b', 1, nullptr},
        {"isNumber(_null)", 'b', 1, nullptr},
        {"isNumber(_nullS)", 'b', 1, nullptr},
        {"isNumber(\"12abc\")", 'b', 1, nullptr},
        {"isNumberStrict(\"12abc\")", 'b', 0, nullptr},
        {"isNumberStrict(\" -12.5e3 \")", 'b', 1, nullptr},
        {"isNumber(\"abc\")", 'b', 0, nullptr},
        {"isNumber(\"\")", 'b', 0, nullptr},
        {"isNumber(\"1,000\")", 'b', 0, nullptr},
        {"isInteger(7.5)", 'b', 1, nullptr},
        {"isInteger(\"12abc\")", 'b', 1, nullptr},
        {"isIntegerStrict(\"12abc\")", 'b', 0, nullptr},
        {"isIntegerStrict(\"12.00\")", 'b', 1, nullptr},
        {"isIntegerStrict(\"12.5\")", 'b', 0, nullptr},
        {"isIntegerStrict(\"abc\")", 'b', 0, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

TEST(TextFunctions, ArgumentsOfTheWrongTypeAreTheEnginesTypeConflict) {
    // The second field is the type the engine expected at the wrong argument: 's' where a text
    // goes, 'f' where a position goes. substring(a, 1, 2) passes the harness's number variable a
    // where a text is needed.
    const TypeConflictCase cases[] = {
        {"substr(5, 1, 1)", 's'},
        {"substring(a, 1, 2)", 's'},
        {"left(1, 1)", 's'},
        {"codepoint(1)", 's'},
        {"indexOf(\"a\", 1)", 's'},
        {"countText(1, \"a\")", 's'},
        {"startsWith(\"a\", 1)", 's'},
        {"replace(\"a\", 1, \"b\")", 's'},
        {"trim(3)", 's'},
        {"trim2(\"a\", 1)", 's'},
        {"tolower(2)", 's'},
        {"substr(\"abc\", \"1\", 1)", 'f'},
        {"charAt(\"abc\", \"1\")", 'f'},
    };
    // One harness serves every row, so each failed evaluation must leave it usable for the next.
    EngineHarness engines;
    for (const TypeConflictCase& conflict : cases) expectTypeConflict(engines, conflict);
}

}  // namespace
}  // namespace functionstest
