/*
 * Turns the per-block statistics of a row filter's columns into value ranges and asks the shared
 * filter analysis for a verdict on the block. columnRange() reads one column's has-missing byte
 * and its statistics from the block record, then dispatches on the column kind. verdict()
 * refreshes the ranges of the listed variables in place and hands the whole array to the analysis.
 * judge() and keep() map that verdict onto the reader's block judgements.
 */
#include "columnar/actions/RowFilterBlockDecider.h"

#include <cmath>
#include <limits>

#include "columnar/format/CgelTypes.h"
#include "host/LittleEndian.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr exprjit::ValueRange kAnything{-kInfinity, kInfinity, true, true};

// Key bounds are never NaN, and a missing-key bound opens that side of the range. Non-missing
// bounds out of order, e.g. min 9 and max 4, give the unbounded range rather than an empty one.
exprjit::ValueRange keyRange(const std::uint8_t* stats, bool hasMissing) {
    const std::uint32_t min = loadLE32(stats);
    const std::uint32_t max = loadLE32(stats + 4);
    if (!cgel::isMissingKey(min) && !cgel::isMissingKey(max) && min > max) return kAnything;
    exprjit::ValueRange range;
    range.min = cgel::isMissingKey(min) ? -kInfinity : double(min);
    range.max = cgel::isMissingKey(max) ? kInfinity : double(max);
    range.mayHoldMissing = hasMissing || cgel::isMissingKey(min) || cgel::isMissingKey(max);
    range.mayHoldNaN = false;
    return range;
}

exprjit::ValueRange numberRange(const std::uint8_t* stats, bool hasMissing) {
    const std::uint64_t minBits = loadLE64(stats);
    const std::uint64_t maxBits = loadLE64(stats + 8);
    // When both bounds hold the missing pattern, the block has no ordinary number, so min +inf
    // lies above max -inf: an empty interval that still admits missing values and NaN.
    if (minBits == kMissingNumberBits && maxBits == kMissingNumberBits) {
        // Missing values and NaNs only.
        return exprjit::ValueRange{kInfinity, -kInfinity, true, true};
    }
    double min = doubleFromBits(minBits);
    double max = doubleFromBits(maxBits);
    if (std::isnan(min) || std::isnan(max) || min > max) return kAnything;
    // The statistics order -0 and +0 as equal: either may stand for the other.
    if (min == 0.0) min = -0.0;
    // A max of -0 becomes +0, so the upper bound covers both zeros.
    if (max == 0.0) max = 0.0;
    return exprjit::ValueRange{min, max, hasMissing, true};
}

}  // namespace

exprjit::ValueRange columnRange(const std::uint8_t* record, const LocatedVar& at) {
    const bool hasMissing = record[at.missingAt] != 0;
    switch (at.kind) {
        case 'K':
            return keyRange(record + at.statsAt, hasMissing);
        case 'F':
            return numberRange(record + at.statsAt, hasMissing);
        default:
            return kAnything;
    }
}

// Every variable starts unbounded. verdict() only overwrites variables that have a source, so the
// analysis always sees the others as able to take any value.
RowFilterBlockDecider::RowFilterBlockDecider(
    std::shared_ptr<const exprjit::FilterAnalysis> analysis, std::vector<RangeSource> sources,
    std::size_t variableCount)
    : analysis_(std::move(analysis)),
      sources_(std::move(sources)),
      ranges_(variableCount, kAnything) {}

exprjit::BlockVerdict RowFilterBlockDecider::verdict(const std::uint8_t* record) {
    for (const RangeSource& source : sources_) {
        ranges_[source.variable] = columnRange(record, source.at);
    }
    return analysis_->decide(ranges_.data());
}

BlockJudgement RowFilterBlockDecider::judge(const std::uint8_t* record, std::uint64_t) {
    switch (verdict(record)) {
        case exprjit::BlockVerdict::kNoRowPasses:
            return BlockJudgement::kSkip;
        case exprjit::BlockVerdict::kEveryRowPasses:
            return BlockJudgement::kEveryRow;
        default:
            return BlockJudgement::kRead;
    }
}

bool RowFilterBlockDecider::keep(const std::uint8_t* record, std::uint64_t firstRow) {
    // kEveryRow and kRead both keep the block; only kSkip drops it.
    return judge(record, firstRow) != BlockJudgement::kSkip;
}
