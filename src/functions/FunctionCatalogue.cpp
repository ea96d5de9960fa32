/*
 * Holds the one static catalogue of expression functions as a constant array. functionCatalogue
 * exposes it as a begin/end view in table order, and findFunction searches it by name or alias.
 * Each row gives the name, aliases, argument count, engine flags, user-visible description, the
 * muparserx callback factory and the numeric definers. Rows flagged only for the mixed engine
 * carry no numeric form. The array never changes after static initialisation, so pointers into it
 * stay valid for the whole run.
 */
#include "functions/FunctionCatalogue.h"

#include <cstring>

#include "functions/CatalogueCallback.h"
#include "functions/LoadFunction.h"
#include "functions/MixedArguments.h"
#include "functions/NullFunctions.h"
#include "functions/NumberFunctions.h"

namespace {

using namespace nullfunctions;
using namespace numberfunctions;
using mixedargs::numbersToNumber;

// Single-letter aliases of the FunctionEngine flags keep each row's engine set short. The flags,
// not the definers, state where a row is offered: hdist gets a compiler definer from plainNumeric
// but is flagged X | M only.
constexpr unsigned X = kMixedEngine;
// isMissing reuses isNull as its numeric body, so muparser and the compiler test a missing value
// and a null number the same way; only its mixed body differs.
constexpr unsigned M = kNumericEngine;
// isNull is the one row with a compiler name (isNuLL). load is the one row whose factory is not a
// mixedFunction instance, and its options-taking numeric form has no compiler definer, hence X |
// M.
constexpr unsigned C = kCompilerEngine;

// The descriptions are the texts users see; some keep the wording they have always had
// ("isMising", and trim2 and round2 under the names trim and round).
const FunctionEntry kCatalogue[] = {
    {"isNull",
     {},
     1,
     X | M | C,
     "isNull(x) - test if x is null",  //
     mixedFunction<isNullMixed>,
     plainNumeric<isNull>,
     "isNuLL"},
    {"isNan",
     {},
     1,
     X | M | C,
     "isNan(x) - test if x is nan",  //
     mixedFunction<isNanMixed>,
     plainNumeric<isNan>},
    {"isFinite",
     {},
     1,
     X | M | C,
     "isFinite(x) - test if x is finite",
     mixedFunction<isFiniteMixed>,
     plainNumeric<isFinite>},
    {"isMissing",
     {},
     1,
     X | M | C,
     "isMising(x) - test if x is missing",
     mixedFunction<isMissingMixed>,
     plainNumeric<isNull>},
    {"not",
     {},
     1,
     X | M | C,
     "not(x) - boolean not",  //
     mixedFunction<notMixed>,
     plainNumeric<logicalNot>},
    {"sqr",
     {},
     1,
     X | M | C,
     "sqr(x) - return x\u00b2",  //
     mixedFunction<numbersToNumber<sqr>>,
     plainNumeric<sqr>},
    {"hdist",
     {},
     4,
     X | M,
     "hdist(lat1,lon1,lat2,long2) - return earth distance",
     mixedFunction<numbersToNumber<hdist>>,
     plainNumeric<hdist>},
    {"hdist2",
     {},
     2,
     X,
     "hdist2(lat1Lon1,lat2Long2) - return earth distance",
     mixedFunction<hdist2Mixed>},
    {"atan2",
     {},
     2,
     X,
     "atan2(y,x) - return the angle between (1,0) and (x,y)",
     mixedFunction<numbersToNumber<atan2OrNull>>},
    {"nvl",
     {},
     2,
     X | M | C,
     "nvl(a,b) - if a is null return b, otherwise return a",
     mixedFunction<nvlMixed>,
     plainNumeric<nvl>},
    {"nvl2",
     {},
     3,
     X | M | C,
     "nvl2(a,b,c) - if a is null return c, otherwise return b",
     mixedFunction<nvl2Mixed>,
     plainNumeric<nvl2>},
    {"nanvl",
     {},
     2,
     X | M | C,
     "nanvl(a,b) - if a is nan return b, otherwise return a",
     mixedFunction<nanvlMixed>,
     plainNumeric<nanvl>},
    {"nanvl2",
     {},
     3,
     X | M | C,
     "nanvl2(a,b,c) -  if a is nan return c, otherwise return b",
     mixedFunction<nanvl2Mixed>,
     plainNumeric<nanvl2>},
    {"finitevl",
     {},
     2,
     X | M | C,
     "finitevl(a,b) - if a is finite return a, otherwise return b",
     mixedFunction<finitevlMixed>,
     plainNumeric<finitevl>},
    {"finitevl2",
     {},
     3,
     X | M | C,
     "finitevl2(a,b,c) - if a is finite return b, otherwise return c",
     mixedFunction<finitevl2Mixed>,
     plainNumeric<finitevl2>},
    {"ftoa",
     {},
     1,
     X,
     "ftoa(x) - convert x as a floating point number to a string",
     mixedFunction<ftoaMixed>},
    {"itoa",
     {},
     1,
     X,
     "itoa(x) - convert x as an int to a string",  //
     mixedFunction<itoaMixed>},
    {"atof",
     {},
     1,
     X,
     "atof(x) - convert x as a string to a double",  //
     mixedFunction<atofMixed>},
    {"nDaysInMonth",
     {},
     2,
     X | M,
     "nDaysInMonth(month,year) - return the number of days in the given month;",
     mixedFunction<numbersToNumber<nDaysInMonth>>,
     plainNumeric<nDaysInMonth>},
    {"ceil",
     {},
     1,
     X | M,
     "ceil(x) - Returns the smallest integral value that is not less than x (round up).",
     mixedFunction<numbersToNumber<ceilNumber>>,
     plainNumeric<ceilNumber>},
    {"floor",
     {},
     1,
     X | M,
     "floor(x) - Returns the largest integral value that is not greater than x (round down).",
     mixedFunction<numbersToNumber<floorNumber>>,
     plainNumeric<floorNumber>},
    {"floor2",
     {},
     2,
     X | M | C,
     "floor2(x,y) - Returns the largest multiple of y lower or equal to x",
     mixedFunction<numbersToNumber<floor2>>,
     plainNumeric<floor2>},
    {"round",
     {},
     1,
     X | M,
     "round(x) - round to closest integer.",
     mixedFunction<numbersToNumber<roundNumber>>,
     plainNumeric<roundNumber>},
    {"round2",
     {},
     2,
     X | M,
     "round(x,d) - rounds x to a specified number of digits d.",
     mixedFunction<numbersToNumber<round2>>,
     plainNumeric<round2>},
    {"roundUp",
     {"roundUP", "roundup"},
     2,
     X | M,
     "roundUp(x,d) - rounds up x to a specified number of digits d.",
     mixedFunction<numbersToNumber<roundUp>>,
     plainNumeric<roundUp>},
    {"roundDown",
     {"roundDOWN", "rounddown"},
     2,
     X | M,
     "roundDown(x,d) - rounds down x to a specified number of digits d.",
     mixedFunction<numbersToNumber<roundDown>>,
     plainNumeric<roundDown>},
    {"isTrue",
     {},
     1,
     X | M | C,
     "isTrue(x) - test if x is true",  //
     mixedFunction<isTrueMixed>,
     plainNumeric<isTrue>},
    {"load",
     {},
     1,
     X | M,
     "load(filename) - load the number contained in the file",
     loadfunction::makeLoadCallback,
     numericWithOptions<loadfunction::loadNumeric>},
};

}  // namespace

// The element count is sizeof the whole array over sizeof one row, so adding a row needs no change
// here.
FunctionCatalogue functionCatalogue() {
    return {kCatalogue, sizeof kCatalogue / sizeof kCatalogue[0]};
}

// Scans in catalogue order and returns the first row whose name or non-null alias equals `name`
// exactly. So 'roundup' finds roundUp through its alias, but 'ROUNDUP', an empty or an unknown
// name gives null.
const FunctionEntry* findFunction(const std::string& name) {
    for (const FunctionEntry& entry : functionCatalogue()) {
        bool found = false;
        // The || short-circuits, so once a name has matched, the remaining aliases of the row are
        // visited but not compared.
        entry.forEachName([&](const char* candidate) { found = found || name == candidate; });
        if (found) return &entry;
    }
    return nullptr;
}
