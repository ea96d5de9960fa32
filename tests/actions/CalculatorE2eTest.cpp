// Calculator through qrun: CsvRead -> Calculator -> CsvWrite. Every case runs twice, with
// compiled expressions and with muparser alone, and must write the same rows and log the same
// messages both times.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "CaseName.h"
#include "ExpressionGraphRun.h"

namespace {

// The exit code a run reports when the graph stops with an error; failing cases expect it, and it
// also selects the .incomplete output when the written rows are read back.
constexpr int kRunFailed = 1;

// Assembles the graph text src -> calc -> out. `parameters` is placed verbatim before the reader,
// so it must hold whole <Parameter> lines. `attributes` is appended right after useJIT with no
// separator, so it must start with a space (" castToKey1='0'"). The literal {jit} stays in the
// text; runExpressionGraph is given the jit flag beside it.
QByteArray calculatorGraph(const char* parameters, const char* types, const char* attributes,
                           const char* inputVars, const char* outputVars) {
    return QByteArray("<Graph>\n") + parameters + "  <CsvRead id='src' file='in.csv' types='" +
           types + "'/>\n  <Calculator id='calc' in='src' useJIT='{jit}'" + attributes +
           ">\n    <InputVars>" + inputVars + "</InputVars>\n    <OutputVars>" + outputVars +
           "</OutputVars>\n  </Calculator>\n"
           "  <CsvWrite id='out' in='calc' file='out.csv'/>\n</Graph>\n";
}

// One row-level case. Each field is pasted into calculatorGraph or written as in.csv, and each
// case runs once with compiling and once without.
struct CalculatorCase {
    const char* name;
    // One CsvRead type per input column, comma separated, in column order.
    const char* types;
    // The text of in.csv, header first; an empty field is a missing value and "" a quoted empty
    // text.
    const char* input;
    const char* attributes;  // more attributes of <Calculator>
    // Inner XML of <InputVars> and <OutputVars>; quotes and < > & inside expressions must be
    // written as XML entities.
    const char* inputVars;
    const char* outputVars;
    const char* expected;  // out.csv; null: not checked
    // Either 0 or kRunFailed; it also decides whether out.csv or out.csv.incomplete is compared.
    int exitCode;
    // Compared as the whole list in order, so an empty list means the Calculator logs nothing. The
    // first number is 1 on every message of a failing case and 2 on the warnings of runs that
    // finish.
    std::vector<LoggedMessage> log;  // the Calculator's messages
    // The default lets most cases leave out this tenth initializer.
    const char* parameters = "";     // <Parameter> elements of the graph
};

// Columns of every meta type, with a missing value, NaN and the empty text.
const char kMixedTypes[] = "K,F,U";
// Row 1: sum = 1 + 2.5 = 3.5 and t "x" read as a number is nan. Row 2: a missing makes sum
// missing, and the quoted "12.5" gives num 12.5. Row 3: t is missing. Row 4: t is the empty text,
// and sum = 4294967293 + (-1) = 4294967292.
const char kMixedInput[] =
    "id,a,t\n"
    "1,2.5,x\n"
    "2,,\"12.5\"\n"
    "3,nan,\n"
    "4294967293,-1,\"\"\n";
// id a key, a a number, t as a number and as a text (ts).
const char kMixedVars[] =
    "<InputVar column='id' meta='K'/><InputVar column='a' meta='F'/>"
    "<InputVar column='t' meta='U'/><InputVar column='t' label='ts' isNumber='0'/>";

// %1 is filled by rowError(). Position 2 is where "//" starts in `x // "!"`. The text is matched
// exactly, double space before "inside" included.
const char kRowError[] =
    "Math Parser Error in expression named 'y':\n"
    " Can't evaluate function/operator \"//\": Value \"x\" is of type 'i'. There is no implicit "
    "conversion to type 's'.\n"
    " On Data Row %1 at position 2: Please click the \"? (F7)\" check button  inside the property "
    "window of the 'Calculator' action to test & fix the expression.";

// x is a text when a > 1 and a number otherwise, so y fails on the rows where a <= 1.
const char kRowErrorVars[] =
    "<OutputVar name='x' meta='U' isInput='1'>a &gt; 1 ? \"big\" : a</OutputVar>"
    "<OutputVar name='y' meta='U' isInput='1'>x // \"!\"</OutputVar>"
    "<OutputVar name='z' meta='U'>y</OutputVar>"
    "<OutputVar name='w'>a + b</OutputVar>";
// The two numeric inputs the error cases need: b is only read by w, which still gets a value on
// rows where y fails.
const char kTwoNumbersVars[] = "<InputVar column='a' meta='F'/><InputVar column='b' meta='F'/>";

// Row numbers are zero-based: rowError(1) is the second data row, the first one that fails in the
// later-row cases.
LoggedMessage rowError(int row) {
    return {1, QString::fromLatin1(kRowError).arg(row)};
}

// Each entry becomes its own test instance. Worked example, KeyResultsInRange: 2.5 gives key 2,
// while nan and a missing value both give a missing key. NegativeKeyStopsTheRunByDefault writes
// row 0 ("1,1") and stops at row 1 (value -1), so only the header and that row are expected.
const CalculatorCase kCalculatorCases[] = {
    {"NewColumnsOfEveryMetaType",
     kMixedTypes,
     kMixedInput,
     "",
     kMixedVars,
     "<OutputVar name='sum'>id + a</OutputVar>"
     "<OutputVar name='key' meta='K'>id</OutputVar>"
     "<OutputVar name='num'>t</OutputVar>"
     "<OutputVar name='text' meta='U'>ts</OutputVar>"
     "<OutputVar name='s' meta='S'></OutputVar>"
     "<OutputVar name='d' meta='D'>\"d\"</OutputVar>",
     "id,a,t,sum,key,num,text,s,d\n"
     "1,2.5,x,3.5,1,nan,x,,d\n"
     "2,,12.5,,2,12.5,12.5,,d\n"
     "3,nan,,nan,3,,,,d\n"
     "4294967293,-1,\"\",4294967292,4294967293,nan,\"\",,d\n",
     0,
     {}},
    // Updated columns stay in place and take the result's type; later expressions still read
    // the input's values.
    {"UpdatedColumnsOfEveryMetaType",
     kMixedTypes,
     kMixedInput,
     "",
     kMixedVars,
     "<OutputVar name='id' meta='K' update='1'>id - 1</OutputVar>"
     "<OutputVar name='a' meta='U' update='1'>ts</OutputVar>"
     "<OutputVar name='t' update='1'>a * 2</OutputVar>"
     "<OutputVar name='before'>id</OutputVar>",
     "id,a,t,before\n"
     "0,x,5,1\n"
     "1,12.5,,2\n"
     "2,,nan,3\n"
     "4294967292,\"\",-2,4294967293\n",
     0,
     {}},
    {"OneUpdatedNumber",
     "F",
     "a\n1\n2\n",
     "",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='a' update='1'>a / 4</OutputVar>",
     "a\n0.25\n0.5\n",
     0,
     {}},
    {"RowNumberStartsAtZero",
     "U",
     "t\nx\ny\nz\n",
     "",
     "",
     "<OutputVar name='row'>_n</OutputVar><OutputVar name='rowText' meta='U'>_n</OutputVar>",
     "t,row,rowText\nx,0,0\ny,1,1\nz,2,2\n",
     0,
     {}},
    // A number, a key and a missing key offered to the numeric engines and to muparserx.
    {"IsInputFeedsTheVariablesAfterIt",
     "F",
     "a\n1.5\n\n3\n",
     "",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='x' isInput='1'>a * 2</OutputVar>"
     "<OutputVar name='key' meta='K' isInput='1'>a</OutputVar>"
     "<OutputVar name='y'>x + key</OutputVar>"
     "<OutputVar name='z' meta='U'>x + key</OutputVar>",
     "a,x,key,y,z\n1.5,3,1,4,4\n,,,,\n3,6,3,9,9\n",
     0,
     {}},
    {"TextResultsThatAreNumbers",
     "F",
     "a\n1.5\nnan\n-2\n",
     "",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='quarter' meta='U'>a / 4</OutputVar>"
     "<OutputVar name='big' meta='U'>a &gt; 1</OutputVar>"
     "<OutputVar name='third' meta='U'>1 / 3</OutputVar>",
     "a,quarter,big,third\n"
     "1.5,0.375,1,0.3333333333333333\n"
     "nan,nan,0,0.3333333333333333\n"
     "-2,-0.5,0,0.3333333333333333\n",
     0,
     {}},
    // A missing text is null; an empty text is a text, and not a number.
    {"MissingAndEmptyTexts",
     "U",
     "t\nx\n\n\"\"\n",
     "",
     "<InputVar column='t' meta='U'/><InputVar column='t' label='ts' isNumber='0'/>",
     "<OutputVar name='same' meta='U'>ts</OutputVar>"
     "<OutputVar name='isNull' meta='U'>isNull(ts)</OutputVar>"
     "<OutputVar name='nullText' meta='U'>_nullS</OutputVar>"
     "<OutputVar name='emptyText' meta='U'>\"\"</OutputVar>"
     "<OutputVar name='number'>t</OutputVar>",
     "t,same,isNull,nullText,emptyText,number\n"
     "x,x,0,,\"\",nan\n"
     ",,1,,\"\",\n"
     "\"\",\"\",0,,\"\",nan\n",
     0,
     {}},
    {"NonAsciiTexts",
     "U",
     "t\nK\xC3\xB6ln\n\xE6\x97\xA5\n",
     "",
     "<InputVar column='t' label='ts' isNumber='0'/>",
     "<OutputVar name='joined' meta='U'>ts // \"\xC3\x9F\"</OutputVar>",
     "t,joined\nK\xC3\xB6ln,K\xC3\xB6ln\xC3\x9F\n\xE6\x97\xA5,\xE6\x97\xA5\xC3\x9F\n",
     0,
     {}},
    // Number input variables are grouped by column type; more than five take the general
    // conversion loop.
    {"SevenNumberVariablesOfEveryColumnType",
     "K,F,U,K,F,U,K",
     "k1,f1,u1,k2,f2,u2,k3\n"
     "1,10,100,1000,10000,100000,1000000\n"
     "2,20,\"200\",,nan,x,3000000000\n",
     "",
     "<InputVar column='u2' meta='U'/><InputVar column='u1' meta='U'/>"
     "<InputVar column='f2' meta='F'/><InputVar column='k3' meta='K'/>"
     "<InputVar column='f1' meta='F'/><InputVar column='k2' meta='K'/>"
     "<InputVar column='k1' meta='K'/>",
     "<OutputVar name='sum'>u2 + u1 + f2 + k3 + f1 + k2 + k1</OutputVar>"
     "<OutputVar name='digits'>u1 * 1e6 + f2 * 1e3 + k3 / 1e6 + f1 + k1</OutputVar>"
     "<OutputVar name='key2' meta='K'>k2</OutputVar>",
     "k1,f1,u1,k2,f2,u2,k3,sum,digits,key2\n"
     "1,10,100,1000,10000,100000,1000000,1111111,110000012,1000\n"
     "2,20,200,,nan,x,3000000000,nan,nan,\n",
     0,
     {}},
    {"KeyResultsInRange",
     "F",
     "a\n4294967293\n2.5\nnan\n\n0\n",
     "",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='key' meta='K'>a</OutputVar>",
     "a,key\n4294967293,4294967293\n2.5,2\nnan,\n,\n0,0\n",
     0,
     {}},
    {"NegativeKeyStopsTheRunByDefault",
     "F",
     "a\n1\n-1\n2\n",
     "",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='key' meta='K'>a</OutputVar>",
     "a,key\n1,1\n",
     kRunFailed,
     {{1, "Negative Number: variable 'key' cannot be converted to key on row 1 (value=-1)."}}},
    {"NegativeKeyIsZeroWithPolicy0",
     "F",
     "a\n-1.5\n",
     " castToKey1='0'",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='key' meta='K' isInput='1'>a</OutputVar><OutputVar name='y'>key</OutputVar>",
     "a,key,y\n-1.5,0,0\n",
     0,
     {{2, "Negative Number: variable 'key' cannot be converted to key on row 0 (value=-1.5)."}}},
    {"LargeKeyIsMissingWithPolicy1",
     "F",
     "a\n4294967294\n1e10\n",
     " castToKey2='1'",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='key' meta='K' isInput='1'>a</OutputVar><OutputVar name='y'>key</OutputVar>",
     "a,key,y\n4294967294,,\n1e+10,,\n",
     0,
     {{2, "Out of range: variable 'key' cannot be converted to key on row 0 (value=4.29497e+09)."},
      {2, "Out of range: variable 'key' cannot be converted to key on row 1 (value=1e+10)."}}},
    {"LargeKeyIsZeroWithPolicy0",
     "F",
     "a\n4294967294\n",
     " castToKey2='0'",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='key' meta='K'>a</OutputVar>",
     "a,key\n4294967294,0\n",
     0,
     {{2,
       "Out of range: variable 'key' cannot be converted to key on row 0 (value=4.29497e+09)."}}},
    {"FractionalKeyIsMissingSilentlyWithPolicy1",
     "F",
     "a\n2.5\n3\n",
     " castToKey3='1'",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='key' meta='K'>a</OutputVar>",
     "a,key\n2.5,\n3,3\n",
     0,
     {}},
    {"FractionalKeyStopsTheRunWithPolicy2",
     "F",
     "a\n3\n2.5\n",
     " castToKey3='2'",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='key' meta='K'>a</OutputVar>",
     "a,key\n3,3\n",
     kRunFailed,
     {{1, "Out of range: variable 'key' cannot be converted to key on row 1 (value=2.5)."}}},
    // An engine error stops the run on the first row whatever abortWhenError says.
    {"EngineErrorOnTheFirstRowStops",
     "F,F",
     "a,b\n0,1\n5,2\n",
     "",
     kTwoNumbersVars,
     kRowErrorVars,
     "a,b,x,y,z,w\n",
     kRunFailed,
     {rowError(0)}},
    {"EngineErrorOnTheFirstRowStopsWithoutAbortWhenError",
     "F,F",
     "a,b\n0,1\n5,2\n",
     " abortWhenError='0'",
     kTwoNumbersVars,
     kRowErrorVars,
     "a,b,x,y,z,w\n",
     kRunFailed,
     {rowError(0)}},
    {"EngineErrorOnALaterRowStopsKeepingTheRowsBefore",
     "F,F",
     "a,b\n5,1\n0,2\n7,3\n",
     "",
     kTwoNumbersVars,
     kRowErrorVars,
     "a,b,x,y,z,w\n5,1,big,big!,big!,6\n",
     kRunFailed,
     {rowError(1)}},
    // Without abortWhenError the failing text is missing, also for the variables that read it.
    {"EngineErrorOnALaterRowGivesAMissingText",
     "F,F",
     "a,b\n5,1\n0,2\n7,3\n",
     " abortWhenError='0'",
     kTwoNumbersVars,
     kRowErrorVars,
     "a,b,x,y,z,w\n5,1,big,big!,big!,6\n0,2,0,,,2\n7,3,big,big!,big!,10\n",
     0,
     {}},
    // The ternary operator needs a boolean condition; a "?" inside a text is not the operator.
    {"TernaryWithANonBooleanCondition",
     "F",
     "a\n1\n",
     "",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='t' meta='U'>1 ? 2 : \"x\"</OutputVar>",
     "a,t\n",
     kRunFailed,
     {{1,
       "Math Parser Error in expression named 't':\n Invalid Syntax at position 2: Most certainly "
       "your boolean expression 'x' (inside a 'x?y:z' operator) is erroneous.\n On Data Row 0 at "
       "position 2: Please click the \"? (F7)\" check button  inside the property window of the "
       "'Calculator' action to test & fix the expression."}}},
    {"NonBooleanOperandOutsideATernary",
     "F",
     "a\n1\n",
     "",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='t' meta='U'>\"why?\" // (1 &amp;&amp; 2)</OutputVar>",
     "a,t\n",
     kRunFailed,
     {{1,
       "Math Parser Error in expression named 't':\n Value \"1\" is of type 'i'. There is no "
       "implicit conversion to type 'b'.\n On Data Row 0 at position -1: Please click the \"? "
       "(F7)\" check button  inside the property window of the 'Calculator' action to test & fix "
       "the expression."}}},
    {"GlobalParametersInExpressions",
     "F",
     "a\n1\n3\n",
     "",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='expanded'>a &gt; ${limit}</OutputVar>"
     "<OutputVar name='constant'>a * limit</OutputVar>"
     "<OutputVar name='text' meta='U'>word // \"!\"</OutputVar>",
     "a,expanded,constant,text\n1,0,2,hi!\n3,1,6,hi!\n",
     0,
     {},
     "  <Parameter name='limit' value='2'/>\n  <Parameter name='word' value='hi' text='1'/>\n"},
    {"UnreadableReferenceTimeWarnsAndGoesOn",
     "F",
     "a\n1\n",
     " addNow='1' referenceTime='bad'",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='later'>_now &gt; 400000</OutputVar>",
     "a,later\n1,1\n",
     0,
     {{2,
       "Calculator: Cannot parse Reference time. We will use 19700101 00:00:00 as reference "
       "time."}}},
    {"ElapsedTimeFromTheReferenceTime",
     "F",
     "a\n1\n",
     " addNow='1' referenceTime='20000101 00:00:00'",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='since2000'>_now &gt; 200000 &amp;&amp; _now &lt; 400000</OutputVar>",
     "a,since2000\n1,1\n",
     0,
     {}},
    // The text engine's own operators and built-ins on a text, a missing text and an empty text.
    {"EngineOperatorsOnMissingAndEmptyTexts",
     "U",
     "t\nx\n\n\"\"\n",
     "",
     "<InputVar column='t' label='ts' isNumber='0'/>",
     "<OutputVar name='joined' meta='U'>ts // _nullS</OutputVar>"
     "<OutputVar name='joinedIsNull' meta='U'>isNull(ts // _nullS)</OutputVar>"
     "<OutputVar name='length' meta='U'>strlen(ts)</OutputVar>"
     "<OutputVar name='isEmpty' meta='U'>ts == \"\"</OutputVar>"
     "<OutputVar name='beforeA' meta='U'>ts &lt; \"a\"</OutputVar>",
     "t,joined,joinedIsNull,length,isEmpty,beforeA\n"
     "x,x,0,1,0,0\n"
     ",,1,0,1,1\n"
     "\"\",\"\",0,0,1,1\n",
     0,
     {}},
    // "a" and U+1F600 cut after the high surrogate of the pair: the surrogate reaches codepoint.
    {"LoneSurrogateBetweenFunctions",
     "U",
     "t\na\xF0\x9F\x98\x80\n",
     "",
     "<InputVar column='t' label='ts' isNumber='0'/>",
     "<OutputVar name='code' meta='U'>codepoint(left(ts, 2))</OutputVar>"
     "<OutputVar name='length' meta='U'>strlen(left(ts, 2))</OutputVar>",
     "t,code,length\na\xF0\x9F\x98\x80,55357,2\n",
     0,
     {}},
    // Name collisions: every engine sees the same variable.
    {"DuplicateLabelsFailNamingBothColumns",
     "F,F",
     "a,b\n1,2\n",
     "",
     "<InputVar column='a' label='x' meta='F'/><InputVar column='b' label='x' meta='F'/>",
     "<OutputVar name='y'>x</OutputVar>",
     "a,b,y\n",
     kRunFailed,
     {{1,
       "Error: The columns 'a' and 'b' both give the input variable 'x'; give each variable a "
       "label of its own."}}},
    {"InputVariableShadowsAGlobalParameter",
     "F",
     "x\n1\n2\n",
     "",
     "<InputVar column='x' meta='F'/>",
     "<OutputVar name='y'>x * 2</OutputVar><OutputVar name='z' meta='U'>x * 3</OutputVar>",
     "x,y,z\n1,2,3\n2,4,6\n",
     0,
     {},
     "  <Parameter name='x' value='5'/>\n"},
    {"InputVariablesShadowTheRowNumberAndTheConstants",
     "F,F,F",
     "_n,_null,_nan\n10,20,30\n40,50,60\n",
     "",
     "<InputVar column='_n' meta='F'/><InputVar column='_null' meta='F'/>"
     "<InputVar column='_nan' meta='F'/>",
     "<OutputVar name='y'>_n + _null + _nan</OutputVar>"
     "<OutputVar name='z' meta='U'>_n + _null + _nan</OutputVar>",
     "_n,_null,_nan,y,z\n10,20,30,60,60\n40,50,60,150,150\n",
     0,
     {}},
    {"IsInputOutputShadowsTheRowNumber",
     "F",
     "a\n1\n2\n",
     "",
     "<InputVar column='a' meta='F'/>",
     "<OutputVar name='_n' isInput='1'>a * 10</OutputVar>"
     "<OutputVar name='y'>_n + 1</OutputVar><OutputVar name='z' meta='U'>_n + 2</OutputVar>",
     "a,_n,y,z\n1,10,11,12\n2,20,21,22\n",
     0,
     {}},
    {"VariablesNamedLikeBuiltIns",
     "F,F,F,F,F",
     "log,sin,abs,min,round\n1,2,3,4,5\n",
     "",
     "<InputVar column='log' meta='F'/><InputVar column='sin' meta='F'/>"
     "<InputVar column='abs' meta='F'/><InputVar column='min' meta='F'/>"
     "<InputVar column='round' meta='F'/>",
     "<OutputVar name='y'>log * 10000 + sin * 1000 + abs * 100 + min * 10 + round</OutputVar>"
     "<OutputVar name='t' meta='U'>\"ok\"</OutputVar>"
     "<OutputVar name='r' meta='U'>round * 2</OutputVar>"
     "<OutputVar name='m' meta='U'>min(7, 8)</OutputVar>",
     "log,sin,abs,min,round,y,t,r,m\n1,2,3,4,5,12345,ok,10,7\n",
     0,
     {}},
    // Names that the text engine owns (unit suffixes, constants, word operators) stay usable in
    // numeric expressions and keep the engine's meaning in text expressions that do not use the
    // variables.
    {"NamesTheTextEngineReservesUnused",
     "F,F,F,F",
     "k,e,and,M\n1,2,3,4\n",
     "",
     "<InputVar column='k' meta='F'/><InputVar column='e' meta='F'/>"
     "<InputVar column='and' meta='F'/><InputVar column='M' meta='F'/>",
     "<OutputVar name='y'>k + e * 10 + and * 100 + M * 1000</OutputVar>"
     "<OutputVar name='t' meta='U'>\"ok\"</OutputVar>"
     "<OutputVar name='u' meta='U'>2k</OutputVar>",
     "k,e,and,M,y,t,u\n1,2,3,4,4321,ok,2000\n",
     0,
     {}},
    {"NameTheTextEngineReservesUsed",
     "F",
     "k\n1\n",
     "",
     "<InputVar column='k' meta='F'/>",
     "<OutputVar name='t' meta='U'>\"x\" // k</OutputVar>",
     nullptr,
     kRunFailed,
     {{1,
       "Math Parser Error in expression named 't':\nThe name \"k\" is reserved by the text "
       "engine: the variable \"k\" needs another label to be used in a text expression.\n"
       "At position 7."}}},
    // A lone "=" compares in either engine and changes no variable: the output after it still
    // reads the input. The other comparisons keep their meaning.
    {"LoneEqualsCompares",
     "F,F",
     "a,b\n1,2\n5,4\n",
     "",
     kTwoNumbersVars,
     "<OutputVar name='r'>a = 5</OutputVar>"
     "<OutputVar name='s'>a</OutputVar>"
     "<OutputVar name='q'>a &lt;= 1 ? b == 2 : (a != 5) + (b &gt;= 4)</OutputVar>",
     "a,b,r,s,q\n1,2,0,1,1\n5,4,1,5,1\n",
     0,
     {}},
    // The built-ins both numeric engines have give the compiler's results in muparser too: log
    // is log10, min and max give the second operand when either is NaN or missing, abs clears
    // the sign of -0, log2 is correctly rounded. A product by a constant keeps the sign of its
    // zero (muparser's optimiser made it a multiply-add).
    {"BuiltInsAndArithmeticGiveOneResult",
     "F,F",
     "a,b\n100,2\n,1\n-0,nan\n8,\n",
     "",
     kTwoNumbersVars,
     "<OutputVar name='lg'>log(a)</OutputVar><OutputVar name='l2'>log2(a)</OutputVar>"
     "<OutputVar name='lo'>min(a, b)</OutputVar><OutputVar name='hi'>max(a, b)</OutputVar>"
     "<OutputVar name='ab'>abs(a)</OutputVar><OutputVar name='av'>avg(a, b)</OutputVar>"
     "<OutputVar name='z'>(a - a) * -1</OutputVar>",
     "a,b,lg,l2,lo,hi,ab,av,z\n"
     "100,2,2,6.643856189774724,2,100,100,51,-0\n"
     ",1,,,1,1,nan,,\n"
     "-0,nan,-inf,-inf,nan,nan,0,nan,-0\n"
     "8,,0.9030899869919435,3,,,8,,-0\n",
     0,
     {}},
};

// No setup of its own; each test makes its own sandbox from the case.
class CalculatorRun : public ::testing::TestWithParam<CalculatorCase> {};

TEST_P(CalculatorRun, WritesTheExpectedRowsWithAndWithoutCompiling) {
    const CalculatorCase& c = GetParam();
    // Every later step writes or reads files in the sandbox, so a sandbox that cannot be used
    // stops the test at once.
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // in.csv is the name calculatorGraph's reader expects.
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), c.input));
    // Built once: both runs use the same text, and only the jit flag passed to runExpressionGraph
    // differs.
    const QByteArray graph =
        calculatorGraph(c.parameters, c.types, c.attributes, c.inputVars, c.outputVars);

    // Both iterations check the same expectations, so any difference between compiled expressions
    // and muparser alone fails under the trace of the run that differs.
    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        // A run that did not finish has no meaningful exit code, log or output. ASSERT leaves the
        // whole test, so the second run is skipped too.
        ASSERT_TRUE(run.result.finished);
        EXPECT_EQ(run.result.exitCode, c.exitCode) << run.diagnostics();
        // Only the messages of the action with id 'calc' are compared, so messages from the reader
        // and writer do not affect the case.
        EXPECT_EQ(run.messagesOf(QStringLiteral("calc")), c.log) << run.diagnostics();
        // A null `expected` skips the row check. Only NameTheTextEngineReservesUsed uses it, as it
        // fails before any row.
        if (c.expected) {
            // A failed run keeps the rows its writer got beside the target.
            const QString output =
                c.exitCode == 0 ? QStringLiteral("out.csv") : QStringLiteral("out.csv.incomplete");
            // Converted to std::string on both sides, so the byte text of the output is compared
            // with the UTF-8 literal exactly, line ends and quoting included.
            EXPECT_EQ(sandbox.read(output).toStdString(), std::string(c.expected));
        }
    }
}

