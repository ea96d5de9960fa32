// Runs one expression through each of the three engines, filled by the environment set-up, with
// the number variables a, b, c and the text variables s, t.
#pragma once

#include <muParser.h>
#include <muparserx/mpParser.h>

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "functions/DateTimeOptions.h"
#include "host/ActionItem.h"
#include "host/GlobalParameters.h"

namespace functionstest {

// The owner of the DateTimeOptions: an action that does nothing.
class TestAction : public ActionItem {
  public:
    explicit TestAction(GlobalParameters* parameters) : ActionItem(XMLNode(), parameters) {}
    QString getTypeName() const override { return QStringLiteral("TestAction"); }
    void save(QTextStream&) override {}
    void start() override {}
    ActionItem* newInstance(XMLNode, GlobalParameters*) const override { return nullptr; }
};

// What an engine gave: a value or an error.
struct Outcome {
    bool ok = false;
    double number = 0.0;
    char type = 'f';   // muparserx: 'f', 'i', 'b' or 's'; the other engines: 'f'
    std::string text;  // muparserx texts, in the engine form
    std::string error;
    int code = 0;  // the engine's error code
};

std::uint64_t bitsOf(double value);
// Bits equal for NaNs (null included), values equal otherwise (so 0 and -0 agree).
bool sameNumber(double a, double b);

class EngineHarness {
  public:
    EngineHarness();

    // Number variables, in every engine.
    double a = 0.0, b = 0.0, c = 0.0;
    // Text variables (muparserx), in the engine's form.
    std::string s, t;

    GlobalParameters parameters;
    TestAction action{&parameters};
    DateTimeOptions options;

    Outcome mixed(const std::string& expression);
    Outcome numeric(const std::string& expression);
    // The compiler's error code goes to `code`.
    Outcome compiled(const std::string& expression);

    // The muparserx parser with the environment (built at first use).
    mup::ParserX& mixedParser();

  private:
    struct Data {
        double a, b, c;
    };
    std::unique_ptr<mup::ParserX> mixed_;
    mup::Value mixedA_, mixedB_, mixedC_, mixedS_, mixedT_;
};

// One case of a family table: a call of one catalogue function on the variables a, b, c. It is
// run in every engine that the catalogue lists for the function (the compiler under its own name
// for the function), and every engine must give `expected`.
struct NumberCase {
    const char* expression;
    double a, b, c;
    double expected;
    // The muparserx result type: 'n' a number ('f', or 'i' for a whole one), 'b' a boolean, 'i'
    // an integer.
    char mixedType;
};

void expectInEveryEngine(const NumberCase& numberCase);
// The same with engines whose options the test has set (a and b, c are set from the case).
void expectInEveryEngine(EngineHarness& engines, const NumberCase& numberCase);

// One case of a muparserx-only function (or of a muparserx result type).
struct MixedCase {
    const char* expression;
    // 's' a text; 'n' a number of type 'f' or 'i'; 'f', 'i' or 'b' that type exactly.
    char type;
    double number;     // for numbers (compared by bits for NaNs)
    const char* text;  // for texts, UTF-8 (null: the null text)
};

void expectMixed(const MixedCase& mixedCase);
// The same with engines whose options and variables the test has set.
void expectMixed(EngineHarness& engines, const MixedCase& mixedCase);

// A call that muparserx refuses with its type-conflict error: an argument is not of the type
// the function reads, `wanted` ('s' a text, 'f' a number).
struct TypeConflictCase {
    const char* expression;
    char wanted;
};

void expectTypeConflict(EngineHarness& engines, const TypeConflictCase& conflict);

}  // namespace functionstest
