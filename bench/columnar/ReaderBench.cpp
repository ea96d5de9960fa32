// ColumnarHDReader throughput on the 10-million-row (or $QUINDARA_BENCH_ROWS) CgelBenchTable (id,
// cat, a, b, c, d, city, day; 5000-row blocks, one column set), written once per process with
// ColumnarHDWriter:
// - ReadAll: every column, nBlockForward 2 and 8;
// - ReadOneColumn: the number column c alone;
// - ReadFiltered: a block filter (id_min < rows / 100) that keeps 1 % of the blocks;
// - DecodeLimit: the same blocks of every column (argument -1) or of column c alone (4) read and
//   decoded in one loop on one thread, without the reader's threads and hand-overs: what a
//   reader costs at the least.
// Every delivered value is read into a checksum, as a consumer would. Counters: rows/s, MB of
// column data read from disk; the CPU column is the whole process's (all threads).
// Files go to $CGEL_BENCH_DIR (default: the system temp folder).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <memory>

#include "BenchRows.h"
#include "CgelBenchTable.h"
#include "columnar/actions/CFilterRows.h"
#include "columnar/format/BlockRecord.h"
#include "columnar/format/CompressedUnit.h"
#include "columnar/format/FileHeader.h"
#include "columnar/format/FileNaming.h"
#include "columnar/format/IntegerCodec.h"
#include "columnar/reader/ColumnarHDReader.h"
#include "columnar/reader/TextBlockLayout.h"
#include "columnar/writer/ColumnarHDWriter.h"
#include "host/ActionItem.h"
#include "host/GlobalParameters.h"
#include "host/LittleEndian.h"
#include "host/TextValue.h"