// Each table entry becomes one instance named by CaseName().
INSTANTIATE_TEST_SUITE_P(Cases, CalculatorRun, ::testing::ValuesIn(kCalculatorCases), CaseName());

// A configuration the Calculator rejects before reading rows; each case shares the fixed input and
// input variables of the test below.
struct PreparationErrorCase {
    const char* name;
    // Appended to <Calculator> as is, so it needs a leading space, as in " addN='0'".
    const char* attributes;
    const char* outputVars;
    // The exact text of the single level-1 message. It is compared literally, including the
    // trailing newline of the update case and the capitals of "ERROR".
    const char* message;
};

// Every case sees only the number a and the text ts. So zz, an output not marked isInput, an
// isInput output named before it, and ts in a numeric expression are all unknown names when the
// expressions are parsed.
const PreparationErrorCase kPreparationErrorCases[] = {
    {"SameNameUpdatedTwice", "",
     "<OutputVar name='a' update='1'>a</OutputVar><OutputVar name='a' update='1'>a</OutputVar>",
     "Error: Updating/Creating the column 'a' several times."},
    {"SameNameAsNumberAndText", "",
     "<OutputVar name='q'>a</OutputVar><OutputVar name='q' meta='U'>ts</OutputVar>",
     "Error: Updating/Creating the column 'q' several times."},
    {"UpdateOfAMissingColumn", "", "<OutputVar name='zz' update='1'>a</OutputVar>",
     "ERROR: column to update 'zz' not found.\n"},
    {"SyntaxError", "", "<OutputVar name='x'>a +</OutputVar>",
     "Math Parser Error in expression named 'x':\nUnexpected end of expression at position 4\n"
     "At position 4."},
    {"UndefinedName", "", "<OutputVar name='x'>a + zz</OutputVar>",
     "Math Parser Error in expression named 'x':\nUnexpected token \"zz\" found at position 4.\n"
     "At position 4."},
    {"IsInputVariableNamedBeforeIt", "",
     "<OutputVar name='x'>y</OutputVar><OutputVar name='y' isInput='1'>a</OutputVar>",
     "Math Parser Error in expression named 'x':\nUnexpected token \"y\" found at position 0.\n"
     "At position 0."},
    {"OutputNotOfferedWithoutIsInput", "",
     "<OutputVar name='x'>a</OutputVar><OutputVar name='y'>x</OutputVar>",
     "Math Parser Error in expression named 'y':\nUnexpected token \"x\" found at position 0.\n"
     "At position 0."},
    {"TextVariableInANumericExpression", "", "<OutputVar name='x'>ts * 2</OutputVar>",
     "Math Parser Error in expression named 'x':\nUnexpected token \"ts\" found at position 0.\n"
     "At position 0."},
    {"RowNumberWithoutAddN", " addN='0'", "<OutputVar name='x'>_n</OutputVar>",
     "Math Parser Error in expression named 'x':\nUnexpected token \"_n\" found at position 0.\n"
     "At position 0."},
    // Positions are those of the expression as written, though muparser reads "=" as "==".
    {"SyntaxErrorAfterALoneEquals", "", "<OutputVar name='x'>a = 5 +</OutputVar>",
     "Math Parser Error in expression named 'x':\nUnexpected end of expression at position 8\n"
     "At position 8."},
    {"DateFunctionWithoutDateFormat", "", "<OutputVar name='x' meta='U'>\"dateAdd(\"</OutputVar>",
     "filterRow error: Date format is unknown"},
};

