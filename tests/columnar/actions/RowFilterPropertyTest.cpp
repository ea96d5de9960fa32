// The row filter against the compiled expression, row by row: random tables (keys, numbers and
// texts; sorted and unsorted; missing values, NaN of both signs, infinities, -0; several
// blocks, chunks and column sets) read with random row filters of the filter language. The
// rows delivered must be, in order, exactly those for which the same expression compiled by
// CompiledExpression is true; every block the derived block filter skips must hold no passing
// row, and every block it says passes whole must pass whole.
//
// ROWFILTER_SEED and ROWFILTER_COUNT change the run (defaults 1 and 300 tables).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "TableFixture.h"
#include "actions/ColumnToNumber.h"
#include "actions/ExpressionEngines.h"
#include "columnar/actions/CRowFilter.h"
#include "columnar/actions/RowFilterProgram.h"
#include "columnar/reader/ColumnarHDReader.h"
#include "functions/Environment.h"
#include "host/GlobalParameters.h"

namespace {

using fixture::Table;
using Rng = std::mt19937;

// An unset variable gives the fallback, but text strtoull cannot read gives 0. For example,
// ROWFILTER_COUNT=abc runs no tables, and the final skipped and whole checks then fail.
std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Uniform over 0..n-1, so n must be at least 1.
int pick(Rng& rng, int n) {
    return int(std::uniform_int_distribution<int>(0, n - 1)(rng));
}

// True for percent of the 100 equally likely outcomes; for example, chance(rng, 30) holds when
// pick returns 0..29.
bool chance(Rng& rng, int percent) {
    return pick(rng, 100) < percent;
}

// Each of the six edge values is equally likely: missing, two NaN bit patterns, both infinities
// and negative zero.
double special(Rng& rng) {
    switch (pick(rng, 6)) {
        case 0:
            return missingNumber();
        case 1:
            return doubleFromBits(0xFFF8000000000000ull);  // the module's NaN, sign bit set
        case 2:
            return doubleFromBits(0x7FF8000000000000ull);  // a NaN of the other sign
        case 3:
            return std::numeric_limits<double>::infinity();
        case 4:
            return -std::numeric_limits<double>::infinity();
        default:
            return -0.0;
    }
}

// In 30% of draws the value is one of the special values; otherwise it comes from a fixed list
// that holds both zeros and a very large magnitude.
double paletteNumber(Rng& rng) {
    static const double values[] = {0.0, -0.0, 1.0, -1.0, 2.0, 2.5, 3.0, 10.0, -7.25, 100.0, 1e300};
    if (chance(rng, 30)) return special(rng);
    return values[pick(rng, int(std::size(values)))];
}

// The palette includes the top of the uint32 range, which the sorted fill below also uses for its
// missing keys.
std::uint32_t paletteKey(Rng& rng) {
    static const std::uint32_t keys[] = {0,  1,  2,           3,           5,
                                         10, 20, 4294967293u, 4294967294u, 4294967295u};
    return keys[pick(rng, int(std::size(keys)))];
}

// In 12% of draws the cell is missing text. The other texts probe number parsing: padding, signs,
// words, empty text, partial numbers and exponents.
std::optional<std::u16string> paletteText(Rng& rng) {
    static const char16_t* texts[] = {u"1",    u"2.5",  u" 3 ",  u"-0",   u"0",   u"nan",
                                      u"inf",  u"-inf", u"null", u"NULL", u"",    u"abc",
                                      u"12ab", u"1e3",  u"10",   u"-2",   u"0.5", u"x1"};
    if (chance(rng, 12)) return std::nullopt;
    return std::u16string(texts[pick(rng, int(std::size(texts)))]);
}

// A column of n values: a palette at random, or rising values with a few specials.
void fillColumn(Rng& rng, Table& t, std::size_t position, bool sortedKey, bool descending) {
    const char type = t.columns[position].type;
    const std::size_t n = t.rows.size();
    // Whether the column rises, and its step, are drawn once per column, not per row.
    const bool rising = chance(rng, 50);
    const double step = chance(rng, 50) ? 0.5 : 3.0;
    // Between 0 and 2 leading (or trailing) missing keys in a sorted key column.
    const std::size_t missingRun = std::size_t(pick(rng, 3));
    for (std::size_t r = 0; r < n; ++r) {
        fixture::Value value;
        if (type == 'K') {
            if (sortedKey) {
                // Missing keys first in an ascending column, last in a descending one.
                const std::size_t i = descending ? n - 1 - r : r;
                const std::uint32_t key =
                    i < missingRun ? 4294967295u : std::uint32_t((i - missingRun) * step);
                value = key;
            } else {
                // An unsorted key column rises with about one value in ten replaced from the
                // palette, so it is almost but not exactly ordered.
                value = rising && !chance(rng, 10) ? std::uint32_t(r * step) : paletteKey(rng);
            }
        } else if (type == 'F') {
            // Rising numbers start at -10, so a column crosses zero and the comparison constants.
            value = rising && !chance(rng, 12) ? double(r) * step - 10.0 : paletteNumber(rng);
        } else {
            // Rising text holds the decimal form of the number, so it parses back to r*step-5.
            value = rising && !chance(rng, 12)
                        ? std::optional<std::u16string>(
                              QString::number(double(r) * step - 5.0).toStdU16String())
                        : paletteText(rng);
        }
        // Cells are appended, so columns must be filled in position order for each row's cell to
        // land at index position.
        t.rows[r].push_back(value);
    }
}

Table randomTable(Rng& rng) {
    static const char* names[] = {"a", "b", "c", "d", "e"};
    static const char types[] = {'K', 'F', 'U'};
    Table t;
    // Blocks hold 3 to 9 rows and chunks 1 to 3 records; the table has 2 to 5 columns.
    t.rowsPerBlock = std::uint32_t(3 + pick(rng, 7));
    t.recordsPerChunk = std::size_t(1 + pick(rng, 3));
    const int count = 2 + pick(rng, 4);
    // The first `sets` columns take sets 0..sets-1, so every set has at least one column; later
    // columns join a random existing set.
    const int sets = 1 + pick(rng, std::min(count, 3));
    for (int c = 0; c < count; ++c) {
        t.columns.push_back(fixture::Column{QString::fromLatin1(names[c]), types[pick(rng, 3)],
                                            c < sets ? c : pick(rng, sets)});
    }
    int sortedColumn = -1;
    bool descending = false;
    if (chance(rng, 50)) {
        // The last key column wins. A table with no key column stays unsorted even when the 50%
        // draw chose sorting.
        for (int c = 0; c < count; ++c)
            if (t.columns[std::size_t(c)].type == 'K') sortedColumn = c;
        if (sortedColumn >= 0) {
            descending = chance(rng, 40);
            t.sort.keys.push_back(SortInfos::Key{
                sortedColumn, descending ? SortInfos::kDescending : SortInfos::kAscending});
        }
    }
    // Between 1 and 70 rows, so a table can be smaller than one block.
    t.rows.resize(std::size_t(1 + pick(rng, 70)));
    for (int c = 0; c < count; ++c)
        fillColumn(rng, t, std::size_t(c), c == sortedColumn, descending);
    return t;
}

// A random expression of the filter language over `names`, fully parenthesised.
std::string randomOperand(Rng& rng, const std::vector<std::string>& names, int depth) {
    static const char* constants[] = {"0",  "1",   "2",     "2.5",  "3",
                                      "10", "0.5", "_null", "_nan", "_infinity"};
    static const char* binary[] = {
        "+", "-", "*", "/", "<", "<=", ">", ">=", "==", "!=", "&&", "||"};
    static const char* unary[] = {"-", "!"};
    static const char* calls1[] = {"isNuLL", "abs", "floor"};
    static const char* calls2[] = {"nvl", "min", "max"};
    // Leaves appear at depth 0 or with 30% chance at any depth; 60% of leaves are column names and
    // the rest constants.
    if (depth == 0 || chance(rng, 30)) {
        if (chance(rng, 60)) return names[std::size_t(pick(rng, int(names.size())))];
        return constants[pick(rng, int(std::size(constants)))];
    }
    const std::string a = randomOperand(rng, names, depth - 1);
    // Cases 0, 1 and 2 each have odds of 1 in 8, so binary operators make up the remaining 5 in 8.
    switch (pick(rng, 8)) {
        case 0:
            return std::string("(") + unary[pick(rng, 2)] + a + ")";
        case 1:
            return std::string(calls1[pick(rng, 3)]) + "(" + a + ")";
        case 2:
            return std::string(calls2[pick(rng, 3)]) + "(" + a + ", " +
                   randomOperand(rng, names, depth - 1) + ")";
        default:
            return "(" + a + " " + binary[pick(rng, int(std::size(binary)))] + " " +
                   randomOperand(rng, names, depth - 1) + ")";
    }
}

// Mostly comparisons of columns with constants joined by && and ||, as filters are written;
// sometimes any expression.
std::string randomFilter(Rng& rng, const std::vector<std::string>& names) {
    // 30% of filters are arbitrary expressions of depth up to 3. The rest are one to three terms
    // shaped like "a < (b + 1) && c != _null".
    if (chance(rng, 30)) return randomOperand(rng, names, 3);
    static const char* comparisons[] = {"<", "<=", ">", ">=", "==", "!="};
    static const char* joins[] = {" && ", " || "};
    std::string text;
    const int terms = 1 + pick(rng, 3);
    for (int i = 0; i < terms; ++i) {
        if (i > 0) text += joins[pick(rng, 2)];
        const std::string left = chance(rng, 75) ? names[std::size_t(pick(rng, int(names.size())))]
                                                 : randomOperand(rng, names, 2);
        text += left + " " + comparisons[pick(rng, 6)] + " " + randomOperand(rng, names, 1);
    }
    return text;
}

// Gives the number the compiled expression is fed for a cell. Doubles pass unchanged, keys go
// through numberFromKeyColumn, and missing text becomes the missing number. Text that
// parseNumberText rejects becomes NaN.
double rowNumber(const fixture::Value& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* k = std::get_if<std::uint32_t>(&value)) return numberFromKeyColumn(k);
    const auto& text = std::get<std::optional<std::u16string>>(value);
    if (!text) return missingNumber();
    bool ok = false;
    const double number = parseNumberText(text->data(), int(text->size()), ok);
    return ok ? number : nanNumber();
}

