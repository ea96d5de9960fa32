// Rows per second of the per-row input conversion, for 1, 3 and 5 bound columns of one type,
// with the form chosen at preparation (specialised up to 5 columns) and with the general loop.
#include <benchmark/benchmark.h>

#include <QString>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "actions/InputConversion.h"
#include "host/OneRow.h"
#include "host/RowBuffer.h"

namespace {

constexpr int kRows = 4096;
constexpr int kMaxColumns = 5;

// kRows rows of kMaxColumns columns of one meta type, with values of ordinary sizes.
class RowSet {
  public:
    // Every column of every row gets the same meta type. buffer_, declared before rows_, supplies
    // the value bytes, so it is built before the rows and destroyed after them.
    explicit RowSet(char meta) : rows_(kRows) {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> number(-1e6, 1e6);
        std::uniform_int_distribution<std::uint32_t> key(0, 4000000000u);
        for (OneRow& row : rows_) {
            row.setNumberOfColumns(kMaxColumns);
            for (int c = 0; c < kMaxColumns; ++c) {
                row.setMetaType(c, MetaInfo(meta));
                // A number is drawn for every column, key type included; text columns hold it with
                // three decimals, so 1234.5 becomes "1234.500".
                const double value = number(rng);
                if (meta == 'K')
                    row.setCol(c, buffer_.bytesFromKey(key(rng)));
                else if (meta == 'F')
                    row.setCol(c, buffer_.bytesFromNumber(value));
                else
                    row.setCol(c, buffer_.bytesFromQString(QString::number(value, 'f', 3)));
            }
        }
    }
    const std::vector<OneRow>& rows() const { return rows_; }

  private:
    RowBuffer buffer_;
    std::vector<OneRow> rows_;
};

const RowSet& rowSet(char meta) {
    // Function-local statics: all three sets are built on the first call and shared by every later
    // benchmark. Any meta but 'K' or 'F' gets the text set.
    static const RowSet keys('K'), doubles('F'), texts('U');
    return meta == 'K' ? keys : meta == 'F' ? doubles : texts;
}

// state.range(0): bound columns; state.range(1): 1 to force the general loop.
template <char Meta>
void convertRows(benchmark::State& state) {
    // Columns 0 to count-1 go in the list for Meta's kind (keys first, numbers second, others
    // third) and the other lists stay empty; the results land in slotValues.
    const int count = static_cast<int>(state.range(0));
    std::vector<int> columns;
    for (int c = 0; c < count; ++c) columns.push_back(c);
    const std::vector<int> none;
    std::array<double, kMaxColumns> slotValues{};
    InputConversion conversion =
        makeInputConversion(Meta == 'K' ? columns : none, Meta == 'F' ? columns : none,
                            Meta == 'K' || Meta == 'F' ? none : columns, slotValues.data());
    // Argument 1 swaps in the general loop after preparation, so the same conversion runs without
    // the specialised form.
    if (state.range(1) != 0) conversion.convertNumbers = &convertNumbersInLoop;

    const std::vector<OneRow>& rows = rowSet(Meta).rows();
    for (auto _ : state) {
        for (const OneRow& row : rows) {
            convertInputs(conversion, row);
            // DoNotOptimize per row and ClobberMemory per pass keep the compiler from dropping the
            // conversion's stores.
            benchmark::DoNotOptimize(slotValues.data());
        }
        benchmark::ClobberMemory();
    }
    // One item per row and kRows per pass, so items per second is rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void columnCounts(benchmark::internal::Benchmark* bench) {
    // Six cases per type: 1, 3 and 5 columns, each with loop 0 and loop 1.
    bench->ArgNames({"columns", "loop"});
    for (int loop : {0, 1})
        for (int count : {1, 3, 5}) bench->Args({count, loop});
}

BENCHMARK_TEMPLATE(convertRows, 'K')->Name("keys")->Apply(columnCounts);
BENCHMARK_TEMPLATE(convertRows, 'F')->Name("doubles")->Apply(columnCounts);
BENCHMARK_TEMPLATE(convertRows, 'U')->Name("texts")->Apply(columnCounts);

}  // namespace

BENCHMARK_MAIN();