class CalculatorPreparationError : public ::testing::TestWithParam<PreparationErrorCase> {};

// A preparation error fails the run before any row is output, with one error message.
TEST_P(CalculatorPreparationError, FailsBeforeTheFirstRowWithOneMessage) {
    // The test name is the whole check: every case must fail the same way in both engines.
    const PreparationErrorCase& c = GetParam();
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // Two data rows, so a row written before the failure would be seen by the newline count below.
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a,t\n1,x\n2,y\n"));
    // t is offered only as the text variable ts, without a numeric counterpart, unlike kMixedVars.
    const QByteArray graph =
        calculatorGraph("", "F,U", c.attributes,
                        "<InputVar column='a' meta='F'/><InputVar column='t' label='ts' "
                        "isNumber='0'/>",
                        c.outputVars);

    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        ASSERT_TRUE(run.result.finished);
        // The exit code is checked before the messages, but a wrong code does not stop the
        // comparisons that follow.
        EXPECT_EQ(run.result.exitCode, kRunFailed);
        // Exactly one message, of level 1; a second message or a warning fails the case.
        EXPECT_EQ(run.messagesOf(QStringLiteral("calc")),
                  std::vector<LoggedMessage>({{1, QString::fromUtf8(c.message)}}))
            << run.diagnostics();
        // At most one newline means at most the header line is there; any data row would add a
        // second newline.
        EXPECT_LE(sandbox.read(QStringLiteral("out.csv")).count('\n'), 1) << "no row is output";
    }
}

