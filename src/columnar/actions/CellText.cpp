/*
 * Turns one cell of a row into UTF-16 text without allocating. Texts are viewed where they are
 * stored. Numbers and keys are formatted as ASCII into a stack buffer, then widened into the
 * object's units_, so the view lives until the next read().
 */
#include "columnar/actions/CellText.h"

#include <charconv>

namespace {

// Copies each ASCII byte into one UTF-16 unit; size must not exceed kShortestDoubleChars, the
// length of units.
std::u16string_view widen(const char* ascii, std::size_t size, char16_t* units) {
    for (std::size_t i = 0; i < size; ++i) units[i] = static_cast<char16_t>(ascii[i]);
    return std::u16string_view(units, size);
}

}  // namespace

std::u16string_view CellText::read(const OneRow& row, int column, bool& missing) {
    const MetaInfo& meta = row.getMetaType(column);
    char ascii[kShortestDoubleChars];
    if (meta.isNumber()) {
        const double v = row.colAsNumber(column);
        missing = isMissingNumber(v);
        if (missing) return {};
        return widen(ascii, formatShortestDouble(v, ascii), units_);
    }
    if (meta.isKey()) {
        const std::uint32_t k = row.colAsKey(column);
        // Key values at or above kMissingKeyAlt count as missing and give an empty view.
        missing = k >= OneRow::kMissingKeyAlt;
        if (missing) return {};
        const std::to_chars_result end = std::to_chars(ascii, ascii + sizeof ascii, k);
        return widen(ascii, static_cast<std::size_t>(end.ptr - ascii), units_);
    }
    const textvalue::View text = row.colAsTextView(column);
    missing = text.missing;
    return std::u16string_view(text.units, text.count);
}