// A user block filter that keeps every block and records, for each, the verdict of the row
// filter's derived decider (built for the same table as the reader's).
class VerdictRecorder : public BlockFilter {
  public:
    explicit VerdictRecorder(CRowFilter& rowFilter) : rowFilter_(rowFilter) {}

    // Builds the same RowFilterProgram the reader derives from the row filter's expression. When
    // the build fails, no decider is returned.
    std::unique_ptr<BlockDecider> setUp(const cgel::FileHeader& header,
                                        const cgel::RecordLayout& layout, std::uint32_t,
                                        GlobalParameters* gp) override {
        auto program = RowFilterProgram::build(rowFilter_.expression, rowFilter_, header, layout,
                                               QStringLiteral("t"), gp);
        if (!program) return nullptr;
        return std::make_unique<Decider>(program->makeDecider(), verdicts);
    }

    // One entry per block: the first row of the block and the derived verdict, in the order the
    // reader offered them.
    std::vector<std::pair<std::uint64_t, exprjit::BlockVerdict>> verdicts;  // first row, verdict

  private:
    class Decider : public BlockDecider {
      public:
        Decider(std::unique_ptr<RowFilterBlockDecider> derived,
                std::vector<std::pair<std::uint64_t, exprjit::BlockVerdict>>& out)
            : derived_(std::move(derived)), out_(out) {}
        // Always keeps the block, so recording verdicts never changes which rows the reader
        // delivers.
        bool keep(const std::uint8_t* record, std::uint64_t firstRow) override {
            out_.emplace_back(firstRow, derived_->verdict(record));
            return true;
        }

