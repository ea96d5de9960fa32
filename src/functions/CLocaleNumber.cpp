/*
 * Parses with strtod_l, using a "C" locale object created on the first call.
 */
#include "functions/CLocaleNumber.h"

#include <clocale>
#include <cstdlib>

double strtodInCLocale(const char* text, char** end) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text, end, cLocale);
}