// Instances are named from each PreparationErrorCase by CaseName().
INSTANTIATE_TEST_SUITE_P(Cases, CalculatorPreparationError,
                         ::testing::ValuesIn(kPreparationErrorCases), CaseName());

// The input has only column a, so the InputVar column zz cannot be bound.
TEST(CalculatorInputColumns, AMissingColumnFailsNamingIt) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a\n1\n"));
    // The output reads zz, so the missing column is the only thing that can fail.
    const QByteArray graph = calculatorGraph("", "F", "", "<InputVar column='zz' meta='F'/>",
                                             "<OutputVar name='x'>zz</OutputVar>");

    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        // Failure is expected in both engines, with the same single message.
        EXPECT_EQ(run.result.exitCode, kRunFailed);
        EXPECT_EQ(run.messagesOf(QStringLiteral("calc")),
                  std::vector<LoggedMessage>({{1, QStringLiteral("Error: Column 'zz' not found")}}))
            << run.diagnostics();
    }
}

// Without rows the output still declares its columns: the input's and the new ones.
TEST(CalculatorInputRows, NoInputRowGivesNoRowAndNoMessage) {
    // A header with no rows must still run, log nothing and write the full header.
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // Column t is read but is not an input variable; it is still passed through to the output.
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a,t\n"));
    // x is a number and y a text from the row number, so both kinds of new column are declared
    // with no row to compute.
    const QByteArray graph = calculatorGraph(
        "", "F,U", "", "<InputVar column='a' meta='F'/>",
        "<OutputVar name='x'>a + 1</OutputVar><OutputVar name='y' meta='U'>_n</OutputVar>");

    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        EXPECT_EQ(run.result.exitCode, 0) << run.diagnostics();
        // The whole log must be empty, not only the Calculator's messages.
        EXPECT_TRUE(run.log.empty()) << run.diagnostics();
        // New columns follow the input's own columns in the order of the OutputVar elements.
        EXPECT_EQ(sandbox.read(QStringLiteral("out.csv")), QByteArray("a,t,x,y\n"));
    }
}

