/*
 * Builds the text muparser gets in one pass over the expression, doubling each lone "=" and
 * recording where each inserted one landed. It then maps positions and errors from that text back
 * to the expression as written, using the ascending list of inserted positions.
 */
#include "actions/EqualsAsEquality.h"

#include <algorithm>

EqualsAsEquality equalsAsEquality(const std::string& expression) {
    EqualsAsEquality result;
    result.text.reserve(expression.size() + 4);
    bool inString = false;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        result.text += c;
        if (inString) {
            // Inside a string, a backslash copies the next character as well, so an escaped quote
            // does not end the string.
            if (c == '\\' && i + 1 < expression.size()) {
                result.text += expression[++i];
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '=') continue;
        const char before = i > 0 ? expression[i - 1] : '\0';
        const char after = i + 1 < expression.size() ? expression[i + 1] : '\0';
        const bool partOfOperator =
            before == '=' || before == '<' || before == '>' || before == '!' || after == '=';
        if (partOfOperator) continue;
        // The inserted "=" lands right after the copied one. For `a=5` the copy holds "a=" (size
        // 2), so 2 is recorded and the text becomes `a==5`.
        result.insertedAt.push_back(static_cast<int>(result.text.size()));
        result.text += '=';
    }
    return result;
}

int EqualsAsEquality::originalPosition(int position) const {
    if (position < 0) return position;
    // Every inserted "=" at or before the position moved it one place on.
    const auto inserted = std::upper_bound(insertedAt.begin(), insertedAt.end(), position);
    return position - static_cast<int>(inserted - insertedAt.begin());
}

mu::ParserError EqualsAsEquality::originalError(const mu::ParserError& error) const {
    if (insertedAt.empty()) return error;
    const int position = originalPosition(error.GetPos());
    mu::string_type token = error.GetToken();
    // A doubled "=" is one "=" as written.
    const int at = error.GetPos();
    // A "==" token at `at` is a doubled "=" when an inserted position sits at at + 1.
    if (token == "==" && std::binary_search(insertedAt.begin(), insertedAt.end(), at + 1))
        token = "=";
    // Generic errors keep their own message; other errors are rebuilt from their code, with the
    // mapped token and position.
    if (error.GetCode() == mu::ecGENERIC)
        return mu::ParserError(error.GetMsg().c_str(), position, token);
    return mu::ParserError(error.GetCode(), token, std::string(), position);
}
