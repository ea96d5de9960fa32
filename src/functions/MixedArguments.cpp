/*
 * Out-of-line helpers for muparserx arguments: raising the type-conflict error, testing for null
 * values and storing texts in engine form.
 */
#include "functions/MixedArguments.h"

#include "functions/EngineText.h"
#include "host/NumberFormat.h"

namespace mixedargs {

void throwTypeConflict(const mup::ICallback& function, const mup::IValue& argument, int index,
                       mup::char_type expected) {
    // index + 1 makes the reported argument position one-based.
    throw mup::ParserError(mup::ErrorContext(mup::ecTYPE_CONFLICT_FUN, function.GetExprPos(),
                                             function.GetIdent(), argument.GetType(), expected,
                                             index + 1));
}

bool isNullValue(const mup::IValue& value) {
    // Only texts and numbers have a null form; integers and booleans are never null.
    switch (value.GetType()) {
        case 's':
            return enginetext::isNull(value.GetString());
        case 'f':
            return isMissingNumber(value.GetFloat());
        default:
            return false;
    }
}

void setText(mup::IValue& result, const QString& text) {
    result = enginetext::fromQString(text);
}

}  // namespace mixedargs
