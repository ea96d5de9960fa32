// CellText: the text form of one value of a row, read without allocating: texts as stored,
// numbers in their shortest exact form, keys in decimal -- the forms OneRow::colAsQString()
// gives, as UTF-16 units. Used where a row's value is compared with a text on every row.
// The view returned for a number or key points into the object: it stays valid until the next
// read(). Not thread-safe.
#pragma once

#include <string_view>

#include "host/NumberFormat.h"
#include "host/OneRow.h"

class CellText {
  public:
    // The text of row column `column`; `missing` tells a missing value (whose text is empty).
    std::u16string_view read(const OneRow& row, int column, bool& missing);

  private:
    char16_t units_[kShortestDoubleChars];
};
