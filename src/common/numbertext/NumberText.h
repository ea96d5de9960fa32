// Reading numbers from UTF-16 text without building strings.
//
// Texts are a pointer to `count` UTF-16 code units, without a terminator. Blanks are space, tab,
// carriage return and line feed; a sign is "+", "-" or the soft hyphen U+00AD (read as minus).
// Besides decimal numbers with an optional exponent, the words nan, inf and null are read, in any
// mix of cases. Pure functions: safe to call from any thread.
#pragma once

// Reads the number at the start of the text (after blanks); what follows it is ignored.
// Sets `ok` to whether a number or one of the words was read. Results:
//   - a number: its value (at most 17 fraction digits are used; an exponent beyond the double
//     range saturates at the largest double or at the smallest normal double);
//   - "nan": NaN (bits 0xFFF8000000000000), "inf": an infinity, "null": the missing number
//     (all 64 bits set); the sign is ignored for nan and null;
//   - empty or blank-only text: 4294967294.0 with `ok` false;
//   - any other unreadable text: 4294967295.0 with `ok` false (a lone "." gives 0).
double parseNumberText(const char16_t* text, int count, bool& ok);

// Whether the text holds a number: blanks, an optional sign, digits with an optional fraction
// after `decimalPoint` (or `decimalPoint` and at least one digit), an optional exponent of one
// to three digits, or one of the words. A `groupSeparator` right after the integer digits
// makes it false. When `strict`, only blanks may follow the number; otherwise anything may.
bool isNumberText(const char16_t* text, int count, bool strict, char16_t decimalPoint,
                  char16_t groupSeparator);

// Whether the text holds a whole number: blanks, an optional sign, digits optionally followed by
// "." and zeros only, or the word null. A lower-case "e" right after the zeros makes it false.
// When `strict`, only blanks may follow; otherwise anything may.
bool isIntegerText(const char16_t* text, int count, bool strict);
