/*
 * Judges the block records of a columnar table through the filter's expression. Free functions
 * find where each variable's statistics lie in a record and prepare the date options. build()
 * makes one decider per table under the reading filter's process-wide lock. It fills the slots
 * with the configured values and the first block's row count. It then tries muparser with a trial
 * evaluation, and falls back to muparserx. keep() loads each block's statistics into the slots of
 * whichever engine was built, then evaluates it.
 */
#include "columnar/actions/BlockFilterDecider.h"

#include <mutex>

#include "actions/ExpressionEngines.h"
#include "actions/PreparationLocks.h"
#include "columnar/actions/CFilterRows.h"
#include "columnar/format/ColumnStatistics.h"
#include "common/numbertext/NumberText.h"
#include "functions/EngineText.h"
#include "host/GlobalParameters.h"
#include "host/LittleEndian.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"

namespace {

// These are offsets within a variable's three slots; slotOf(v, which) gives 3*v + which.
enum Which { kMin = 0, kMax = 1, kHasNull = 2 };

// The two halves of a text statistic; both missing when the bytes are out of range or hold no
// text.
struct TextPair {
    std::u16string min;
    std::u16string max;
    bool present = false;
};

// A failed readTextStats leaves the pair absent. Two empty texts also count as absent, so
// textNumber then gives the missing number.
TextPair textPair(const std::uint8_t* at) {
    cgel::TextStats stats;
    TextPair pair;
    if (!cgel::readTextStats(at, stats)) return pair;
    pair.min = std::move(stats.min);
    pair.max = std::move(stats.max);
    pair.present = !pair.min.empty() || !pair.max.empty();
    return pair;
}

// A missing key becomes the missing number; any other key becomes its plain value, so key 7 gives
// 7.0.
double keyNumber(std::uint32_t key) {
    return cgel::isMissingKey(key) ? missingNumber() : double(key);
}

double textNumber(const std::u16string& text, bool present) {
    if (!present) return missingNumber();
    bool ok = false;
    const double value = parseNumberText(text.data(), int(text.size()), ok);
    // A text that does not parse gives NaN, which keeps it apart from the missing number given for
    // an absent text.
    return ok ? value : nanNumber();
}

QString numberText(double value) {
    // The missing number becomes the empty text; any other value becomes its shortest form, so 0.1
    // gives "0.1".
    if (isMissingNumber(value)) return QString();
    return QString::fromStdString(formatShortestDouble(value));
}

}  // namespace

LocatedVar locateColumn(const cgel::FileHeader& header, const cgel::RecordLayout& layout,
                        std::size_t set, std::uint32_t c) {
    const cgel::ColumnEntry& column = header.sets[set].columns[c];
    const cgel::PartLayout& part = layout.parts[set];
    LocatedVar located;
    // The part's missing flags are one byte per column, indexed by storage position c.
    located.missingAt = part.offset + part.missingFlagsAt() + c;
    if (column.meta.isKey()) {
        located.kind = 'K';
        // Keys come first in storage order, so c indexes them directly. Each key column takes 8
        // bytes: a 32-bit minimum, then a 32-bit maximum.
        located.statsAt = part.offset + part.keyStatsAt() + 8 * std::size_t(c);
    } else if (column.meta.isNumber()) {
        located.kind = 'F';
        // Number statistics take 16 bytes per column, counted from the first number column. With 3
        // keys, column 5 is number 2, at offset 32.
        located.statsAt = part.offset + part.numberStatsAt() + 16 * std::size_t(c - part.keys);
    } else {
        located.kind = 'U';
        // Text statistics follow the keys and the numbers, at kSize bytes per column.
        located.statsAt = part.offset + part.textStatsAt() +
                          cgel::TextStats::kSize * std::size_t(c - part.keys - part.numbers);
    }
    return located;
}

bool prepareFilterDateOptions(DateTimeOptions& options, const QString& expression,
                              GlobalParameters* gp) {
    // Without global parameters, the reference time and date format are used as written.
    auto expand = [gp](const QString& text) { return gp ? gp->expandString2(text) : text; };
    const int prepared =
        options.prepare(expression, expand(options.referenceTime), expand(options.dateFormat));
    // An unreadable reference time only warns (level 2), and set-up goes on; a needed but missing
    // date format fails it.
    if (prepared == DateTimeOptions::kBadReferenceTime) {
        MainUI::addLog(2, QStringLiteral("Cannot parse Reference time. We will use "
                                         "1970-01-01T00:00:00.000 as reference time."));
    } else if (prepared == DateTimeOptions::kMissingDateFormat) {
        MainUI::addLog(1, QStringLiteral("Columnar Reader Error: Date format is unknown"));
        return false;
    }
    return true;
}

