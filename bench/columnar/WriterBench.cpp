// ColumnarHDWriter throughput on the CgelBenchTable (id, cat, a, b, c, d, city, day), 5000-row
// blocks, written from in-memory rows, beside two limits measured in the same run:
// - RawSnappy: Snappy compression of the same column blocks on one thread (no statistics,
//   codecs, checksums or files), the work the writer spreads over its threads;
// - CopyValues: copying each row's values into block arrays, the writer's share on the
//   caller's thread.
// Counters: rows/s, MB/s of input values (the bytes of the values as they sit in the rows),
// file bytes.
//
// Rows: 10 M, or $QUINDARA_BENCH_ROWS.
// Peak memory: `bench_columnar_writer --rss-rows=N [--threads=T] [--out=FILE]` writes N rows in a
// fresh process and prints its peak RSS (run it for 1 M and 10 M rows); with --out the table is
// written to FILE and kept (its column set beside it), for the read benchmarks.
// Files go to $CGEL_BENCH_DIR (default: the system temp folder).
#include <benchmark/benchmark.h>

#include <snappy.h>
#include <sys/resource.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "BenchRows.h"
#include "CgelBenchTable.h"
#include "columnar/format/FileNaming.h"
#include "columnar/format/IntegerCodec.h"
#include "columnar/writer/ColumnarHDWriter.h"
#include "host/GlobalParameters.h"
#include "host/TextValue.h"

namespace {

constexpr int kBlockRows = 5000;
const std::int64_t kRows = benchRows(10'000'000);

CgelBenchTable& table() {
    static CgelBenchTable t;
    return t;
}

QString benchDir() {
    const QByteArray dir = qgetenv("CGEL_BENCH_DIR");
    return dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
}

struct WriteRun {
    std::uint64_t valueBytes = 0;
    std::uint64_t fileBytes = 0;
};

// Writes `rows` rows to `keptFile`, or to a temporary folder removed on return when it is empty.
WriteRun writeRows(std::int64_t rows, int threads, const QString& keptFile = QString()) {
    QTemporaryDir dir(benchDir() + "/cgel-bench-XXXXXX");
    const QString file = keptFile.isEmpty() ? dir.filePath("bench.cgel_quindara") : keptFile;
    GlobalParameters gp;
    gp.setRunningState(GlobalParameters::Running);
    CgelBenchTable& t = table();
    OneRow row;
    t.setUpRow(row);
    WriteRun run;
    ColumnarHDWriter writer;
    writer.openHD(file, kBlockRows, {}, &gp, threads);
    for (std::int64_t i = 0; i < rows; ++i) {
        run.valueBytes += t.fillRow(row, std::uint64_t(i));
        if (!writer.writeToHD(&row)) break;
    }
    writer.closeHD(GlobalParameters::Running);
    run.fileBytes =
        std::uint64_t(QFileInfo(file).size() + QFileInfo(cgel::columnSetFileName(file, 0)).size());
    return run;
}

void setCounters(benchmark::State& state, std::int64_t rows, std::uint64_t bytes) {
    const double n = double(rows) * double(state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["input_MB_per_s"] = benchmark::Counter(
        double(bytes) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Writer(benchmark::State& state) {
    table();
    WriteRun run;
    for (auto _ : state) run = writeRows(kRows, int(state.range(0)));
    setCounters(state, kRows, run.valueBytes);
    state.counters["file_MB"] = double(run.fileBytes) / 1e6;
}
BENCHMARK(BM_Writer)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The column blocks of the whole pool, as the writer gathers them: numbers 8 bytes, keys 4,
// texts their encoded bytes.
struct Blocks {
    std::vector<std::vector<std::string>> columns;  // [block][column]
    std::vector<std::uint64_t> valueBytes;          // per block
};

const Blocks& poolBlocks() {
    static const Blocks blocks = [] {
        Blocks b;
        CgelBenchTable& t = table();
        OneRow row;
        t.setUpRow(row);
        for (int first = 0; first + kBlockRows <= t.count(); first += kBlockRows) {
            std::vector<std::string> cols(std::size_t(t.columns()));
            std::uint64_t bytes = 0;
            for (int i = first; i < first + kBlockRows; ++i) {
                bytes += t.fillRow(row, std::uint64_t(i));
                for (int c = 0; c < t.columns(); ++c) {
                    const char* p = static_cast<const char*>(row.col(c));
                    const MetaInfo& m = row.getMetaType(c);
                    std::size_t n = m.isNumber() ? 8 : 4;
                    if (m.isText()) {
                        const textvalue::View v = textvalue::view(p);
                        n = v.missing ? 1 : textvalue::encodedSize(v.count);
                    }
                    cols[std::size_t(c)].append(p, n);
                }
            }
            b.columns.push_back(std::move(cols));
            b.valueBytes.push_back(bytes);
        }
        return b;
    }();
    return blocks;
}

void BM_RawSnappy(benchmark::State& state) {
    const Blocks& blocks = poolBlocks();
    std::string out;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (std::int64_t b = 0; b < kRows / kBlockRows; ++b) {
            const std::size_t k = std::size_t(b) % blocks.columns.size();
            for (const std::string& column : blocks.columns[k]) {
                snappy::Compress(column.data(), column.size(), &out);
                benchmark::DoNotOptimize(out.data());
            }
            bytes += blocks.valueBytes[k];
        }
    }
    setCounters(state, kRows, bytes);
}
BENCHMARK(BM_RawSnappy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyValues(benchmark::State& state) {
    CgelBenchTable& t = table();
    OneRow row;
    t.setUpRow(row);
    std::vector<cgel::AlignedBuffer<std::uint64_t>> arrays(std::size_t(t.columns()));
    for (auto& a : arrays) a.resize(kBlockRows);
    std::string texts[2];
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (std::int64_t i = 0; i < kRows; ++i) {
            const std::size_t r = std::size_t(i % kBlockRows);
            if (r == 0) texts[0].clear(), texts[1].clear();
            bytes += t.fillRow(row, std::uint64_t(i));
            for (int c = 0; c < 6; ++c) std::memcpy(&arrays[std::size_t(c)][r], row.col(c), 8);
            for (int c = 6; c < 8; ++c) {
                const textvalue::View v = textvalue::view(row.col(c));
                const std::size_t n = v.missing ? 1 : textvalue::encodedSize(v.count);
                texts[c - 6].append(static_cast<const char*>(row.col(c)), n);
            }
            benchmark::DoNotOptimize(arrays[0].data());
        }
    }
    setCounters(state, kRows, bytes);
}
BENCHMARK(BM_CopyValues)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int rssMode(std::int64_t rows, int threads, const QString& keptFile) {
    const WriteRun run = writeRows(rows, threads, keptFile);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows=%lld threads=%d file_bytes=%llu peak_rss_kib=%ld\n", (long long)rows, threads,
                (unsigned long long)run.fileBytes, usage.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t rssRows = -1;
    int threads = 2;
    QString keptFile;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rss-rows=", 11) == 0) rssRows = std::atoll(argv[i] + 11);
        if (std::strncmp(argv[i], "--threads=", 10) == 0) threads = std::atoi(argv[i] + 10);
        if (std::strncmp(argv[i], "--out=", 6) == 0) keptFile = QString::fromLocal8Bit(argv[i] + 6);
    }
    if (rssRows >= 0) return rssMode(rssRows, threads, keptFile);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
