// The hexadecimal, Base64 and escaping functions in muparserx: malformed hexadecimal gives null
// or NaN, Base64 decoding skips what is outside its alphabet, null gives null, and the exact
// encoded texts.
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "host/NumberFormat.h"

namespace functionstest {
namespace {

// Two failures are kept apart: a null argument gives kNull, while malformed hexadecimal gives NaN.
const double kNull = missingNumber();
const double kNaN = nanNumber();

// htof takes an optional sign, a 0x prefix and surrounding spaces, gives NaN past 7fffffff, and
// passes a number through. ftoh truncates toward zero, clamps to the signed 64-bit range, and
// writes nan and inf by name. htoa reads pairs of digits as character codes, e9 as é, and gives
// null for an odd count, a non-digit or a prefix.
TEST(EncodingFunctions, Hexadecimal) {
    const MixedCase cases[] = {
        {"htof(\"ff\")", 'n', 255, nullptr},
        {"htof(\"0x1F\")", 'n', 31, nullptr},
        {"htof(\"-10\")", 'n', -16, nullptr},
        {"htof(\" ff \")", 'n', 255, nullptr},
        {"htof(\"7fffffff\")", 'n', 2147483647, nullptr},
        {"htof(\"80000000\")", 'f', kNaN, nullptr},  // beyond a signed 32-bit integer
        {"htof(\"xyz\")", 'f', kNaN, nullptr},
        {"htof(\"\")", 'f', kNaN, nullptr},
        {"htof(_nullS)", 'f', kNull, nullptr},
        {"htof(12.5)", 'f', 12.5, nullptr},
        {"ftoh(255)", 's', 0, "ff"},
        {"ftoh(255.9)", 's', 0, "ff"},
        {"ftoh(-255)", 's', 0, "-ff"},
        {"ftoh(0)", 's', 0, "0"},
        {"ftoh(1e300)", 's', 0, "7fffffffffffffff"},
        {"ftoh(-1e300)", 's', 0, "-8000000000000000"},
        {"ftoh(_nan)", 's', 0, "nan"},
        {"ftoh(_infinity)", 's', 0, "inf"},
        {"ftoh(-_infinity)", 's', 0, "-inf"},
        {"ftoh(_null)", 's', 0, nullptr},
        {"htoa(\"414243\")", 's', 0, "ABC"},
        {"htoa(\"e9FF\")", 's', 0, "éÿ"},
        {"htoa(\"\")", 's', 0, ""},
        {"htoa(\"414\")", 's', 0, nullptr},
        {"htoa(\"4G\")", 's', 0, nullptr},
        {"htoa(\"0x41\")", 's', 0, nullptr},
        {"htoa(_nullS)", 's', 0, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

// atob64 and b64toa encode and decode UTF-8, where é takes two bytes, and a byte that is not UTF-8
// decodes as U+FFFD. atob642 and b64toa2 use Latin-1 with one byte per character, so € becomes ?.
// Both decoders accept missing padding.
TEST(EncodingFunctions, Base64) {
    const MixedCase cases[] = {
        {"atob64(\"héllo\")", 's', 0, "aMOpbGxv"},
        {"atob64(\"\")", 's', 0, ""},
        {"atob64(_nullS)", 's', 0, nullptr},
        {"b64toa(\"aMOpbGxv\")", 's', 0, "héllo"},
        {"b64toa(\"YWI\")", 's', 0, "ab"},             // without padding
        {"b64toa(\"/w==\")", 's', 0, "\xEF\xBF\xBD"},  // an invalid UTF-8 byte
        // Characters outside the alphabet are skipped: wrapped lines, a final line feed.
        {"b64toa(\"aGVsbG8g\r\nd29ybGQ=\")", 's', 0, "hello world"},
        {"b64toa(\"aGk=\n\")", 's', 0, "hi"},
        {"b64toa(\"!!!\")", 's', 0, ""},
        {"b64toa(\"\")", 's', 0, ""},
        {"b64toa(_nullS)", 's', 0, nullptr},
        {"atob642(\"héllo\")", 's', 0, "aOlsbG8="},
        {"atob642(\"€\")", 's', 0, "Pw=="},  // "?": no Latin-1 code
        {"b64toa2(\"aOlsbG8=\")", 's', 0, "héllo"},
        {"b64toa2(\"/w==\")", 's', 0, "ÿ"},
        {"b64toa2(\"aO ls\tbG8=\r\n\")", 's', 0, "héllo"},
        {"b64toa2(\"!!!\")", 's', 0, ""},
        {"b64toa2(_nullS)", 's', 0, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

// urlEncode keeps letters and - _ . ~, writes a space as + and other bytes of the UTF-8 text as
// %XX. xmlEncode escapes < and & but not > or ', and writes only the first and last space as
// &#32;. jsonEncode puts a backslash before quotes and backslashes and leaves the line feed as it
// is. A null text before // gives way to the second text.
TEST(EncodingFunctions, Escaping) {
    const MixedCase cases[] = {
        {"urlEncode(\" é\")", 's', 0, "+%C3%A9"},
        {"urlEncode(\"a-b_c.d~e/f?&=%\")", 's', 0, "a-b_c.d~e%2Ff%3F%26%3D%25"},
        {"urlEncode(\"\")", 's', 0, ""},
        {"urlEncode(_nullS)", 's', 0, nullptr},
        {"urlEncode(_nullS // \"a b\")", 's', 0, "a+b"},
        {"xmlEncode(\" a \")", 's', 0, "&#32;a&#32;"},
        {"xmlEncode(\"  x  \")", 's', 0, "&#32; x &#32;"},
        {"xmlEncode(\" \")", 's', 0, "&#32;"},
        {"xmlEncode(\"a<b & c>\")", 's', 0, "a&lt;b &amp; c>"},
        {"xmlEncode(\"&lt;\")", 's', 0, "&amp;lt;"},
        {"xmlEncode(\"'q'\")", 's', 0, "'q'"},
        {"xmlEncode(\"\")", 's', 0, ""},
        {"xmlEncode(_nullS)", 's', 0, nullptr},
        {"jsonEncode(\"a\\\"b\\\\c\nd\")", 's', 0, "a\\\"b\\\\c\nd"},
        {"jsonEncode(\"\\\\\\\"\")", 's', 0, "\\\\\\\""},
        {"jsonEncode(_nullS)", 's', 0, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

// Each function is given the other kind of argument; the letter is the kind the function expects.
TEST(EncodingFunctions, ArgumentsOfTheWrongTypeAreTheEnginesTypeConflict) {
    const TypeConflictCase cases[] = {
        {"ftoh(\"ff\")", 'f'}, {"htoa(65)", 's'},     {"atob64(1)", 's'},     {"b64toa(1)", 's'},
        {"urlEncode(1)", 's'}, {"xmlEncode(1)", 's'}, {"jsonEncode(1)", 's'},
    };
    EngineHarness engines;
    for (const TypeConflictCase& conflict : cases) expectTypeConflict(engines, conflict);
}

}  // namespace
}  // namespace functionstest
