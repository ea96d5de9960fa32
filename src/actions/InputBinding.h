// InputBinding: the input variables of an expression action bound to the columns of its input.
//
// bind() refuses two variables of the same label (naming both columns), looks every variable's
// column up in the first row (the name expanded with the host variables), groups the number
// variables by column type — keys, then doubles, then texts, each group in list order — and
// gives them their positions (1, 2, ...), which are also their slots
// in the value area. Non-number variables (seen only by the mixed-type engine) are listed apart,
// those on key or number columns and those on text columns. For a vector of size n > 1, element
// e of a variable reads its e-th column, or its only column when it lists one.
// A plain record built at preparation; not thread-safe.
#pragma once

#include <QString>
#include <vector>

#include "actions/InputConversion.h"
#include "functions/InputVar.h"
#include "host/ActionItem.h"

struct BoundVariable {
    const InputVar* var = nullptr;
    QString name;              // the variable's name in the expressions
    char meta = 'F';           // the meta type of its columns
    std::vector<int> columns;  // one per vector element
    int position = 0;          // number variables: slot index in the value area (from 1)
};

struct InputBinding {
    std::vector<BoundVariable> numbers;         // in position order
    std::vector<BoundVariable> otherOnNumbers;  // non-number variables on 'F' or 'K' columns
    std::vector<BoundVariable> otherOnTexts;    // non-number variables on text columns
    int keyCount = 0;
    int doubleCount = 0;
    int textCount = 0;

    // Binds `vars` to `firstRow`. On failure returns false with `error` holding the message.
    bool bind(const std::vector<InputVar>& vars, const OneRow& firstRow, const ActionItem& action,
              int vectorSize, QString& error);

    // The conversion step of vector element `element`, filling slots[1..numbers.size()].
    InputConversion conversionFor(int element, double* valueArea) const;
};
