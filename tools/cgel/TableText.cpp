/*
 * Turns parts of a parsed CGel header and block statistics into the short texts the describing
 * commands print, and opens a set's column-set file. The text functions only read their arguments
 * and build strings. openColumnSetFile creates a QFile, tries up to two names and hands the open
 * file to the caller.
 */
#include "TableText.h"

#include "columnar/format/FileNaming.h"
#include "host/NumberFormat.h"
#include "host/Utf8.h"

namespace cgeltool {

std::string utf8(const std::u16string& s) {
    std::string out;
    appendUtf16AsUtf8(s.data(), s.size(), out);
    return out;
}

std::string typeName(const MetaInfo& meta) {
    if (meta.isKey()) return "key";
    if (meta.isNumber()) return "number";
    if (meta.type == 'U') return "text";
    return std::string("text (") + meta.type + ")";
}

std::string kindName(cgel::ColumnKind kind) {
    switch (kind) {
        case cgel::ColumnKind::kUnsortedKey:
            return "unsorted key";
        case cgel::ColumnKind::kAscendingKey:
            return "ascending key";
        case cgel::ColumnKind::kDescendingKey:
            return "descending key";
        case cgel::ColumnKind::kNumberOrText:
            // Numbers and texts fall through to "-", as does any value not matched by a case.
            break;
    }
    return "-";
}

std::string sortText(const cgel::FileHeader& header) {
    std::string out;
    for (const SortInfos::Key& key : header.sortEntries) {
        std::string name = "column " + std::to_string(key.column);
        // Every column of every set is searched. The last entry whose position equals the key's
        // column gives the name, and a column found nowhere keeps "column N".
        for (const cgel::ColumnSet& set : header.sets)
            for (const cgel::ColumnEntry& entry : set.columns)
                if (std::int64_t(entry.position) == key.column) name = utf8(entry.name);
        if (!out.empty()) out += ", ";
        out += name + (key.order == SortInfos::kAscending ? " ascending" : " descending");
    }
    return out.empty() ? "none" : out;
}

namespace {

// Missing keys and missing numbers print as "missing" rather than their stored value.
std::string keyText(std::uint32_t key) {
    return cgel::isMissingKey(key) ? "missing" : std::to_string(key);
}

std::string numberText(std::uint64_t bits) {
    const double v = doubleFromBits(bits);
    return isMissingNumber(v) ? "missing" : formatShortestDouble(v);
}

}  // namespace

ColumnStatsText columnStatsText(const cgel::ColumnEntry& entry, const cgel::PartView& part,
                                std::uint32_t column) {
    ColumnStatsText out;
    out.hasMissing = part.hasMissing(column);
    if (entry.meta.isKey()) {
        const cgel::KeyStats stats = part.keyStats(column);
        out.min = keyText(stats.min);
        out.max = keyText(stats.max);
    } else if (entry.meta.isNumber()) {
        const cgel::NumberStats stats = part.numberStats(column);
        out.min = numberText(stats.minBits);
        out.max = numberText(stats.maxBits);
        out.hasNaN = stats.hasNaN;
    } else {
        cgel::TextStats stats;
        // A text statistic that cannot be read shows "unreadable" for both bounds, and the other
        // fields are still filled.
        if (!part.textStats(column, stats)) {
            out.min = out.max = "unreadable";
        } else {
            // Text bounds are quoted, unlike key and number bounds, so an empty text shows as "".
            out.min = '"' + utf8(stats.min) + '"';
            out.max = '"' + utf8(stats.max) + '"';
        }
    }
    return out;
}

std::unique_ptr<QFile> openColumnSetFile(const QString& mainName, int set, QString& openedName) {
    openedName = cgel::columnSetFileName(mainName, set);
    auto file = std::make_unique<QFile>(openedName);
    if (file->open(QIODevice::ReadOnly)) return file;
    // Only one other name is tried. A null retry name returns null, with openedName still the
    // first name.
    const QString retry = cgel::retryFileName(openedName, cgel::CgelFileRole::kColumnSetFile);
    if (retry.isNull()) return nullptr;
    file->setFileName(retry);
    if (!file->open(QIODevice::ReadOnly)) return nullptr;
    // openedName changes only when the retry opens, so callers see the name that was actually
    // used.
    openedName = retry;
    return file;
}

}  // namespace cgeltool