// Each key policy counts its own rows: the first 49 rows of each are logged, later ones not.
TEST(CalculatorKeyWarnings, EachPolicyLogsItsFirst49RowsOnly) {
    // Each policy's warnings are counted on their own rows, so the second group is logged in full
    // after the first group has reached its limit.
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // 55 is more than 49, so each group has six rows that still get a missing key but no warning.
    constexpr int kRowsEach = 55;
    QByteArray csv = "a\n";
    QByteArray expected = "a,key\n";
    // Rows 0..54 hold -1..-55. castToKey1='1' makes each negative key missing, so the expected key
    // field is empty.
    for (int i = 1; i <= kRowsEach; ++i) {
        csv += '-' + QByteArray::number(i) + '\n';
        expected += '-' + QByteArray::number(i) + ",\n";
    }
    // Rows 55..109 hold 5000000001..5000000055, past the key range. castToKey2='1' also makes them
    // missing.
    for (int i = 0; i < kRowsEach; ++i) {
        csv += QByteArray::number(5000000001LL + i) + '\n';
        expected += QByteArray::number(5000000001LL + i) + ",\n";
    }
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), csv));
    // Both policies are set to 1, so the run finishes with warnings instead of stopping.
    const QByteArray graph = calculatorGraph("", "F", " castToKey1='1' castToKey2='1'",
                                             "<InputVar column='a' meta='F'/>",
                                             "<OutputVar name='key' meta='K'>a</OutputVar>");

    std::vector<LoggedMessage> warnings;
    // Row r of the first group holds -(r+1): row 0 logs value=-1 and row 48 logs value=-49.
    for (int row = 0; row < 49; ++row)
        warnings.push_back({2, QStringLiteral("Negative Number: variable 'key' cannot be converted "
                                              "to key on row %1 (value=-%2).")
                                   .arg(row)
                                   .arg(row + 1)});
    // Rows 55..103. Values print with six significant digits (4294967294 prints as 4.29497e+09 in
    // the cases above), so every value from 5000000001 to 5000000055 prints as 5e+09.
    for (int row = kRowsEach; row < kRowsEach + 49; ++row)
        warnings.push_back({2, QStringLiteral("Out of range: variable 'key' cannot be converted to "
                                              "key on row %1 (value=%2).")
                                   .arg(row)
                                   .arg(QStringLiteral("5e+09"))});

    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        EXPECT_EQ(run.result.exitCode, 0) << run.diagnostics();
        // Compared in order: all negative-row warnings come before the out-of-range ones because
        // the rows do.
        EXPECT_EQ(run.messagesOf(QStringLiteral("calc")), warnings);
        EXPECT_EQ(sandbox.read(QStringLiteral("out.csv")).toStdString(), expected.toStdString());
    }
}