      private:
        std::unique_ptr<RowFilterBlockDecider> derived_;
        std::vector<std::pair<std::uint64_t, exprjit::BlockVerdict>>& out_;
    };
    CRowFilter& rowFilter_;
};

std::string describe(const Table& t) {
    std::string s = "rowsPerBlock " + std::to_string(t.rowsPerBlock) + ", rows " +
                    std::to_string(t.rows.size()) + ", columns";
    for (const fixture::Column& c : t.columns)
        s += " " + c.name.toStdString() + ":" + c.type + "@" + std::to_string(c.set);
    if (!t.sort.keys.empty())
        s += ", sorted by column " + std::to_string(t.sort.keys[0].column) +
             (t.sort.keys[0].order == SortInfos::kAscending ? " ascending" : " descending");
    return s;
}

TEST(RowFilterProperty, DeliversExactlyTheRowsTheCompiledExpressionPasses) {
    const std::uint64_t seed = environmentNumber("ROWFILTER_SEED", 1);
    const std::uint64_t count = environmentNumber("ROWFILTER_COUNT", 300);
    // Only the low 32 bits of the seed reach the generator.
    Rng rng{std::uint32_t(seed)};
    QTemporaryDir dir;
    GlobalParameters gp;
    std::uint64_t filters = 0, refused = 0, blocks = 0, skipped = 0, whole = 0;

    // The loop stops at the first failure, so the trace describes the first failing table and
    // filter.
    for (std::uint64_t n = 0; n < count && !HasFailure(); ++n) {
        const Table table = randomTable(rng);
        const QString file = dir.filePath(QStringLiteral("t%1.cgel").arg(n));
        const fixture::Written written = fixture::writeTable(file, table);
        std::vector<std::string> names;
        std::vector<NumberSymbol> symbols;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            names.push_back(table.columns[c].name.toStdString());
            // Each symbol numbers its column by position, matching data[c] in the evaluation loop
            // below.
            symbols.push_back(NumberSymbol{table.columns[c].name, int(c)});
        }
        exprjit::CompilerContext context;
        ASSERT_EQ(defineCompilerSymbols(context, symbols, false, NowConstants{}, nullptr),
                  exprjit::kErrorOk);

        // Three filters per table. The second (e == 1) reads without the recorder, checking the
        // row filter when no user block filter is present.
        for (int e = 0; e < 3 && !HasFailure(); ++e) {
            const std::string text = randomFilter(rng, names);
            SCOPED_TRACE("table " + std::to_string(n) + " (" + describe(table) +
                         "), filter: " + text);
            exprjit::CompiledExpression expression;
            const bool compiles =
                expression.compile(context, text, exprjit::kOptionFilterOperators) ==
                exprjit::kErrorOk;
            // passes stays all false when the text does not compile; that case is checked against
            // the reader's refusal instead.
            std::vector<bool> passes(table.rows.size());
            std::vector<double> data(table.columns.size());
            for (std::size_t r = 0; r < table.rows.size() && compiles; ++r) {
                for (std::size_t c = 0; c < data.size(); ++c) data[c] = rowNumber(table.rows[r][c]);
                double value = 0;
                expression.evaluate(&value, data.data());
                // A row passes unless the result is the missing number or equals zero.
                passes[r] = !isMissingNumber(value) && value != 0.0;
            }

            // Some columns requested, in any order, or all of them.
            QStringList requested;
            for (const std::string& name : names)
                if (chance(rng, 50))
                    requested.insert(pick(rng, int(requested.size()) + 1),
                                     QString::fromStdString(name));
            CRowFilter rowFilter;
            rowFilter.expression = QString::fromStdString(text);
            VerdictRecorder recorder(rowFilter);
            const bool record = e != 1;
            PinOutMetaData meta;
            fixture::CapturedLog log;
            ColumnarHDReader reader(&meta);
            reader.open(&gp, written.mainFile, requested, record ? &recorder : nullptr,
                        1 + pick(rng, 3), false, false, &rowFilter);
            const fixture::ReadResult result = fixture::readAll(reader);
            // Text the expression compiler rejects must also make the reader fail, with status 5
            // and no rows.
            if (!compiles) {
                ++refused;
                EXPECT_EQ(reader.status(), 5);
                EXPECT_TRUE(result.rows.empty());
                continue;
            }
            ++filters;
            ASSERT_EQ(reader.status(), 0) << log.lines.join('\n').toStdString();
            // The table is projected onto the delivered column names, so expected rows have the
            // reader's column order.
            const std::vector<fixture::Row> all = fixture::project(table, result.names);
            std::vector<fixture::Row> expected;
            for (std::size_t r = 0; r < all.size(); ++r)
                if (passes[r]) expected.push_back(all[r]);
            EXPECT_TRUE(fixture::sameRows(result.rows, expected))
                << result.rows.size() << " rows delivered, " << expected.size() << " expected";

            if (!record) continue;
            // One verdict per block, rounding up; for example, 70 rows at 9 per block gives 8
            // verdicts.
            EXPECT_EQ(recorder.verdicts.size(),
                      (table.rows.size() + table.rowsPerBlock - 1) / table.rowsPerBlock);
            for (const auto& [first, verdict] : recorder.verdicts) {
                ++blocks;
                // The last block may be short; for example, first row 63 with 9 rows per block
                // ends at 70, not 72.
                const std::size_t end =
                    std::min<std::size_t>(table.rows.size(), first + table.rowsPerBlock);
                std::size_t passing = 0;
                for (std::size_t r = first; r < end; ++r) passing += passes[r] ? 1 : 0;
                // Any other verdict makes no claim about the block and is not checked.
                if (verdict == exprjit::BlockVerdict::kNoRowPasses) {
                    ++skipped;
                    EXPECT_EQ(passing, 0u) << "block at row " << first << " skipped";
                } else if (verdict == exprjit::BlockVerdict::kEveryRowPasses) {
                    ++whole;
                    EXPECT_EQ(passing, end - first) << "block at row " << first << " passed whole";
                }
            }
        }
    }
    // The run proves something only when the analysis decided blocks both ways.
    EXPECT_GT(skipped, 0u);
    EXPECT_GT(whole, 0u);
    // The counts show how much the seed exercised, including how many filters were refused and how
    // many blocks each verdict covered.
    std::printf(
        "seed %llu: %llu filters (%llu refused), %llu blocks judged: %llu skipped, %llu "
        "passed whole\n",
        (unsigned long long)seed, (unsigned long long)filters, (unsigned long long)refused,
        (unsigned long long)blocks, (unsigned long long)skipped, (unsigned long long)whole);
}

}  // namespace
