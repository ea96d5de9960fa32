// Reading arguments and writing results in the bodies of muparserx functions.
//
// muparserx values are numbers (type 'f'), integers ('i'), booleans ('b') or texts ('s'). A body
// asks an argument for a number or for a text; asking a text for a number, or anything else for
// a text, raises the engine's type-conflict error naming the function and the argument, which the
// engine reports as an evaluation error of that call. Texts travel in the engine form of
// EngineText.h. Stateless helpers; the number path allocates nothing.
#pragma once

#include <muparserx/mpParser.h>

#include <QString>
#include <cstddef>
#include <string>
#include <utility>

#include "functions/CatalogueCallback.h"
#include "functions/DateTimeOptions.h"
#include "functions/EngineText.h"

namespace mixedargs {

[[noreturn]] void throwTypeConflict(const mup::ICallback& function, const mup::IValue& argument,
                                    int index, mup::char_type expected);

inline bool isText(const mup::IValue& value) {
    return value.GetType() == 's';
}

// Numbers, integers and booleans (as 0 or 1) read as numbers.
inline double number(const mup::ICallback& function, const mup::ptr_val_type* args, int index) {
    const mup::IValue& value = *args[index];
    const mup::char_type type = value.GetType();
    if (type != 'f' && type != 'i' && type != 'b' && type != 'c')
        throwTypeConflict(function, value, index, 'f');
    return value.GetFloat();
}

// The engine form of a text argument.
inline const std::string& text(const mup::ICallback& function, const mup::ptr_val_type* args,
                               int index) {
    const mup::IValue& value = *args[index];
    if (!isText(value)) throwTypeConflict(function, value, index, 's');
    return value.GetString();
}

// A text argument as a QString (the null text gives the null QString).
inline QString qtext(const mup::ICallback& function, const mup::ptr_val_type* args, int index) {
    return enginetext::toQString(text(function, args, index));
}

// The UTF-8 characters of a text that is not null: the text itself, or a copy in `storage`
// without the null markers that the engine's own operators may have glued into it.
inline const std::string& utf8Characters(const std::string& text, std::string& storage) {
    if (enginetext::isPlain(text)) return text;
    storage = enginetext::toQString(text).toStdString();
    return storage;
}

// The null number or the null text.
bool isNullValue(const mup::IValue& value);

inline void setInteger(mup::IValue& result, mup::int_type value) {
    result = value;
}
inline void setBoolean(mup::IValue& result, bool value) {
    result = value;
}
inline void setNumber(mup::IValue& result, double value) {
    result = value;
}
void setText(mup::IValue& result, const QString& text);

template <typename Result, typename... Parameters>
constexpr std::size_t parameterCount(Result (*)(Parameters...)) {
    return sizeof...(Parameters);
}

template <auto Function, std::size_t... Index>
void applyToNumbers(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args, std::index_sequence<Index...>) {
    setNumber(result, Function(number(self, args, static_cast<int>(Index))...));
}

// The muparserx body of a function of numbers: every argument must be a number.
template <auto Function>
void numbersToNumber(const CatalogueCallback& self, mup::IValue& result,
                     const mup::ptr_val_type* args) {
    applyToNumbers<Function>(self, result, args,
                             std::make_index_sequence<parameterCount(Function)>{});
}

template <auto Function, std::size_t... Index>
void applyToOptionsAndNumbers(const CatalogueCallback& self, mup::IValue& result,
                              [[maybe_unused]] const mup::ptr_val_type* args,
                              std::index_sequence<Index...>) {
    setNumber(result, Function(static_cast<void*>(&self.options()),
                               number(self, args, static_cast<int>(Index))...));
}

// The muparserx body of a function of numbers whose first parameter is the DateTimeOptions (as
// void*, the muparser form of such functions): every argument must be a number.
template <auto Function>
void optionsAndNumbersToNumber(const CatalogueCallback& self, mup::IValue& result,
                               const mup::ptr_val_type* args) {
    applyToOptionsAndNumbers<Function>(self, result, args,
                                       std::make_index_sequence<parameterCount(Function) - 1>{});
}

}  // namespace mixedargs