bool locateVar(const cgel::FileHeader& header, const cgel::RecordLayout& layout,
               const CInputVar& var, LocatedVar& located) {
    // Sets are searched in order and the first column with the name wins. Its storage index goes
    // to locateColumn, so the offsets follow storage order.
    for (std::size_t s = 0; s < header.sets.size(); ++s) {
        const auto& columns = header.sets[s].columns;
        for (std::uint32_t c = 0; c < columns.size(); ++c) {
            if (QString::fromStdU16String(columns[c].name) != var.column) continue;
            located = locateColumn(header, layout, s, c);
            return true;
        }
    }
    return false;
}

// Both slot vectors hold three slots per variable plus two for `_n_min` and `_n_max`. Two
// variables give 8 slots, all zero until build fills them.
BlockFilterDecider::BlockFilterDecider(const CFilterRows& config,
                                       const std::vector<LocatedVar>& located)
    : options_(config),
      vars_(config.inputVars),
      located_(located),
      addN_(config.addN),
      numbers_(3 * config.inputVars.size() + 2, 0.0),
      values_(3 * config.inputVars.size() + 2, mup::Value(0.0)) {}

std::unique_ptr<BlockFilterDecider> BlockFilterDecider::build(
    const CFilterRows& config, const std::vector<LocatedVar>& located, std::uint32_t firstBlockRows,
    GlobalParameters* gp) {
    std::unique_ptr<BlockFilterDecider> decider(new BlockFilterDecider(config, located));
    BlockFilterDecider& d = *decider;
    const QString expression = gp ? gp->expandString2(config.expression) : config.expression;

    // The lock is held until build returns. It covers the date options, the now constants and both
    // engine builds.
    std::lock_guard<std::mutex> lock(readColumnarFilterPreparationLock());
    if (!prepareFilterDateOptions(d.options_, expression, gp)) return nullptr;
    d.now_ = takeNowConstants(d.options_);
    // The trial evaluation sees the configured values and the first block's rows.
    for (std::size_t v = 0; v < d.vars_.size(); ++v) {
        d.numbers_[slotOf(v, kMin)] = d.vars_[v].numberMin;
        d.numbers_[slotOf(v, kMax)] = d.vars_[v].numberMax;
        const bool number = d.vars_[v].isNumber;
        d.values_[slotOf(v, kMin)] = number
                                         ? mup::Value(d.vars_[v].numberMin)
                                         : mup::Value(enginetext::fromQString(d.vars_[v].textMin));
        d.values_[slotOf(v, kMax)] = number
                                         ? mup::Value(d.vars_[v].numberMax)
                                         : mup::Value(enginetext::fromQString(d.vars_[v].textMax));
    }
    // In the trial, `_n_max` is the first block's row count, while `_n_min` and every has-missing
    // slot stay 0.
    d.numbers_[d.nSlot() + 1] = double(firstBlockRows);
    d.values_[d.nSlot() + 1] = mup::Value(double(firstBlockRows));
    // muparserx is built only when muparser refuses the expression. The result is null when both
    // fail; buildMixed has then logged why.
    if (d.buildNumeric(expression) || d.buildMixed(expression)) return decider;
    return nullptr;
}

bool BlockFilterDecider::buildNumeric(const QString& expression) {
    std::vector<NumberSymbol> symbols;
    for (std::size_t v = 0; v < vars_.size(); ++v) {
        // Text variables get no numeric symbols. An expression that names one is therefore unknown
        // to muparser and falls through to muparserx.
        if (!vars_[v].isNumber) continue;
        symbols.push_back(NumberSymbol{vars_[v].varNameMin, int(slotOf(v, kMin))});
        symbols.push_back(NumberSymbol{vars_[v].varNameMax, int(slotOf(v, kMax))});
        symbols.push_back(NumberSymbol{vars_[v].varNameHasNull, int(slotOf(v, kHasNull))});
    }
    if (addN_) {
        symbols.push_back(NumberSymbol{QStringLiteral("_n_min"), int(nSlot())});
        symbols.push_back(NumberSymbol{QStringLiteral("_n_max"), int(nSlot() + 1)});
    }
    EngineContext context;
    context.options = &options_;
    // The symbols address numbers_ by slot, so setValues only writes numbers_ for each block. The
    // vector's size is fixed at construction, which keeps these addresses valid.
    context.valueArea = numbers_.data();
    context.addN = false;
    context.now = &now_;
    try {
        numeric_ = makeNumericParser(expression, symbols, context);
        // The trial evaluation lets errors raised while evaluating also send the expression on to
        // muparserx.
        numeric_->Eval();
        return true;
    } catch (const mu::ParserError&) {
        // The mixed-type engine gets its chance; its message is the one users see.
        numeric_.reset();
        return false;
    }
}

