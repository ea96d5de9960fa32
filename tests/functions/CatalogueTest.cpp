// The catalogue and its registration: every name and alias in the engines that the catalogue
// lists and in no other, the descriptions, argument counts, and the engines' own errors for a
// wrong argument count or a wrong argument type.
#include <gtest/gtest.h>

#include <map>

#include "EngineHarness.h"
#include "functions/Environment.h"
#include "functions/FunctionCatalogue.h"

namespace functionstest {
namespace {

// The descriptions users see, written out independently of the table.
const std::map<std::string, std::string> kDescriptions = {
    {"isNull", "isNull(x) - test if x is null"},
    {"isNan", "isNan(x) - test if x is nan"},
    {"isFinite", "isFinite(x) - test if x is finite"},
    {"isMissing", "isMising(x) - test if x is missing"},
    {"codepoint", "codepoint(x) - returns the unicode codepoint of the last char of x"},
    {"not", "not(x) - boolean not"},
    {"sqr", "sqr(x) - return x\xC2\xB2"},
    {"hdist", "hdist(lat1,lon1,lat2,long2) - return earth distance"},
    {"hdist2", "hdist2(lat1Lon1,lat2Long2) - return earth distance"},
    {"atan2", "atan2(y,x) - return the angle between (1,0) and (x,y)"},
    {"nvl", "nvl(a,b) - if a is null return b, otherwise return a"},
    {"nvl2", "nvl2(a,b,c) - if a is null return c, otherwise return b"},
    {"nanvl", "nanvl(a,b) - if a is nan return b, otherwise return a"},
    {"nanvl2", "nanvl2(a,b,c) -  if a is nan return c, otherwise return b"},
    {"finitevl", "finitevl(a,b) - if a is finite return a, otherwise return b"},
    {"finitevl2", "finitevl2(a,b,c) - if a is finite return b, otherwise return c"},
    {"ftoa", "ftoa(x) - convert x as a floating point number to a string"},
    {"itoa", "itoa(x) - convert x as an int to a string"},
    {"atof", "atof(x) - convert x as a string to a double"},
    {"htof", "htof(x) - convert x as a hexadecimal string to a double"},
    {"ftoh", "ftoh(x) - convert x as a positive integer number to a hexadecimal string"},
    {"htoa", "htoa(x) - convert x as a hexadecimal string to a latin1 string"},
    {"isNumber", "isNumber(x) - test if the x string contains a number"},
    {"isInteger", "isInteger(x) - test if the x string contains an integer number"},
    {"isNumberStrict", "isNumberStrict(x) - test if the x string is a number"},
    {"isIntegerStrict", "isIntegerStrict(x) - test if the x string is an integer number"},
    {"nDaysInMonth", "nDaysInMonth(month,year) - return the number of days in the given month;"},
    {"substr",
     "substr(x,s,l) - extract from the string x a substring starting at character of index 's' and "
     "of length 'l'"},
    {"mid",
     "substr(x,s,l) - extract from the string x a substring starting at character of index 's' and "
     "of length 'l'"},
    {"substring",
     "substring(x,s,e) - extract from the string x a substring starting at character of index 's' "
     "and ending at index 'e'"},
    {"startsWith", "startsWith(x,s) - return true if the string x starts with the string s"},
    {"endsWith", "endsWith(x,s) - return true if the string x ends with the string s"},
    {"left", "left(x,l) - returns a substring composed of the first 'l' character of string x"},
    {"right", "right(x,l) - returns a substring composed of the last 'l' character of string x"},
    {"tolower", "tolower(s) - Converts the string s to lowercase characters."},
    {"toupper", "toupper(s) - Converts the string s to uppercase characters."},
    {"toCaseFolded", "toCaseFolded(s) - Converts the string s to CaseFolded characters."},
    {"trim", "trim(x) - returns the string x trimmed"},
    {"ltrim", "ltrim(x) - returns the string x left-trimmed"},
    {"rtrim", "rtrim(x) - returns the string x right-trimmed"},
    {"trim2", "trim(x,y) - returns the string x without y at the end/start"},
    {"ceil", "ceil(x) - Returns the smallest integral value that is not less than x (round up)."},
    {"floor",
     "floor(x) - Returns the largest integral value that is not greater than x (round down)."},
    {"floor2", "floor2(x,y) - Returns the largest multiple of y lower or equal to x"},
    {"round", "round(x) - round to closest integer."},
    {"round2", "round(x,d) - rounds x to a specified number of digits d."},
    {"roundUp", "roundUp(x,d) - rounds up x to a specified number of digits d."},
    {"roundUP", "roundUp(x,d) - rounds up x to a specified number of digits d."},
    {"roundup", "roundUp(x,d) - rounds up x to a specified number of digits d."},
    {"roundDown", "roundDown(x,d) - rounds down x to a specified number of digits d."},
    {"roundDOWN", "roundDown(x,d) - rounds down x to a specified number of digits d."},
    {"rounddown", "roundDown(x,d) - rounds down x to a specified number of digits d."},
    {"contains", "contains(x,y) - Is y contained in x?"},
    {"indexof", "indexOf(x,y) - returns the position of y inside x"},
    {"indexOf", "indexOf(x,y) - returns the position of y inside x"},
    {"indexof2", "indexOf2(x,y,p) - returns the position of y inside x starting at position p"},
    {"indexOf2", "indexOf2(x,y,p) - returns the position of y inside x starting at position p"},
    {"lastindexof", "lastindexof(x,y,p) - returns the last position of y inside x"},
    {"lastIndexOf", "lastindexof(x,y,p) - returns the last position of y inside x"},
    {"lastindexof2",
     "lastindexof2(x,y,p) - returns the last position of y inside x starting at position p"},
    {"lastIndexOf2",
     "lastindexof2(x,y,p) - returns the last position of y inside x starting at position p"},
    {"countText", "countText(x,y) - count the number of occurrences of y in x"},
    {"charAt", "charAt(x,i) - returns char at position i"},
    {"replace",
     "replace(s,before,after) - Replaces every occurrence of the string <before> with the string "
     "<after> and returns result"},
    {"isTrue", "isTrue(x) - test if x is true"},
    {"isip4", "isip4(x) - test if x is a TCP-IP v4 address."},
    {"ip4tof", "ip4tof(x) - convert a tcp-ip v4 address to a number."},
    {"ip4part", "ip4part(ip,pos) - extract one of the 4 parts of a tcp-ip v4 address."},
    {"ip4RangeLow",
     "ip4RangeLow(x) - convert the lower bound of a tcp-ip v4 address-range to a number."},
    {"ip4RangeHigh",
     "ip4RangeHigh(x) - convert the upper bound of a tcp-ip v4 address-range to a number."},
    {"atob64", "atob64(x) - encode the utf8 string x to base64"},
    {"b64toa", "b64toa(x) - decode a base64 to a utf8 string"},
    {"atob642", "atob642(x) - encode the latin1 string x to base64"},
    {"b64toa2", "b64toa2(x) - decode a base64 to a latin1 string"},
    {"urlEncode", "urlEncode(x) - encode the string x to include in a url"},
    {"xmlEncode", "xmlEncode(x) - encode the string x to include in xml"},
    {"jsonEncode", "jsonEncode(x) - encode the string x to include in json"},
    {"whoami", "whoami(x) - returns quindara"},
    {"rand", "rand(x) - uniform random number inside [0 x["},
    {"rand1", "rand1() - uniform random number inside [0 1["},
    {"randN", "randN(x) - uniform random integer number inside [0 x["},
    {"toET", "toET(date) - convert a date (as a string) to an Elapsed Time"},
    {"toETF", "toETF(date) - convert a date (as a string) to an Elapsed Time (as a float)"},
    {"toDate", "toDate(ET) - convert a date (as an Elapsed Time) to a string"},
    {"etWeekNumber", "etWeekNumber(x) - Returns the week number (1 to 53)"},
    {"dateWeekNumber", "dateWeekNumber(date) - Returns the week number (1 to 53)"},
    {"etDayOfWeek", "etDayOfWeek(et) - Returns the Day of Week(0=monday; 6=sunday)"},
    {"dateDayOfWeek", "dateDayOfWeek(date) - Returns the Day of Week(0=monday; 6=sunday)"},
    {"etFirstDayOfYear", "etFirstDayOfYear(y,dow) - et of the first DayOfWeek(dow) of the year(y)"},
    {"dateFirstDayOfYear",
     "dateFirstDayOfYear(y,dow) - date of the first DayOfWeek(dow) of the year(y)"},
    {"etAdd", "etAdd(ET,y,M,d) - add a duration (in year, month and days) to an Elapsed Time"},
    {"dateAdd", "dateAdd(date,y,M,d) - add a duration (in year, month and days) to a date"},
    {"dateAddS", "dateAddS(date,s) - add a duration (in seconds) to a date"},
    {"datePrint", "datePrint(date,format) - reformat a date"},
    {"dateEOM", "dateEOM(date,x) - similar to EOMonth(date,x) from excel"},
    {"dateEOQ", "dateEOQ(date,x) - similar to dateEOM() but for quarters"},
    {"etDiffInMonth", "etDiffInMonth(x,y) - number of months between x and y"},
    {"etDiffInYear", "etDiffInYear(x,y) - number of years between x and y"},
    {"dateDiffInMonth", "dateDiffInMonth(x,y) - number of months between x and y"},
    {"dateDiffInYear", "dateDiffInYear(x,y) - number of years between x and y"},
    {"dateDiffInDay", "dateDiffInDay(x,y) - number of days between x and y"},
    {"dateDiffInSecond", "dateDiffInSecond(x,y) - number of seconds between x and y"},
    {"dateLT", "dateLT(x,y) - returns date(x)<date(y)"},
    {"dateLE", "dateLE(x,y) - returns date(x)<=date(y)"},
    {"dateTimeLT", "dateTimeLT(x,y) - returns x<y"},
    {"dateTimeLE", "dateTimeLE(x,y) - returns x<=y"},
    {"load", "load(filename) - load the number contained in the file"},
};

// Looks the name up in muparserx's function table and returns its callback, or nullptr when the
// name is absent. Callers assert non-null before reading the identifier, argument count or
// description.
const mup::ICallback* mixedCallback(mup::ParserX& parser, const std::string& name) {
    const auto found = parser.GetFunDef().find(name);
    if (found == parser.GetFunDef().end()) return nullptr;
    return found->second->AsICallback();
}

TEST(Catalogue, EveryRowHasTheBodiesOfTheEnginesItLists) {
    for (const FunctionEntry& entry : functionCatalogue()) {
        SCOPED_TRACE(entry.name);
        // A row must hold a mixed body and a muparser body exactly when it lists those engines. A
        // body without its engine fails, and so does an engine without its body.
        EXPECT_EQ(entry.mixed != nullptr, entry.hasEngine(kMixedEngine));
        EXPECT_EQ(entry.numeric.muparser != nullptr, entry.hasEngine(kNumericEngine));
        // The compiler takes the plain function that muparser has too.
        if (entry.hasEngine(kCompilerEngine)) {
            EXPECT_NE(entry.numeric.compiler, nullptr);
            // Listing the compiler engine requires listing the numeric engine too, since the
            // compiler uses that engine's plain function.
            EXPECT_TRUE(entry.hasEngine(kNumericEngine));
        }
    }
}

TEST(Catalogue, MixedEngineRegistersEveryNameWithItsDescription) {
    EngineHarness engines;
    mup::ParserX& parser = engines.mixedParser();
    // Counts every name and alias visited, so the total can be checked against the written-out
    // descriptions.
    std::size_t names = 0;
    for (const FunctionEntry& entry : functionCatalogue()) {
        entry.forEachName([&](const char* name) {
            SCOPED_TRACE(name);
            ++names;
            const mup::ICallback* callback = mixedCallback(parser, name);
            ASSERT_NE(callback, nullptr);
            EXPECT_EQ(callback->GetIdent(), name);
            // The registered argument count must equal the row's argumentCount. That is the count
            // the engine checks when it reports too few or too many parameters.
            EXPECT_EQ(callback->GetArgc(), entry.argumentCount);
            // Descriptions are looked up by the registered name, so each alias such as "mid" or
            // "roundUP" needs a row of its own in kDescriptions.
            const auto description = kDescriptions.find(name);
            ASSERT_NE(description, kDescriptions.end()) << "no description written out";
            EXPECT_EQ(std::string(callback->GetDesc()), description->second);
        });
    }
    // Every visited name was found in kDescriptions, so equal counts mean no description is left
    // without a name, provided no name is visited twice.
    EXPECT_EQ(names, kDescriptions.size());
}

// Names muparser knows without the environment (its own functions).
bool isMuparserBuiltIn(const std::string& name) {
    // A fresh mu::Parser holds only muparser's own functions, so a name found there belongs to the
    // engine rather than to the environment. A new parser is built on every call.
    mu::Parser plain;
    return plain.GetFunDef().count(name) != 0;
}

TEST(Catalogue, NumericEngineRegistersItsSubset) {
    EngineHarness engines;
    mu::Parser parser;
    defineNumericEnvironment(parser, engines.options);
    for (const FunctionEntry& entry : functionCatalogue()) {
        entry.forEachName([&](const char* name) {
            SCOPED_TRACE(name);
            // A name the catalogue does not give to the numeric engine may still be a muparser
            // built-in. Such names are skipped instead of being reported as stray registrations.
            if (!entry.hasEngine(kNumericEngine) && isMuparserBuiltIn(name)) return;
            const auto found = parser.GetFunDef().find(name);
            // A name must be present in the numeric parser exactly when its row lists the numeric
            // engine.
            ASSERT_EQ(found != parser.GetFunDef().end(), entry.hasEngine(kNumericEngine));
            if (found == parser.GetFunDef().end()) return;
            // A function whose result varies between calls must be non-optimizable, so that
            // muparser does not fold the call into a constant when it parses the expression.
            EXPECT_EQ(found->second.IsOptimizable(), !entry.variesBetweenCalls);
        });
    }
    // The numeric engine rejects these two string literal arguments with ecUNASSIGNABLE_TOKEN.
    EXPECT_EQ(engines.numeric("hdist2(\"1 2\", \"3 4\")").code, mu::ecUNASSIGNABLE_TOKEN);
}

// A call of `name` with `count` arguments, each the variable a.
std::string callWith(const std::string& name, int count) {
    // For example, callWith("nvl", 2) gives "nvl(a, a)" and a count of 0 gives "name()".
    std::string call = name + "(";
    for (int i = 0; i < count; ++i) call += i ? ", a" : "a";
    return call + ")";
}

// Whether the compiler accepts the call without the environment (its own intrinsics).
bool isCompilerIntrinsic(const std::string& call) {
    // Only the built-ins and the single variable a are defined, so a successful compile means the
    // compiler knows the call by itself.
    exprjit::CompilerContext context;
    context.addBuiltIns();
    context.addVariable("a", 0);
    exprjit::CompiledExpression expression;
    return expression.compile(context, call.c_str()) == exprjit::kErrorOk;
}

TEST(Catalogue, CompilerKnowsItsSubsetUnderItsNames) {
    for (const FunctionEntry& entry : functionCatalogue()) {
        entry.forEachName([&](const char* name) {
            SCOPED_TRACE(name);
            const std::string compilerName =
                entry.compilerName && std::string(name) == entry.name ? entry.compilerName : name;
            const std::string call = callWith(compilerName, entry.argumentCount);
            // Compiler intrinsics that the row does not claim are skipped, in the same way as
            // muparser built-ins above.
            if (!entry.hasEngine(kCompilerEngine) && isCompilerIntrinsic(call)) return;
            // Each name is compiled in a fresh harness.
            EngineHarness engines;
            EXPECT_EQ(engines.compiled(call).ok, entry.hasEngine(kCompilerEngine));
        });
    }
    EngineHarness engines;
    // The compiler does not accept the spelling isNull, while it accepts isNuLL. With a set to 0,
    // neither test holds, so the sum is 0.
    EXPECT_FALSE(engines.compiled("isNull(a)").ok);
    engines.a = 0;
    EXPECT_EQ(engines.compiled("isNuLL(a) + isMissing(a)").number, 0.0);
}

TEST(Catalogue, WrongArgumentCountsGiveTheEnginesOwnMessages) {
    EngineHarness engines;
    const Outcome fewX = engines.mixed("nvl(1)");
    EXPECT_EQ(fewX.code, mup::ecTOO_FEW_PARAMS);
    EXPECT_EQ(fewX.error, "Too few parameters passed to function \"nvl\".");
    const Outcome manyX = engines.mixed("sqr(1, 2)");
    EXPECT_EQ(manyX.code, mup::ecTOO_MANY_PARAMS);
    EXPECT_EQ(manyX.error, "Too many parameters passed to function \"sqr\".");

    // muparser's messages, unlike muparserx's, end with a position in the expression, so their
    // full text is checked separately.
    const Outcome fewM = engines.numeric("nvl(1)");
    EXPECT_EQ(fewM.code, mu::ecTOO_FEW_PARAMS);
    EXPECT_EQ(fewM.error, "Too few parameters for function \"nvl\" at expression position 5");
    const Outcome manyM = engines.numeric("sqr(1, 2)");
    EXPECT_EQ(manyM.code, mu::ecTOO_MANY_PARAMS);
    EXPECT_EQ(manyM.error, "Too many parameters for function \"sqr\" at expression position 8");

    // The compiler's outcome is checked only for failure; no message text is compared.
    EXPECT_FALSE(engines.compiled("nvl(1)").ok);
    EXPECT_FALSE(engines.compiled("sqr(1, 2)").ok);
}

TEST(Catalogue, ArgumentsOfTheWrongTypeGiveTheEnginesTypeErrors) {
    EngineHarness engines;
    // The type check works both ways: a text passed where a number is expected, and a number
    // passed where a text is expected.
    EXPECT_EQ(engines.numeric("ceil(\"a\")").code, mu::ecVAL_EXPECTED);
    EXPECT_EQ(engines.numeric("load(3)").code, mu::ecSTRING_EXPECTED);

    const Outcome loadX = engines.mixed("load(3)");
    ASSERT_FALSE(loadX.ok);
    // load's message is matched as a substring, while ceil's, raised inside a larger expression,
    // is compared whole.
    EXPECT_NE(loadX.error.find("Argument 1 of function/operator \"load\" is of type 'i' whereas "
                               "type 's' was expected"),
              std::string::npos)
        << loadX.error;
    const Outcome ceilX = engines.mixed("1 + ceil(\"a\")");
    ASSERT_FALSE(ceilX.ok);
    EXPECT_EQ(ceilX.error,
              "Can't evaluate function/operator \"ceil\": Argument 1 of function/operator "
              "\"ceil\" is of type 's' whereas type 'f' was expected.");
}

TEST(Catalogue, OurAtan2ReplacesTheEnginesOwn) {
    EngineHarness engines;
    // The callback registered under atan2 must carry the catalogue description, which shows that
    // the environment's atan2 took the place of the one muparserx defines.
    const mup::ICallback* callback = mixedCallback(engines.mixedParser(), "atan2");
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(std::string(callback->GetDesc()), kDescriptions.at("atan2"));
    EXPECT_TRUE(engines.mixed("atan2(1, 1)").ok);
}

// A variable defined before the environment keeps its name: the constant or function of that
// name is left out, in both parsers.
TEST(Catalogue, AVariableShadowsTheConstantsAndFunctionsOfItsName) {
    DateTimeOptions options;
    mup::ParserX mixed(mup::pckALL_NON_COMPLEX);
    // The parser reads these values through their addresses, so they must still exist when Eval
    // runs.
    mup::Value mixedNull(2.0), mixedNvl(3.0);
    mixed.DefineVar("_null", mup::Variable(&mixedNull));
    mixed.DefineVar("nvl", mup::Variable(&mixedNvl));
    // Defining the environment after names that clash with it must not throw. The clashing
    // constant or function is left out instead.
    ASSERT_NO_THROW(defineMixedEnvironment(mixed, options));
    mixed.SetExpr("_null * 10 + nvl");
    // 2 * 10 + 3 = 23 shows that both names still read the variables.
    EXPECT_EQ(mixed.Eval().GetFloat(), 23.0);

    mu::Parser numeric;
    double numericNull = 2.0, numericNvl = 3.0;
    numeric.DefineVar("_null", &numericNull);
    numeric.DefineVar("nvl", &numericNvl);
    defineNumericEnvironment(numeric, options);
    numeric.SetExpr("_null * 10 + nvl");
    EXPECT_EQ(numeric.Eval(), 23.0);
    // In muparser nvl is now a variable, so calling it with arguments raises a ParserError.
    EXPECT_THROW(
        {
            numeric.SetExpr("nvl(1, 2)");
            numeric.Eval();
        },
        mu::ParserError);
}

}  // namespace
}  // namespace functionstest
