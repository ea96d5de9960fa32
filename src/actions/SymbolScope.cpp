#include "actions/SymbolScope.h"

// Scans the expression once and cuts it at every character outside ASCII letters, digits and `_`.
// For example, `a1+_b*2` gives a1, _b and 2, with repeats kept and pure-digit runs included.
std::vector<QString> namesSpelledIn(const QString& expression) {
    std::vector<QString> names;
    const auto isNameCharacter = [](char16_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    const qsizetype n = expression.size();
    for (qsizetype i = 0; i < n;) {
        if (!isNameCharacter(expression.at(i).unicode())) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && isNameCharacter(expression.at(i).unicode())) ++i;
        names.push_back(expression.mid(start, i - start));
    }
    return names;
}