// Input variables declared by the rows of a second input (the vars reader) instead of an
// <InputVars> element.
struct VariableTableCase {
    const char* name;
    // CsvRead types for the table; every table here reads its columns as text.
    const char* types;  // of the table
    const char* table;
    const char* outputVars;
    // The whole out.csv, whose first three columns are always the main input's num, word and 9z.
    const char* expected;
};

// ColumnLabelAndMeta, row 1: tv reads word "x" as a number, so r = 2*10 + nan = nan. Row 2: word
// "4.5" gives r = 3*10 + 4.5 = 34.5. Column 9z is not in the table, so it is no variable.
// ColumnOnly turns 9z into _9z: row 1 gives r = 2*10 + 1 = 21. NoRow declares nothing, so only _n
// is usable.
const VariableTableCase kVariableTableCases[] = {
    // Column, label and meta type; an empty meta type is a number, 'U' a text variable.
    {"ColumnLabelAndMeta", "U,U,U", "column,label,meta\nnum,av,F\nword,tv,\nword,ts,U\n",
     "<OutputVar name='r'>av * 10 + tv</OutputVar><OutputVar name='s' meta='U'>ts // "
     "\"!\"</OutputVar>",
     "num,word,9z,r,s\n2,x,1,nan,x!\n3,4.5,2,34.5,4.5!\n"},
    // One column: the variable is named after the column, made into a valid name.
    {"ColumnOnly", "U", "column\nnum\n9z\n", "<OutputVar name='r'>num * 10 + _9z</OutputVar>",
     "num,word,9z,r\n2,x,1,21\n3,4.5,2,32\n"},
    {"NoRow", "U", "column\n", "<OutputVar name='r'>_n</OutputVar>",
     "num,word,9z,r\n2,x,1,0\n3,4.5,2,1\n"},
};

