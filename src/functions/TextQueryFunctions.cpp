/*
 * Adapts QString's searches and the number-text readers to the engine's calling form: each
 * exported function reads its arguments through the mixed-argument helpers and writes one integer
 * or boolean into the result. The four searches share the searchFrom template, which is given a
 * plain function choosing indexOf or lastIndexOf and a start position chosen by the caller. The
 * four number tests share numberTest, which is given a reader with its strictness already fixed.
 */
#include "functions/TextQueryFunctions.h"

#include <QString>

#include "common/numbertext/NumberText.h"
#include "functions/MixedArguments.h"
#include "functions/WholeNumbers.h"

namespace textqueryfunctions {

namespace {

using wholenumbers::toInt32;

// The search's answer, a position or -1 when y does not occur, becomes the integer result as it
// is.
template <qsizetype (*Search)(const QString& x, const QString& y, qsizetype from)>
void searchFrom(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args,
                qsizetype from) {
    const QString x = mixedargs::qtext(self, args, 0);
    const QString y = mixedargs::qtext(self, args, 1);
    mixedargs::setInteger(result, Search(x, y, from));
}

qsizetype firstFrom(const QString& x, const QString& y, qsizetype from) {
    return x.indexOf(y, from);
}
qsizetype lastFrom(const QString& x, const QString& y, qsizetype from) {
    return x.lastIndexOf(y, from);
}

// A number argument or the null text answers true without being read as text, so isNumber(5) is
// true; only a non-null text reaches the reader.
template <bool (*Test)(const char16_t* text, int count)>
void numberTest(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    if (!mixedargs::isText(*args[0]) || mixedargs::isNullValue(*args[0])) {
        mixedargs::setBoolean(result, true);
        return;
    }
    const QString x = mixedargs::qtext(self, args, 0);
    // QChar is one UTF-16 code unit, so the text's buffer goes to the reader as a plain run of
    // char16_t without conversion.
    const auto* units = reinterpret_cast<const char16_t*>(x.constData());
    // A text of more than 2^31 code units does not fit an engine value anyway.
    mixedargs::setBoolean(result, Test(units, static_cast<int>(x.size())));
}

// The boolean is the strictness flag: false here and in integerText, true in the two strict
// readers.
bool numberText(const char16_t* text, int count) {
    return isNumberText(text, count, false, u'.', u',');
}
bool strictNumberText(const char16_t* text, int count) {
    return isNumberText(text, count, true, u'.', u',');
}
bool integerText(const char16_t* text, int count) {
    return isIntegerText(text, count, false);
}
bool strictIntegerText(const char16_t* text, int count) {
    return isIntegerText(text, count, true);
}

}  // namespace

void indexOfMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args) {
    searchFrom<firstFrom>(self, result, args, 0);
}

// The start p is truncated to a 32-bit integer; a negative p counts from the end as in QString, so
// p = -2 in a text of 5 code units starts the search at 3.
void indexOf2Mixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args) {
    searchFrom<firstFrom>(self, result, args, toInt32(mixedargs::number(self, args, 2)));
}

// A start of -1 makes lastIndexOf begin at the last code unit, so the whole text is searched.
void lastIndexOfMixed(const CatalogueCallback& self, mup::IValue& result,
                      const mup::ptr_val_type* args) {
    searchFrom<lastFrom>(self, result, args, -1);
}

void lastIndexOf2Mixed(const CatalogueCallback& self, mup::IValue& result,
                       const mup::ptr_val_type* args) {
    searchFrom<lastFrom>(self, result, args, toInt32(mixedargs::number(self, args, 2)));
}

// The answer is the integer 1 or 0, not a boolean like startsWith; it is 1 exactly when a search
// from position 0 finds y.
void containsMixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args) {
    const QString x = mixedargs::qtext(self, args, 0);
    const QString y = mixedargs::qtext(self, args, 1);
    mixedargs::setInteger(result, x.indexOf(y, 0) >= 0 ? 1 : 0);
}

void countTextMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args) {
    const QString x = mixedargs::qtext(self, args, 0);
    const QString y = mixedargs::qtext(self, args, 1);
    mup::int_type count = 0;
    // Resuming one code unit after each hit, not after its end, counts overlapping occurrences: in
    // "aaa", y = "aa" is found at 0 and 1, then the search from 2 fails, giving 2. With an empty y
    // in "ab" the hits are 0, 1 and 2, giving 3; the loop stops once the start passes the end.
    for (qsizetype hit = x.indexOf(y, 0); hit >= 0; hit = x.indexOf(y, hit + 1)) ++count;
    mixedargs::setInteger(result, count);
}

void startsWithMixed(const CatalogueCallback& self, mup::IValue& result,
                     const mup::ptr_val_type* args) {
    const QString x = mixedargs::qtext(self, args, 0);
    mixedargs::setBoolean(result, x.startsWith(mixedargs::qtext(self, args, 1)));
}

void endsWithMixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args) {
    const QString x = mixedargs::qtext(self, args, 0);
    mixedargs::setBoolean(result, x.endsWith(mixedargs::qtext(self, args, 1)));
}

void isNumberMixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args) {
    numberTest<numberText>(self, result, args);
}
void isNumberStrictMixed(const CatalogueCallback& self, mup::IValue& result,
                         const mup::ptr_val_type* args) {
    numberTest<strictNumberText>(self, result, args);
}
void isIntegerMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args) {
    numberTest<integerText>(self, result, args);
}
void isIntegerStrictMixed(const CatalogueCallback& self, mup::IValue& result,
                          const mup::ptr_val_type* args) {
    numberTest<strictIntegerText>(self, result, args);
}

}  // namespace textqueryfunctions
