/*
 * Table tests of isNumberText and isIntegerText. Each case holds a UTF-16 text with its expected
 * loose and strict answers, and expectChecks runs both modes and reports the failing text. In the
 * cases, loose mode accepts a numeric prefix followed by other characters, while strict mode
 * rejects any such trailing characters. The words nan, inf and null are accepted
 * case-insensitively as numbers, but only null as an integer.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/numbertext/NumberText.h"

namespace {

struct CheckCase {
    std::u16string text;
    bool loose;
    bool strict;
};

std::string shown(const std::u16string& text) {
    // Each UTF-16 unit is narrowed to char for the failure message only, so non-ASCII units such
    // as U+00AD show just their low byte.
    return std::string(text.begin(), text.end());
}

// Runs `check(text, strict)` on every case, loose and strict.
template <std::size_t N, typename Check>
void expectChecks(const CheckCase (&cases)[N], Check check) {
    for (const CheckCase& c : cases) {
        EXPECT_EQ(check(c.text, false), c.loose) << '"' << shown(c.text) << '"';
        EXPECT_EQ(check(c.text, true), c.strict) << '"' << shown(c.text) << "\" strict";
    }
}

// Defaults to '.' as the decimal point and ',' as the group separator.
bool isNumber(const std::u16string& text, bool strict, char16_t point = u'.',
              char16_t separator = u',') {
    // The length is passed explicitly, so the text is read by size and not up to a terminator.
    return isNumberText(text.data(), static_cast<int>(text.size()), strict, point, separator);
}

bool isInteger(const std::u16string& text, bool strict) {
    return isIntegerText(text.data(), static_cast<int>(text.size()), strict);
}

TEST(IsNumberText, AcceptsNumbersAndWords) {
    // A leading U+00AD and surrounding blanks are accepted. "1,5" fails even in loose mode, and so
    // does a word merely starting with "inf", such as "info" or "infinity".
    const CheckCase cases[] = {
        {u"", false, false},      {u" \t", false, false},      {u"-", false, false},
        {u"12.5", true, true},    {u" 12.5 ", true, true},     {u"\u00AD12", true, true},
        {u".5", true, true},      {u"-.5", true, true},        {u".", false, false},
        {u".x", false, false},    {u"1,5", false, false},      {u"1,", false, false},
        {u"1.5x", true, false},   {u"12abc", true, false},     {u"1.", true, false},
        {u"1.e5", true, false},   {u"1e5", true, true},        {u"1E-05", true, true},
        {u"1e+005 ", true, true}, {u"1e1234", true, false},    {u"1e", true, false},
        {u"1e+", true, false},    {u"nan", true, true},        {u"-Inf", true, true},
        {u"NULL ", true, true},   {u"inf 5", true, false},     {u"nullx", false, false},
        {u"info", false, false},  {u"infinity", false, false}, {u"in", false, false},
        {u"- 5", false, false},   {u"abc", false, false},
    };
    expectChecks(cases,
                 [](const std::u16string& text, bool strict) { return isNumber(text, strict); });
}

TEST(IsNumberText, UsesTheGivenDecimalPointAndGroupSeparator) {
    // The roles are swapped, so ',' is the point. "1.000,5" fails even in loose mode, so grouped
    // digits are not accepted here, and "1.5" fails strictly because '.' is now the separator.
    EXPECT_TRUE(isNumber(u"1,5", true, u',', u'.'));
    EXPECT_TRUE(isNumber(u",5", true, u',', u'.'));
    EXPECT_FALSE(isNumber(u"1.000,5", false, u',', u'.'));
    EXPECT_FALSE(isNumber(u"1.5", true, u',', u'.'));
}

TEST(IsIntegerText, AcceptsWholeNumbersAndNull) {
    // "12.000" and "12." count as integers, "12.5" does not, and "12e5" and "12.0E5" pass only in
    // loose mode.
    const CheckCase cases[] = {
        {u"", false, false},      {u"  ", false, false},     {u"-", false, false},
        {u"12", true, true},      {u" -12 ", true, true},    {u"\u00AD7", true, true},
        {u"12.000", true, true},  {u"12.", true, true},      {u"12.5", false, false},
        {u"12.05", false, false}, {u"12.0e5", false, false}, {u"12.e5", false, false},
        {u"12.0E5", true, false}, {u"12e5", true, false},    {u"12abc", true, false},
        {u".5", false, false},    {u".0", false, false},     {u"null", true, true},
        {u"+NULL", true, true},   {u"null x", true, false},  {u"nullx", false, false},
        {u"nan", false, false},   {u"inf", false, false},    {u"abc", false, false},
    };
    // isInteger already has the (text, strict) signature and is passed directly. isNumber needs a
    // lambda because of its extra defaulted parameters.
    expectChecks(cases, isInteger);
}

}  // namespace