// No setup of its own; each instance builds its own sandbox.
class CalculatorVariableTable : public ::testing::TestWithParam<VariableTableCase> {};

TEST_P(CalculatorVariableTable, RowsOfPin1AreInputVariables) {
    const VariableTableCase& c = GetParam();
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // word's second value is quoted "4.5": a text that still reads as the number 4.5.
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "num,word,9z\n2,x,1\n3,\"4.5\",2\n"));
    // The table goes to vars.csv, read by the second reader of the graph.
    ASSERT_TRUE(sandbox.write(QStringLiteral("vars.csv"), c.table));
    // The Calculator has no <InputVars>; in='src,vars' makes the table its second input, while src
    // stays the data input.
    const QByteArray graph = QByteArray(
                                 "<Graph>\n"
                                 "  <CsvRead id='src' file='in.csv' types='F,U,F'/>\n"
                                 "  <CsvRead id='vars' file='vars.csv' types='") +
                             c.types +
                             "'/>\n"
                             "  <Calculator id='calc' in='src,vars' useJIT='{jit}'>\n"
                             "    <OutputVars>" +
                             c.outputVars +
                             "</OutputVars>\n  </Calculator>\n"
                             "  <CsvWrite id='out' in='calc' file='out.csv'/>\n</Graph>\n";

    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        EXPECT_EQ(run.result.exitCode, 0) << run.diagnostics();
        // Declaring variables from the table must log nothing at all.
        EXPECT_TRUE(run.log.empty()) << run.diagnostics();
        EXPECT_EQ(sandbox.read(QStringLiteral("out.csv")).toStdString(), std::string(c.expected));
    }
}

