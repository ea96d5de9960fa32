// RowFilterBlockDecider: the block filter derived from a row filter. For each block record it
// turns the statistics of the filter's columns into value ranges and asks the filter's
// interval analysis whether no row, some rows or every row of the block can pass.
//
// The ranges hold every value the row filter will see for a row of the block (the column's
// values as numbers, see RowFilterProgram), never less:
//   - key: the stored minimum and maximum; a bound that is a missing key tells nothing (that
//     side is unbounded) and says that missing values may be there; keys are never NaN;
//   - number: the stored minimum and maximum (a zero bound is widened to both zeros, -0 below
//     and +0 above) and the has-missing flag; any number block may hold a NaN (the flags know
//     only some NaN patterns); a block without any other value has an empty range; bounds that
//     are not numbers or not in order tell nothing;
//   - text: nothing but NaN and missing being possible: the stored minimum and maximum are cut
//     and ordered by code units, and even a block without missing texts may hold the text
//     "null", which reads as the missing number.
// Built once per table; then used by one thread (the reader's meta-stream thread).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "columnar/actions/BlockFilterDecider.h"
#include "columnar/reader/BlockFilter.h"
#include "common/exprjit/ExprJit.h"

// A variable of the analysis (its offset / 8) and where its column's statistics lie.
struct RangeSource {
    std::size_t variable = 0;
    LocatedVar at;
};

// The range of the values of one column over the block of `record`.
exprjit::ValueRange columnRange(const std::uint8_t* record, const LocatedVar& at);

class RowFilterBlockDecider : public BlockDecider {
  public:
    // `variableCount`: one more than the largest variable of `sources`.
    RowFilterBlockDecider(std::shared_ptr<const exprjit::FilterAnalysis> analysis,
                          std::vector<RangeSource> sources, std::size_t variableCount);

    bool keep(const std::uint8_t* record, std::uint64_t firstRow) override;
    BlockJudgement judge(const std::uint8_t* record, std::uint64_t firstRow) override;
    // The analysis' verdict; ranges() then holds the ranges it was given.
    exprjit::BlockVerdict verdict(const std::uint8_t* record);
    const std::vector<exprjit::ValueRange>& ranges() const { return ranges_; }

  private:
    std::shared_ptr<const exprjit::FilterAnalysis> analysis_;
    std::vector<RangeSource> sources_;
    std::vector<exprjit::ValueRange> ranges_;
};
