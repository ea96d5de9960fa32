/*
 * Implements the text functions over QString. Arguments come in through mixedargs::qtext and
 * mixedargs::number, and positions pass through wholenumbers::toInt32. Results go out through
 * mixedargs::setText or the integer and number setters. substr and substring share middle, and the
 * case and trim functions share changeText, which applies one QString-to-QString function to the
 * first argument.
 */
#include "functions/TextFunctions.h"

#include <QString>
#include <QStringView>

#include "functions/MixedArguments.h"
#include "functions/WholeNumbers.h"
#include "host/ActionItem.h"
#include "host/NumberFormat.h"

namespace textfunctions {

namespace {

using wholenumbers::toInt32;

// QString::mid's rules, in 64-bit arithmetic so that no position or length can overflow.
QString middle(const QString& x, qint64 position, qint64 n) {
    const qint64 length = x.size();
    // A null text stays null, and a start past the end also gives the null text.
    if (x.isNull() || position > length) return QString();
    // A negative length means "up to the end".
    if (n < 0) n = length - position;
    if (position < 0) {
        // A negative start eats into the length: middle("abcdef", -2, 4) keeps n = 2 from position
        // 0 and gives "ab".
        n += position;
        position = 0;
    }
    if (n + position > length) n = length - position;
    // Once the start lies inside the text, a nothing-left result is empty but not null.
    if (n <= 0) return QLatin1String("");
    return x.mid(position, n);
}

template <QString (*Change)(const QString&)>
void changeText(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    mixedargs::setText(result, Change(mixedargs::qtext(self, args, 0)));
}

QString lower(const QString& x) {
    return x.toLower();
}
QString upper(const QString& x) {
    return x.toUpper();
}
QString caseFolded(const QString& x) {
    return x.toCaseFolded();
}

}  // namespace

void substrMixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    const QString x = mixedargs::qtext(self, args, 0);
    // Both values are 32-bit integers widened to 64 bits, so start plus length in middle cannot
    // overflow.
    const qint64 start = toInt32(mixedargs::number(self, args, 1));
    const qint64 length = toInt32(mixedargs::number(self, args, 2));
    mixedargs::setText(result, middle(x, start, length));
}

void substringMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args) {
    const QString x = mixedargs::qtext(self, args, 0);
    const qint64 start = toInt32(mixedargs::number(self, args, 1));
    const qint64 end = toInt32(mixedargs::number(self, args, 2));
    // end is exclusive, so substring("abcdef", 1, 3) gives "bc". An end at or before the start
    // gives the null text.
    mixedargs::setText(result, end <= start ? QString() : middle(x, start, end - start));
}

void leftMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    const QString x = mixedargs::qtext(self, args, 0);
    mixedargs::setText(result, x.left(toInt32(mixedargs::number(self, args, 1))));
}

void rightMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    const QString x = mixedargs::qtext(self, args, 0);
    mixedargs::setText(result, x.right(toInt32(mixedargs::number(self, args, 1))));
}

void charAtMixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    // A number argument is returned as it is.
    if (!mixedargs::isText(*args[0])) {
        result = *args[0];
        return;
    }
    const QString x = mixedargs::qtext(self, args, 0);
    const qint64 position = toInt32(mixedargs::number(self, args, 1));
    // The null text gives null. Any other text gives the UTF-16 unit at the position, or -1 when
    // the position is outside the text.
    if (x.isNull()) {
        mixedargs::setNumber(result, missingNumber());
        return;
    }
    const bool inside = position >= 0 && position < x.size();
    mixedargs::setInteger(result, inside ? x.at(position).unicode() : -1);
}

void codepointMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args) {
    const QString x = mixedargs::qtext(self, args, 0);
    // Empty and null texts both give null. Otherwise the result is the last UTF-16 unit, so a
    // trailing surrogate pair gives its low half.
    if (x.isEmpty())
        mixedargs::setNumber(result, missingNumber());
    else
        mixedargs::setInteger(result, x.back().unicode());
}

void replaceMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args) {
    // x is a local copy, because QString::replace changes the string in place.
    QString x = mixedargs::qtext(self, args, 0);
    const QString before = mixedargs::qtext(self, args, 1);
    const QString after = mixedargs::qtext(self, args, 2);
    mixedargs::setText(result, x.replace(before, after));
}

void tolowerMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args) {
    changeText<lower>(self, result, args);
}
void toupperMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args) {
    changeText<upper>(self, result, args);
}
void toCaseFoldedMixed(const CatalogueCallback& self, mup::IValue& result,
                       const mup::ptr_val_type* args) {
    changeText<caseFolded>(self, result, args);
}
void trimMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    changeText<myTrim>(self, result, args);
}
void ltrimMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    changeText<myTrimLeft>(self, result, args);
}
void rtrimMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    changeText<myTrimRight>(self, result, args);
}

void trim2Mixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    const QString x = mixedargs::qtext(self, args, 0);
    const QString y = mixedargs::qtext(self, args, 1);
    // Every text starts with the empty text: removing it would never end.
    if (y.isEmpty()) {
        mixedargs::setText(result, x);
        return;
    }
    const qsizetype step = y.size();
    qsizetype start = 0;
    qsizetype end = x.size();
    while (end - start >= step && QStringView(x).mid(start, step) == y) start += step;
    while (end - start >= step && QStringView(x).mid(end - step, step) == y) end -= step;
    mixedargs::setText(result, x.mid(start, end - start));
}

}  // namespace textfunctions