namespace {

// Rows per block for the writer, and the row count for which DecodeLimit sizes its buffers;
// 10,000,000 rows make 2000 blocks.
constexpr int kBlockRows = 5000;
const std::int64_t kRows = benchRows(10'000'000);

// An unset or empty variable falls back to the temp folder; a set value is decoded with the local
// 8-bit encoding.
QString benchDir() {
    const QByteArray dir = qgetenv("CGEL_BENCH_DIR");
    return dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
}

// The table, written on first use and removed at exit.
struct BenchTable {
    // The XXXXXX part becomes a unique suffix. QTemporaryDir removes the folder and its contents
    // when destroyed, which for the static table happens at process exit.
    QTemporaryDir dir{benchDir() + "/cgel-read-bench-XXXXXX"};
    QString file;
    BenchTable() {
        file = dir.filePath("bench.cgel_quindara");
        GlobalParameters gp;
        gp.setRunningState(GlobalParameters::Running);
        CgelBenchTable table;
        OneRow row;
        table.setUpRow(row);
        ColumnarHDWriter writer;
        writer.openHD(file, kBlockRows, {}, &gp, 2);
        for (std::int64_t i = 0; i < kRows; ++i) {
            table.fillRow(row, std::uint64_t(i));
            // A failed write stops the fill early, and closeHD still runs on what was written.
            if (!writer.writeToHD(&row)) break;
        }
        writer.closeHD(GlobalParameters::Running);
    }
};

const BenchTable& benchTable() {
    // Built on the first call and shared afterwards. Each benchmark calls it before its timing
    // loop, so writing the table is never timed.
    static const BenchTable table;
    return table;
}

// Folds one value into the checksum, by its type.
inline std::uint64_t fold(std::uint64_t sum, const void* value, const MetaInfo& meta) {
    if (meta.isNumber()) {
        std::uint64_t bits;
        std::memcpy(&bits, value, 8);
        return sum * 31 + bits;
    }
    if (meta.isKey()) {
        std::uint32_t key;
        std::memcpy(&key, value, 4);
        return sum * 31 + key;
    }
    const textvalue::View text = textvalue::view(value);
    return sum * 31 + text.count + (text.count ? text.units[0] : 0);
}

void setCounters(benchmark::State& state, std::uint64_t rows, std::uint64_t bytes) {
    // A rate counter: the rows of one pass times the iteration count, divided by the benchmark's
    // measured time, gives rows per second.
    state.counters["rows_per_s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rows"] = double(rows);
    state.counters["read_MB"] = double(bytes) / 1e6;
}

void readWithReader(benchmark::State& state, const QStringList& columns, BlockFilter* filter) {
    const BenchTable& table = benchTable();
    GlobalParameters gp;
    gp.setRunningState(GlobalParameters::Running);
    PinOutMetaData meta;
    std::uint64_t rows = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        ColumnarHDReader reader(&meta);
        // The argument becomes the reader's nBlockForward (2 or 8). A new reader each iteration
        // means every pass includes opening and closing.
        reader.open(&gp, table.file, columns, filter, int(state.range(0)), false, false);
        std::uint64_t sum = 0;
        rows = 0;
        // A consumer learns the column types once, as the one-loop limit does.
        std::vector<MetaInfo> metas;
        while (const OneRow* row = reader.nextRow()) {
            // With no rows the type list stays empty and nothing is folded.
            if (metas.empty()) {
                for (int c = 0; c < row->numberOfColumns(); ++c)
                    metas.push_back(row->getMetaType(c));
            }
            for (std::size_t c = 0; c < metas.size(); ++c)
                sum = fold(sum, row->col(int(c)), metas[c]);
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        bytes = reader.bytesRead();
        // A reader error marks the run as failed; the reader is still closed for this pass.
        if (reader.status() != 0) state.SkipWithError("the reader failed");
        reader.close();
    }
    setCounters(state, rows, bytes);
}

void BM_ReadAll(benchmark::State& state) {
    readWithReader(state, {}, nullptr);
}
BENCHMARK(BM_ReadAll)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_ReadOneColumn(benchmark::State& state) {
    readWithReader(state, {QStringLiteral("c")}, nullptr);
}
BENCHMARK(BM_ReadOneColumn)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_ReadFiltered(benchmark::State& state) {
    CFilterRows filter;
    // With 10,000,000 rows the expression is id_min < 100000. The id column's min, max and
    // has-null variables take their default names, and the expression reads the min one.
    filter.expression = QStringLiteral("id_min < %1").arg(kRows / 100);
    CInputVar id;
    id.column = QStringLiteral("id");
    id.varNameMin = id.defaultNameMin();
    id.varNameMax = id.defaultNameMax();
    id.varNameHasNull = id.defaultNameHasNull();
    filter.inputVars.push_back(id);
    readWithReader(state, {}, &filter);
}
BENCHMARK(BM_ReadFiltered)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Every block of every column (or of the one column numbered by the argument) read and decoded
// on this thread, values folded as above.
void BM_DecodeLimit(benchmark::State& state) {
    // -1 decodes every column; any other value is the single column index decoded, 4 being c.
    const std::int64_t onlyColumn = state.range(0);
    using namespace cgel;
    const BenchTable& table = benchTable();
    QFile main(table.file);
    // The column data sits in set 0's file, named from the main file. The main file holds the
    // header and the chunked block records and is read whole into memory once, before timing.
    QFile set(columnSetFileName(table.file, 0));
    if (!main.open(QIODevice::ReadOnly) || !set.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot open the table");
        return;
    }
    const QByteArray mainBytes = main.readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(mainBytes.constData());
    FileHeader header;
    if (parseHeader(data, std::size_t(mainBytes.size()), header) != CgelStatus::kOk) {
        state.SkipWithError("bad header");
        return;
    }
    const RecordLayout layout = RecordLayout::of(header);
    const ColumnSet& columns = header.sets[0];
    // Type 0 serves unsorted key columns and type 1 every other key category, chosen per column
    // below.
    auto keyCodec = makeIntegerCodec(0);
    auto sortedCodec = makeIntegerCodec(1);
    std::vector<std::uint8_t> records(header.chunkSize);
    std::vector<ColumnExtent> extents;
    std::vector<std::uint8_t> raw;
    std::size_t largest = 0;
    // scratch and out must hold the largest decoded body of any column, which is taken from the
    // header's maxDecoded entries.
    for (std::size_t c = 0; c < columns.columns.size(); ++c)
        largest = std::max<std::size_t>(largest, columns.maxDecoded[c]);
    // Key columns decode from the codec's words, which may take more than 4 bytes per row.
    largest = std::max(largest, 4 * maxEncodedWords(kBlockRows));
    // Byte sizes become 32-bit words, rounded up with one to spare: 40,000 bytes gives 10,001
    // words, and so does 40,001.
    AlignedBuffer<std::uint32_t> scratch(largest / 4 + 1);
    // out takes a whole block's text layout, sized by textLayoutCapacity from the largest body and
    // kBlockRows; number and key columns decode into it too.
    AlignedBuffer<std::uint32_t> out(textLayoutCapacity(largest, kBlockRows) / 4 + 1);
    std::vector<std::size_t> offsets(kBlockRows);
    std::uint64_t rows = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        rows = 0;
        bytes = 0;
        std::uint64_t sum = 0;
        int failures = 0;
        // The walk starts right after the header. Each chunk begins with a head giving its payload
        // length, and an end-marker head ends the pass.
        std::size_t at = header.byteSize();
        for (;;) {
            const ChunkHead head = readChunkHead(data + at);
            if (head.isEndMarker()) break;
            std::size_t count = 0;
            // Unpacks the chunk's block records, layout.size bytes each, into records; count
            // receives how many there are.
            readMetaChunk(head, data + at + kChunkHeadSize, head.length, layout.size,
                          records.data(), records.size(), count);
            at += kChunkHeadSize + head.length;
            for (std::size_t r = 0; r < count; ++r) {
                const std::uint8_t* record = records.data() + r * layout.size;
                const std::uint32_t n = recordRowCount(record);
                // Part 0 of the record gives each column's offset and length in the set file, with
                // the set file's size passed in.
                PartView(layout.parts[0], record + layout.parts[0].offset)
                    .columnExtents(std::uint64_t(set.size()), extents);
                for (std::uint32_t c = 0; c < columns.columns.size(); ++c) {
                    // Skipped columns are neither read nor counted in bytes, so the argument-4
                    // case reports only the c column's bytes.
                    if (onlyColumn >= 0 && c != std::uint64_t(onlyColumn)) continue;
                    raw.resize(extents[c].length);
                    set.seek(qint64(extents[c].offset));
                    // Every pass reads each column body from the set file again, so the file reads
                    // are part of the timed cost.
                    set.read(reinterpret_cast<char*>(raw.data()), qint64(raw.size()));
                    bytes += raw.size();
                    const ColumnCategory category = columns.columns[c].category();
                    const MetaInfo& meta = columns.columns[c].meta;
                    std::size_t length = 0;
                    auto* scratchBytes = reinterpret_cast<std::uint8_t*>(scratch.data());
                    auto* outBytes = reinterpret_cast<std::uint8_t*>(out.data());
                    // Number columns decode straight into out at 8 bytes per row; text and key
                    // columns decode into scratch first and take a second step into out.
                    if (category == ColumnCategory::kNumber) {
                        failures += readColumnBody(raw.data(), raw.size(), outBytes, 4 * out.size(),
                                                   length) != CgelStatus::kOk;
                        for (std::uint32_t i = 0; i < n; ++i)
                            sum = fold(sum, outBytes + 8 * i, meta);
                    } else if (category == ColumnCategory::kText) {
                        failures += readColumnBody(raw.data(), raw.size(), scratchBytes,
                                                   4 * scratch.size(), length) != CgelStatus::kOk;
                        // Spreads the block's n texts from the decoded body into out and stores
                        // where each begins in offsets; false counts as one failure.
                        failures +=
                            !layOutTextBlock(scratchBytes, length, n, outBytes, offsets.data());
                        for (std::uint32_t i = 0; i < n; ++i)
                            sum = fold(sum, outBytes + offsets[i], meta);
                    } else {
                        failures += readColumnBody(raw.data(), raw.size(), scratchBytes,
                                                   4 * scratch.size(), length) != CgelStatus::kOk;
                        // Decoded keys land in out at 4 bytes per row.
                        IntegerCodec& codec =
                            category == ColumnCategory::kUnsortedKey ? *keyCodec : *sortedCodec;
                        failures += decodeKeyColumn(codec, category, scratch.data(), length, n,
                                                    out.data(), out.size()) != CgelStatus::kOk;
                        for (std::uint32_t i = 0; i < n; ++i)
                            sum = fold(sum, outBytes + 4 * i, meta);
                    }
                }
                // Rows are counted once per block, not once per column, so the one-column case
                // reports the same row count.
                rows += n;
            }
        }
        benchmark::DoNotOptimize(sum);
        // Failures are summed over the whole pass, so a bad block does not stop the walk; any
        // failure marks the run as failed afterwards.
        if (failures != 0) state.SkipWithError("a block did not decode");
    }
    setCounters(state, rows, bytes);
}
BENCHMARK(BM_DecodeLimit)
    ->Arg(-1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
