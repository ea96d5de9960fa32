// BlockFilterDecider: the block filter's engine for one table: judges block records from the
// statistics of the filter's columns.
//
// Each variable reads the block's minimum, maximum and has-missing flag of its column:
// numbers as they are stored, keys as numbers (a missing key as the missing number), texts
// read as numbers (a text that is not one gives NaN, no text the missing number); text
// variables (mixed-type engine only) get keys in decimal, numbers in their shortest exact
// form and texts as stored (at most 40 units), the null text when there is none. `_n_min` and
// `_n_max` are the rows before the block and that count plus the block's rows.
//
// A block is kept when the expression's value is a number (or boolean) other than 0 and the
// missing number; NaN keeps it. A text result or an evaluation error rejects it.
// The variables live in fixed storage bound once to the engine, so judging a block stores
// the values and evaluates. Built under the reading filter's process-wide lock; then used by
// one thread (the reader's meta-stream thread).
#pragma once

#include <muParser.h>
#include <muparserx/mpParser.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "columnar/actions/CInputVar.h"
#include "columnar/format/BlockRecord.h"
#include "columnar/format/FileHeader.h"
#include "columnar/reader/BlockFilter.h"
#include "functions/DateTimeOptions.h"
#include "functions/Environment.h"

class CFilterRows;
class GlobalParameters;

// Where a variable's statistics lie in a block record.
struct LocatedVar {
    char kind = 'F';            // 'K' key, 'F' number, 'U' text
    std::size_t statsAt = 0;    // the minimum; the maximum follows
    std::size_t missingAt = 0;  // the has-missing byte
};

// Prepares the date options of a reading filter for `expression`, with its reference time and
// date format expanded by the host: logs a warning for an unreadable reference time, and an
// error (false) when the date format is needed but empty.
bool prepareFilterDateOptions(DateTimeOptions& options, const QString& expression,
                              GlobalParameters* gp);

// Where the statistics of column `column` (storage order) of set `set` lie.
LocatedVar locateColumn(const cgel::FileHeader& header, const cgel::RecordLayout& layout,
                        std::size_t set, std::uint32_t column);

// Finds the table's column named var.column; false when the table has none.
bool locateVar(const cgel::FileHeader& header, const cgel::RecordLayout& layout,
               const CInputVar& var, LocatedVar& located);

class BlockFilterDecider : public BlockDecider {
  public:
    // Null when the set-up fails (logged).
    static std::unique_ptr<BlockFilterDecider> build(const CFilterRows& config,
                                                     const std::vector<LocatedVar>& located,
                                                     std::uint32_t firstBlockRows,
                                                     GlobalParameters* gp);

    bool keep(const std::uint8_t* record, std::uint64_t firstRow) override;

  private:
    BlockFilterDecider(const CFilterRows& config, const std::vector<LocatedVar>& located);
    bool buildNumeric(const QString& expression);
    bool buildMixed(const QString& expression);
    void setValues(const std::uint8_t* record, std::uint64_t firstRow, std::uint32_t rows);
    bool verdict();

    // Per variable three slots (min, max, has-missing), then `_n_min` and `_n_max`.
    static std::size_t slotOf(std::size_t var, int which) { return 3 * var + std::size_t(which); }
    std::size_t nSlot() const { return 3 * vars_.size(); }

    DateTimeOptions options_;
    NowConstants now_;
    std::vector<CInputVar> vars_;
    std::vector<LocatedVar> located_;
    bool addN_ = true;
    std::vector<double> numbers_;     // the numeric engine's variables
    std::vector<mup::Value> values_;  // the mixed engine's variables
    std::unique_ptr<mu::Parser> numeric_;
    std::unique_ptr<mup::ParserX> mixed_;
};
