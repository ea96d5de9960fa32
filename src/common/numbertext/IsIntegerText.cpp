/*
 * Accepts text that is a whole number: a sign, then digits optionally followed by a point and
 * zeros, or the word null.
 */
#include "common/numbertext/NumberText.h"
#include "common/numbertext/TextScanning.h"

bool isIntegerText(const char16_t* text, int count, bool strict) {
    using numbertext::isDigit;
    if (count <= 0) return false;
    const char16_t* end = text + count;
    const char16_t* p = numbertext::skipBlanks(text, end);
    if (p == end) return false;
    if (numbertext::isSign(*p) && ++p == end) return false;

    if (isDigit(*p)) {
        while (p != end && isDigit(*p)) ++p;
        if (p != end && *p == u'.') {
            ++p;
            while (p != end && *p == u'0') ++p;
            // After the zeros, a nonzero digit or a lower-case e rejects: "3.05" and "3.0e2" are
            // false, while "3.0E2" passes when not strict.
            if (p != end && (isDigit(*p) || *p == u'e')) return false;
        }
    } else {
        const char16_t* after = p;
        if (numbertext::readNumberWord(p, end, after) != numbertext::NumberWord::Null) return false;
        p = after;
    }
    return !strict || numbertext::skipBlanks(p, end) == end;
}
