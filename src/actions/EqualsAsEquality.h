// EqualsAsEquality: the text muparser gets for an expression, with "=" meaning equality.
//
// The compiler reads a lone "=" as "==", a comparison. muparser reads it as an assignment to
// the variable on its left: `a = 5` gives 5 and overwrites `a` in the value area, so the
// outputs after it in the row read 5 too. One expression must give one result whichever engine
// runs it, so muparser is given the text with every lone "=" (one that is not part of "==",
// "<=", ">=" or "!=", and not inside a double-quoted string) doubled, and the positions its
// messages give are mapped back to the text as written.
//
// Plain data and free functions; safe from any thread.
#pragma once

#include <muParserError.h>

#include <string>
#include <vector>

struct EqualsAsEquality {
    std::string text;             // what muparser parses
    std::vector<int> insertedAt;  // positions in `text` of the inserted "=", ascending

    // A position in `text` as a position in the expression as written.
    int originalPosition(int position) const;
    // `error` as it reads for the expression as written (position, and "=" for a doubled one).
    mu::ParserError originalError(const mu::ParserError& error) const;
};

EqualsAsEquality equalsAsEquality(const std::string& expression);