// Each VariableTableCase becomes one instance named by CaseName().
INSTANTIATE_TEST_SUITE_P(Cases, CalculatorVariableTable, ::testing::ValuesIn(kVariableTableCases),
                         CaseName());

// "a b" and "a_b" both become the variable a_b.
TEST(CalculatorVariableTableLabels, LabelsThatCollideFailNamingBothColumns) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // Both columns are numbers and exist in the input, so only the clash of variable names can
    // fail.
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a b,a_b\n1,2\n"));
    // Neither row has a label, so each variable is named after its column.
    ASSERT_TRUE(sandbox.write(QStringLiteral("vars.csv"), "column\na b\na_b\n"));
    // The output reads a_b, the name both columns claim.
    const QByteArray graph =
        "<Graph>\n"
        "  <CsvRead id='src' file='in.csv' types='F,F'/>\n"
        "  <CsvRead id='vars' file='vars.csv' types='U'/>\n"
        "  <Calculator id='calc' in='src,vars' useJIT='{jit}'>\n"
        "    <OutputVars><OutputVar name='r'>a_b</OutputVar></OutputVars>\n"
        "  </Calculator>\n"
        "  <CsvWrite id='out' in='calc' file='out.csv'/>\n</Graph>\n";

    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        // The clash fails the run in both engines, before any row is computed.
        EXPECT_EQ(run.result.exitCode, kRunFailed);
        // One level-1 message that names both columns and the variable they share.
        EXPECT_EQ(run.messagesOf(QStringLiteral("calc")),
                  std::vector<LoggedMessage>(
                      {{1, QStringLiteral("Error: The columns 'a b' and 'a_b' both give the input "
                                          "variable 'a_b'; give each variable a label of its "
                                          "own.")}}))
            << run.diagnostics();
        // The failed run keeps what the writer got (the header) beside the target.
        EXPECT_EQ(sandbox.read(QStringLiteral("out.csv.incomplete")), QByteArray("a b,a_b,r\n"));
    }
}

}  // namespace
