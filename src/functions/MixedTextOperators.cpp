/*
 * Replaces muparserx's text concatenation, its six comparison operators and its strlen and str2dbl
 * built-ins in a parser with callbacks that read texts through enginetext.
 * replaceEngineTextOperations builds one new object per operator or function and passes each to
 * replaceOperator or replaceFunction. Those helpers drop any definition under the same name before
 * registering the new one. A Comparison takes its name, precedence and description from
 * kComparisons by its Relation. At evaluation it compares two texts with enginetext::compare and
 * any other pair with the engine's own value operators.
 */
#include "functions/MixedTextOperators.h"

#include <limits>

#include "functions/CLocaleNumber.h"
#include "functions/EngineText.h"

namespace mixedtextoperators {

namespace {

// Left-associative at the precedence of + and -, so "a" // "b" // "c" groups as ("a" // "b") //
// "c".
class TextConcatenation final : public mup::IOprtBin {
  public:
    TextConcatenation() : mup::IOprtBin("//", static_cast<int>(mup::prADD_SUB), mup::oaLEFT) {}

    void Eval(mup::ptr_val_type& result, const mup::ptr_val_type* args, int) override {
        // GetString raises the engine's own error for an argument that is not a text.
        *result = enginetext::concatenate(args[0]->GetString(), args[1]->GetString());
    }
    const mup::char_type* GetDesc() const override { return "string concatenation"; }
    mup::IToken* Clone() const override { return new TextConcatenation(*this); }
};

// The order of these values must match the rows of kComparisons, because Comparison::form indexes
// that array with the value's integer.
enum class Relation { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

struct ComparisonForm {
    const char* name;
    mup::EOprtPrecedence precedence;
    const char* description;
};

// One row per Relation, in the enum's order. The equality pair binds at prRELATIONAL1 and the four
// orderings at prRELATIONAL2.
constexpr ComparisonForm kComparisons[] = {
    {"==", mup::prRELATIONAL1, "equals operator"},
    {"!=", mup::prRELATIONAL1, "not equal operator"},
    {"<", mup::prRELATIONAL2, "less than operator"},
    {"<=", mup::prRELATIONAL2, "less or equal operator"},
    {">", mup::prRELATIONAL2, "greater than operator"},
    {">=", mup::prRELATIONAL2, "greater or equal operator"},
};

// Turns a three-way order into the relation's answer: negative means the first text sorts first,
// zero means equal and positive means after. For example, an order of -1 makes Less, LessOrEqual
// and NotEqual true and the other three false.
bool holds(Relation relation, int order) {
    switch (relation) {
        case Relation::Equal:
            return order == 0;
        case Relation::NotEqual:
            return order != 0;
        case Relation::Less:
            return order < 0;
        case Relation::LessOrEqual:
            return order <= 0;
        case Relation::Greater:
            return order > 0;
        case Relation::GreaterOrEqual:
            return order >= 0;
    }
    return false;
}

// The engine's comparison of values that are not both texts.
bool engineHolds(Relation relation, const mup::IValue& a, const mup::IValue& b) {
    switch (relation) {
        case Relation::Equal:
            return a == b;
        case Relation::NotEqual:
            return a != b;
        case Relation::Less:
            return a < b;
        case Relation::LessOrEqual:
            return a <= b;
        case Relation::Greater:
            return a > b;
        case Relation::GreaterOrEqual:
            return a >= b;
    }
    return false;
}

class Comparison final : public mup::IOprtBin {
  public:
    explicit Comparison(Relation relation)
        : mup::IOprtBin(form(relation).name, static_cast<int>(form(relation).precedence),
                        mup::oaLEFT),
          relation_(relation) {}

    void Eval(mup::ptr_val_type& result, const mup::ptr_val_type* args, int) override {
        const mup::IValue& a = *args[0];
        const mup::IValue& b = *args[1];
        // Only a pair of two texts takes the text path. Any other pair goes to engineHolds, which
        // keeps the engine's own behaviour for numbers and for mixed types.
        if (a.GetType() == 's' && b.GetType() == 's')
            *result = holds(relation_, enginetext::compare(a.GetString(), b.GetString()));
        else
            *result = engineHolds(relation_, a, b);
    }
    const mup::char_type* GetDesc() const override { return form(relation_).description; }
    mup::IToken* Clone() const override { return new Comparison(*this); }

