/*
 * Builds the user's report for a muparserx error. A type conflict towards a boolean with no
 * position, in an expression holding a `?` outside text literals, is reworded to point at that
 * `?`; any other error keeps the engine's own message and position.
 */
#include "actions/MixedEngineError.h"

namespace {

// The position of the first `?` outside a text literal, or -1.
int firstTernaryOperator(const std::string& expression) {
    bool inText = false;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        // Inside a text literal a backslash skips the next character, so an escaped quote does not
        // end the text: in `"a\"?"` the `?` stays inside the text.
        if (inText && c == '\\')
            ++i;
        else if (c == '"')
            inText = !inText;
        else if (!inText && c == '?')
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

MixedEngineError describeMixedError(const mup::ParserError& error, const std::string& expression) {
    mup::ParserError copy(error);
    const mup::ErrorContext& context = copy.GetContext();
    const int ternary = firstTernaryOperator(expression);
    // All three tests must hold: code ecTYPE_CONFLICT, target type 'b' and a negative position.
    // The expression must also contain a `?`, so that there is a position to report.
    if (context.Errc == mup::ecTYPE_CONFLICT && context.Type2 == 'b' && context.Pos < 0 &&
        ternary >= 0) {
        return {QStringLiteral("Invalid Syntax at position %1: Most certainly your boolean "
                               "expression 'x' (inside a 'x?y:z' operator) is erroneous.")
                    .arg(ternary),
                ternary};
    }
    return {QString::fromStdString(error.GetMsg()), error.GetPos()};
}
