/*
 * Chooses the output table of each row by the value of the split column and opens tables through
 * the caller's opener. Sorted input keeps one current table and remembers every value already
 * opened, so a value that returns is refused. Unsorted input keeps maps of open tables by key or
 * by text. finishAll() finishes whatever is still open and empties the maps.
 */
#include "columnar/actions/SplitWriters.h"

namespace {

QString qStringOf(std::u16string_view text) {
    if (text.empty()) return QString(QLatin1String(""));
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

}  // namespace

void SplitWriters::start(int column, bool keyMode, bool sorted, Opener opener) {
    column_ = column;
    keyMode_ = keyMode;
    sorted_ = sorted;
    opener_ = std::move(opener);
}

QString SplitWriters::keyValueText(std::uint32_t key) {
    // Width 5 with '0' fill: 7 gives "00007", while 123456 stays "123456".
    return QStringLiteral("%1").arg(key, 5, 10, QLatin1Char('0'));
}

SplitWriters::Route SplitWriters::route(const OneRow& row, OutputTable*& table) {
    return sorted_ ? routeSorted(row, table) : routeUnsorted(row, table);
}

SplitWriters::Route SplitWriters::routeSorted(const OneRow& row, OutputTable*& table) {
    QString name;
    if (keyMode_) {
        const std::uint32_t key = row.colAsKey(column_);
        // Keys at or above kMissingKeyAlt count as missing and are skipped without touching any
        // state.
        if (key >= OneRow::kMissingKeyAlt) return Route::kSkip;
        // A run of the same value reuses the open table without building a name or allocating.
        if (current_ && key == currentKey_) {
            table = current_.get();
            return Route::kWrite;
        }
        name = keyValueText(key);
        if (!openedKeys_.insert(key).second) return valueAgain(name);
        currentKey_ = key;
    } else {
        bool missing = false;
        const std::u16string_view text = cellText_.read(row, column_, missing);
        if (missing) return Route::kSkip;
        if (current_ && text == currentText_) {
            table = current_.get();
            return Route::kWrite;
        }
        name = qStringOf(text);
        if (openedTexts_.find(text) != openedTexts_.end()) return valueAgain(name);
        openedTexts_.emplace(text);
        currentText_.assign(text);
    }
    // The current table is reset even when finish() fails, so it is never finished twice.
    // currentKey_ or currentText_ already names the new value.
    if (current_) {
        const bool finished = current_->finish();
        current_.reset();
        if (!finished) return Route::kStop;
    }
    current_ = opener_(name);
    table = current_.get();
    return table ? Route::kWrite : Route::kStop;
}

SplitWriters::Route SplitWriters::valueAgain(const QString& name) {
    repeatedValue_ = name;
    return Route::kValueAgain;
}

SplitWriters::Route SplitWriters::routeUnsorted(const OneRow& row, OutputTable*& table) {
    if (keyMode_) {
        const std::uint32_t key = row.colAsKey(column_);
        if (key >= OneRow::kMissingKeyAlt) return Route::kSkip;
        // operator[] creates an empty slot. If the opener fails, the slot stays null and
        // finishAll() skips it.
        std::unique_ptr<OutputTable>& slot = byKey_[key];
        if (!slot) slot = opener_(keyValueText(key));
        table = slot.get();
    } else {
        bool missing = false;
        const std::u16string_view text = cellText_.read(row, column_, missing);
        if (missing) return Route::kSkip;
        auto it = byText_.find(text);
        if (it == byText_.end()) {
            std::unique_ptr<OutputTable> opened = opener_(qStringOf(text));
            if (!opened) return Route::kStop;
            // Only successfully opened tables are stored, so byText_ never holds null.
            it = byText_.emplace(std::u16string(text), std::move(opened)).first;
        }
        table = it->second.get();
    }
    return table ? Route::kWrite : Route::kStop;
}

bool SplitWriters::finishAll() {
    bool ok = true;
    // finish() is called before the && test, so every table is finished even after one of them
    // fails.
    if (current_) ok = current_->finish() && ok;
    current_.reset();
    for (auto& [key, table] : byKey_)
        if (table) ok = table->finish() && ok;
    byKey_.clear();
    for (auto& [text, table] : byText_) ok = table->finish() && ok;
    byText_.clear();
    return ok;
}
