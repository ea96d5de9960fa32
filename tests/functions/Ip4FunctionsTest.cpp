// The IPv4 functions in muparserx: addresses with blanks, groups out of range, trailing text,
// ranges and their prefix lengths, the wrap at the top of the address space.
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "host/NumberFormat.h"

namespace functionstest {
namespace {

// The null is its own NaN pattern, and sameNumber compares NaNs by bits, so a failing call must
// give exactly this value.
const double kNull = missingNumber();

TEST(Ip4Functions, Addresses) {
    const MixedCase cases[] = {
        {"isip4(\"1.2.3.4\")", 'b', 1, nullptr},
        {"isip4(\" 1 . 2 .3\t. 4 \")", 'b', 1, nullptr},
        {"isip4(\"1.2.3.4\\n\")", 'b', 1, nullptr},
        {"isip4(\"1.2.3.256\")", 'b', 0, nullptr},
        {"isip4(\"1.2.34\")", 'b', 0, nullptr},  // six characters
        {"isip4(\"1.2.3\")", 'b', 0, nullptr},
        {"isip4(\"1..33.4\")", 'b', 0, nullptr},  // a group without digits
        {"isip4(\"0001.2.3.4\")", 'b', 0, nullptr},
        {"isip4(\"1.2.3.4x\")", 'b', 0, nullptr},
        {"isip4(\"1.2.3.4/8\")", 'b', 0, nullptr},
        {"isip4(\"1.2.3.4.5\")", 'b', 0, nullptr},
        {"isip4(\"\")", 'b', 0, nullptr},
        {"isip4(_nullS)", 'b', 0, nullptr},
        {"ip4tof(\"1.2.3.4\")", 'n', 16909060, nullptr},
        {"ip4tof(\"255.255.255.255\")", 'n', 4294967295.0, nullptr},
        {"ip4tof(\"0.0.0.0\")", 'n', 0, nullptr},
        {"ip4tof(\" 10 .0.0.1\")", 'n', 167772161, nullptr},
        {"ip4tof(\"1.2.3\")", 'f', kNull, nullptr},
        {"ip4tof(\"1.2.3.4 5\")", 'f', kNull, nullptr},
        {"ip4tof(\"1.2.3.999\")", 'f', kNull, nullptr},
        {"ip4tof(_nullS)", 'f', kNull, nullptr},
        {"ip4part(\"1.2.3.4\", 0)", 'i', 1, nullptr},
        {"ip4part(\"1.2.3.4\", 2.9)", 'i', 3, nullptr},
        {"ip4part(\"1.2.3.4\", 3)", 'i', 4, nullptr},
        {"ip4part(\"1.2.3.4\", 4)", 'f', kNull, nullptr},
        {"ip4part(\"1.2.3.4\", -1)", 'f', kNull, nullptr},
        {"ip4part(\"1.2.3.4\", _nan)", 'f', kNull, nullptr},
        {"ip4part(\"1.2.3\", 0)", 'f', kNull, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

TEST(Ip4Functions, Ranges) {
    const MixedCase cases[] = {
        {"ip4RangeLow(\"10.1.2.3/8\")", 'n', 167772160, nullptr},
        {"ip4RangeHigh(\"10.1.2.3/8\")", 'n', 184549376, nullptr},
        {"ip4RangeLow(\"10.1.2.3 / 24 \")", 'n', 167838208, nullptr},
        {"ip4RangeHigh(\"10.1.2.3 / 24 \")", 'n', 167838464, nullptr},
        {"ip4RangeLow(\"1.2.3.4/32\")", 'n', 16909060, nullptr},
        {"ip4RangeHigh(\"1.2.3.4/32\")", 'n', 16909061, nullptr},
        {"ip4RangeLow(\"255.255.255.255/1\")", 'n', 2147483648.0, nullptr},
        {"ip4RangeHigh(\"255.255.255.255/1\")", 'n', 0, nullptr},  // wraps
        {"ip4RangeHigh(\"255.255.255.255/32\")", 'n', 0, nullptr},
        {"ip4RangeLow(\"10.1.2.3\")", 'f', kNull, nullptr},
        {"ip4RangeLow(\"10.1.2.3/0\")", 'f', kNull, nullptr},
        {"ip4RangeHigh(\"10.1.2.3/33\")", 'f', kNull, nullptr},
        {"ip4RangeHigh(\"10.1.2.3/\")", 'f', kNull, nullptr},
        {"ip4RangeHigh(\"10.1.2.3/008\")", 'f', kNull, nullptr},
        {"ip4RangeHigh(\"10.1.2.3/8x\")", 'f', kNull, nullptr},
        {"ip4RangeHigh(\"10.1.2/8\")", 'f', kNull, nullptr},
        {"ip4RangeLow(_nullS)", 'f', kNull, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

TEST(Ip4Functions, ArgumentsOfTheWrongTypeAreTheEnginesTypeConflict) {
    // Address arguments must be texts and the group index a number; either mismatch is the
    // engine's type-conflict error.
    const TypeConflictCase cases[] = {
        {"isip4(5)", 's'},
        {"ip4tof(1)", 's'},
        {"ip4part(1, 0)", 's'},
        {"ip4RangeLow(2)", 's'},
        {"ip4part(\"1.2.3.4\", \"0\")", 'f'},
    };
    // One harness serves all cases, so its muparserx parser is built once and reused.
    EngineHarness engines;
    for (const TypeConflictCase& conflict : cases) expectTypeConflict(engines, conflict);
}

}  // namespace
}  // namespace functionstest