bool BlockFilterDecider::buildMixed(const QString& expression) {
    // A seed other than -1 reseeds the options' generator and draws one value before the engine is
    // built.
    if (options_.seed != -1) {
        options_.randomGenerator().seed(std::mt19937::result_type(options_.seed));
        options_.randomGenerator()();
    }
    std::vector<MixedSymbol> symbols;
    for (std::size_t v = 0; v < vars_.size(); ++v) {
        // Here every variable is bound, text or number, each to the address of its slot in
        // values_.
        symbols.push_back(MixedSymbol{vars_[v].varNameMin, &values_[slotOf(v, kMin)]});
        symbols.push_back(MixedSymbol{vars_[v].varNameMax, &values_[slotOf(v, kMax)]});
        symbols.push_back(MixedSymbol{vars_[v].varNameHasNull, &values_[slotOf(v, kHasNull)]});
    }
    if (addN_) {
        symbols.push_back(MixedSymbol{QStringLiteral("_n_min"), &values_[nSlot()]});
        symbols.push_back(MixedSymbol{QStringLiteral("_n_max"), &values_[nSlot() + 1]});
    }
    EngineContext context;
    context.options = &options_;
    context.addN = false;
    context.now = &now_;
    try {
        // No trial evaluation is made here. Errors met later while evaluating reach verdict(),
        // which rejects the block.
        mixed_ = makeMixedParser(expression, symbols, nullptr, context);
        return true;
    } catch (const mup::ParserError& error) {
        MainUI::addLog(1, QStringLiteral("Error in expression:\n") +
                              QString::fromStdString(error.GetMsg()) +
                              QStringLiteral("\nAt position %1.").arg(error.GetPos()));
        mixed_.reset();
        return false;
    }
}

// Only the built engine's storage is written: numbers_ when muparser was built, values_ when
// muparserx was.
void BlockFilterDecider::setValues(const std::uint8_t* record, std::uint64_t firstRow,
                                   std::uint32_t rows) {
    const bool mixed = mixed_ != nullptr;
    for (std::size_t v = 0; v < vars_.size(); ++v) {
        const LocatedVar& at = located_[v];
        const std::uint8_t* stats = record + at.statsAt;
        // Any nonzero has-missing byte gives 1.
        const double hasNull = record[at.missingAt] != 0 ? 1.0 : 0.0;
        double min = 0;
        double max = 0;
        TextPair texts;
        if (at.kind == 'K') {
            min = keyNumber(loadLE32(stats));
            // The key minimum and maximum are little-endian, 4 bytes apart.
            max = keyNumber(loadLE32(stats + 4));
        } else if (at.kind == 'F') {
            // The doubles are stored as little-endian bit patterns, minimum then maximum.
            min = doubleFromBits(loadLE64(stats));
            max = doubleFromBits(loadLE64(stats + 8));
        } else {
            texts = textPair(stats);
            min = textNumber(texts.min, texts.present);
            max = textNumber(texts.max, texts.present);
        }
        if (!mixed) {
            numbers_[slotOf(v, kMin)] = min;
            numbers_[slotOf(v, kMax)] = max;
            numbers_[slotOf(v, kHasNull)] = hasNull;
            continue;
        }
        values_[slotOf(v, kHasNull)] = hasNull;
        // A number variable gets the statistic as read. A text variable over a text column gets
        // the stored texts, or the null text when they are absent. Over a key or number column it
        // gets numberText of the value, which is empty for the missing number.
        if (vars_[v].isNumber) {
            values_[slotOf(v, kMin)] = min;
            values_[slotOf(v, kMax)] = max;
        } else if (at.kind == 'U') {
            values_[slotOf(v, kMin)] =
                texts.present ? enginetext::fromQString(QString::fromStdU16String(texts.min))
                              : enginetext::nullText();
            values_[slotOf(v, kMax)] =
                texts.present ? enginetext::fromQString(QString::fromStdU16String(texts.max))
                              : enginetext::nullText();
        } else {
            values_[slotOf(v, kMin)] = enginetext::fromQString(numberText(min));
            values_[slotOf(v, kMax)] = enginetext::fromQString(numberText(max));
        }
    }
    const double nMin = double(firstRow);
    // `_n_max` is the rows before the block plus its own rows: firstRow 1000 with 250 rows gives
    // 1000 and 1250.
    const double nMax = double(firstRow + rows);
    if (mixed) {
        values_[nSlot()] = nMin;
        values_[nSlot() + 1] = nMax;
    } else {
        numbers_[nSlot()] = nMin;
        numbers_[nSlot() + 1] = nMax;
    }
}

bool BlockFilterDecider::keep(const std::uint8_t* record, std::uint64_t firstRow) {
    // The row count is read from the record itself.
    setValues(record, firstRow, cgel::recordRowCount(record));
    return verdict();
}

bool BlockFilterDecider::verdict() {
    double result = 0;
    try {
        if (numeric_) {
            result = numeric_->Eval();
        } else {
            const mup::IValue& value = mixed_->Eval();
            const char type = char(value.GetType());
            // A boolean result decides directly; a text or any other non-numeric type rejects the
            // block.
            if (type == 'b') return value.GetBool();
            if (type != 'f' && type != 'i') return false;
            result = value.GetFloat();
        }
    } catch (const mu::ParserError&) {
        // An evaluation error from either engine rejects the block rather than stopping the read.
        return false;
    } catch (const mup::ParserError&) {
        return false;
    }
    // 0 and the missing number reject the block; any other value keeps it.
    return result != 0.0 && !isMissingNumber(result);
}