  private:
    // The constructor calls this twice, before relation_ is set, so it takes the relation as an
    // argument rather than reading the member.
    static const ComparisonForm& form(Relation relation) {
        return kComparisons[static_cast<int>(relation)];
    }
    Relation relation_;
};

class TextLength final : public mup::ICallback {
  public:
    TextLength() : mup::ICallback(mup::cmFUNC, "strlen", 1) {}

    // Counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as 2.
    // The count is cast to the engine's integer type so that the result is an integer rather than
    // a float.
    void Eval(mup::ptr_val_type& result, const mup::ptr_val_type* args, int) override {
        *result = static_cast<mup::int_type>(enginetext::utf16Length(args[0]->GetString()));
    }
    const mup::char_type* GetDesc() const override {
        return "strlen(s) - Returns the length of the string s.";
    }
    mup::IToken* Clone() const override { return new TextLength(*this); }
};

// The number at the start of `text`, as the C library reads it; NaN when there is none.
double leadingNumber(const std::string& text) {
    // Reading stops at the first character that does not belong to a number: "12.5kg" gives 12.5.
    char* end = nullptr;
    const double value = strtodInCLocale(text.c_str(), &end);
    // Comparing end with the start tells "no number" apart from a real zero: "0" gives 0.0 with
    // end moved on, while "kg" leaves end at the start and gives NaN.
    return end == text.c_str() ? std::numeric_limits<double>::quiet_NaN() : value;
}

class TextToNumber final : public mup::ICallback {
  public:
    TextToNumber() : mup::ICallback(mup::cmFUNC, "str2dbl", 1) {}

    void Eval(mup::ptr_val_type& result, const mup::ptr_val_type* args, int) override {
        // A plain text is read directly. Any other text is first rebuilt through QString and
        // written back as UTF-8, and that form is what gets read.
        const std::string& text = args[0]->GetString();
        *result = enginetext::isPlain(text)
                      ? leadingNumber(text)
                      : leadingNumber(enginetext::toQString(text).toStdString());
    }
    const mup::char_type* GetDesc() const override {
        return "str2dbl(s) - Converts the string stored in s into a floating foint value.";
    }
    mup::IToken* Clone() const override { return new TextToNumber(*this); }
};

void replaceOperator(mup::ParserX& parser, mup::IOprtBin* replacement) {
    // The token takes ownership of the new object at once. Any operator with the same identifier
    // is then removed, so the replacement is the only definition under that name.
    const mup::TokenPtr<mup::IOprtBin> token(replacement);
    if (parser.IsOprtDefined(replacement->GetIdent())) parser.RemoveOprt(replacement->GetIdent());
    parser.DefineOprt(token);
}

void replaceFunction(mup::ParserX& parser, mup::ICallback* replacement) {
    const mup::ptr_cal_type token(replacement);
    const mup::string_type& name = replacement->GetIdent();
    // A variable that already holds the name keeps it and the function is not defined. The token
    // built above still holds the replacement.
    if (parser.IsVarDefined(name)) return;
    if (parser.IsFunDefined(name)) parser.RemoveFun(name);
    parser.DefineFun(token);
}

}  // namespace

// Each call allocates a fresh set of callbacks, and the parser's tokens then own them. A second
// call on the same parser replaces the first set again.
void replaceEngineTextOperations(mup::ParserX& parser) {
    replaceOperator(parser, new TextConcatenation());
    for (const Relation relation :
         {Relation::Equal, Relation::NotEqual, Relation::Less, Relation::LessOrEqual,
          Relation::Greater, Relation::GreaterOrEqual})
        replaceOperator(parser, new Comparison(relation));
    replaceFunction(parser, new TextLength());
    replaceFunction(parser, new TextToNumber());
}

// This must list the same names that the two replaceFunction calls above register, so a name added
// there must also be added here.
bool replacesBuiltIn(const std::string& name) {
    return name == "strlen" || name == "str2dbl";
}

}  // namespace mixedtextoperators
