// Texts and small helpers shared by the commands that describe a CGel table (info, verify):
// names of types, codec kinds and sort orders, block statistics as text, and the opening of a
// set's column-set file under its name or the one retry name. Pure functions.
#pragma once

#include <QFile>
#include <QString>
#include <memory>
#include <string>

#include "columnar/format/BlockRecord.h"
#include "columnar/format/FileHeader.h"

namespace cgeltool {

std::string utf8(const std::u16string& s);
// "key", "number" or "text" (a text of another type code than U shows it: "text (D)").
std::string typeName(const MetaInfo& meta);
// "unsorted key", "ascending key", "descending key" or "-" for numbers and texts.
std::string kindName(cgel::ColumnKind kind);
// "id ascending, day descending" from the header's sort entries; "none" without any.
std::string sortText(const cgel::FileHeader& header);

// The statistics of column `column` (storage order) of a set's part, as texts.
struct ColumnStatsText {
    std::string min;  // "missing" when the block holds no value to compare
    std::string max;
    bool hasMissing = false;
    bool hasNaN = false;
};
ColumnStatsText columnStatsText(const cgel::ColumnEntry& entry, const cgel::PartView& part,
                                std::uint32_t column);

// The column-set file of set `set` of the table whose main file is `mainName`, opened for
// reading (under the retry name when needed); null with `openedName` the name tried first
// when neither opens.
std::unique_ptr<QFile> openColumnSetFile(const QString& mainName, int set, QString& openedName);

}  // namespace cgeltool
