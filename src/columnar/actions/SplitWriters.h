// SplitWriters: the tables of a run that writes one CGel table per value of a split column.
//
// Input sorted on the split column keeps one table open: when the value changes, the current
// table is finished before the next one is opened. Unsorted input keeps one table per value
// open until finishAll(). A key column's value names its table by its decimal digits padded to
// at least 5 ("00007"); any other column by its text (numbers in their shortest exact form).
// Rows whose split value is missing are not written and change nothing. A value that comes
// again in sorted input after other values is refused (its file was finished and would be
// overwritten). Choosing the table of a row allocates nothing unless a table is opened. Owned
// by the action; one thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "columnar/actions/CellText.h"
#include "columnar/actions/OutputTable.h"

class SplitWriters {
  public:
    // Opens the table of a split value (given as its name text); null when it cannot be opened
    // (the failure is already reported).
    using Opener = std::function<std::unique_ptr<OutputTable>(const QString& value)>;

    enum class Route {
        kWrite,  // write the row to the table given
        kSkip,   // the row's split value is missing: it is not written
        kStop,   // a table could not be opened or finished: the run is over
        // Sorted input: the value's table was finished before (see repeatedValue()); nothing
        // was written or reported.
        kValueAgain,
    };

    void start(int column, bool keyMode, bool sorted, Opener opener);
    bool sorted() const { return sorted_; }

    Route route(const OneRow& row, OutputTable*& table);

    // The name text of the value of the last kValueAgain.
    const QString& repeatedValue() const { return repeatedValue_; }

    // Finishes every table; false when one of them failed.
    bool finishAll();

    // The zero-padded name text of a key value.
    static QString keyValueText(std::uint32_t key);

  private:
    Route routeSorted(const OneRow& row, OutputTable*& table);
    Route routeUnsorted(const OneRow& row, OutputTable*& table);
    Route valueAgain(const QString& name);

    int column_ = -1;
    bool keyMode_ = false;
    bool sorted_ = false;
    Opener opener_;
    CellText cellText_;

    // Sorted input: the table of the current value.
    std::unique_ptr<OutputTable> current_;
    std::uint32_t currentKey_ = 0;
    std::u16string currentText_;
    // The values whose table was opened in this run.
    std::unordered_set<std::uint32_t> openedKeys_;
    std::set<std::u16string, std::less<>> openedTexts_;
    QString repeatedValue_;

    // Unsorted input: a table per value.
    std::unordered_map<std::uint32_t, std::unique_ptr<OutputTable>> byKey_;
    std::map<std::u16string, std::unique_ptr<OutputTable>, std::less<>> byText_;
};
