// Reading a number the way the C library's strtod reads it in the "C" locale.
//
// Qt sets the process locale from the environment, where the decimal separator may be a comma;
// the functions that read numbers as the C library does (load, str2dbl) must not depend on it.
// Safe on any thread.
#pragma once

// strtod(text, end) in the "C" locale: leading blanks, a sign, decimal or hexadecimal digits,
// "inf" and "nan"; `end` (when given) receives the first byte not read, `text` when none was.
double strtodInCLocale(const char* text, char** end = nullptr);
