// ReadColumnarGel's row filter against reading everything and filtering with FilterRows, on a
// 10-million-row (or $QUINDARA_BENCH_ROWS) table sorted by the key `day` (yyyymmdd, the days of
// 2023-01-01 .. 2024-12-31 spread evenly over the rows) with `amount` (uniform [0, 200)),
// `qty` (key 1..100), `price` (uniform [0, 50)) and `city` (one of 8 names), 5000-row blocks,
// written once per process with ColumnarHDWriter. The filter is one week of March 2024 and
// amount > 100:
// - RowFilterGraph: ReadColumnarGel with <RowFilter> -> a sink reading every value;
// - FilterRowsGraph: ReadColumnarGel reading every row -> FilterRows (compiled) -> the sink;
// - RowFilterReader: ColumnarHDReader with the row filter alone; read_fraction is the bytes it
//   read from the column-set files over the bytes of every block.
// The row filter is held to read_fraction <= 3 % and FilterRowsGraph / RowFilterGraph >= 10
// (wall time: both graphs run on one thread besides the reader's threads).
// Files go to $CGEL_BENCH_DIR (default: the system temp folder).
#include <benchmark/benchmark.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <random>

#include "BenchRows.h"
#include "DiscardSink.h"
#include "GraphBenchmark.h"
#include "actions/FilterRows.h"
#include "columnar/actions/CRowFilter.h"
#include "columnar/actions/ReadColumnarGel.h"
#include "columnar/format/FileNaming.h"
#include "columnar/reader/ColumnarHDReader.h"
#include "columnar/writer/ColumnarHDWriter.h"
#include "host/GlobalParameters.h"
#include "host/MetaInfo.h"
#include "host/TextValue.h"

namespace {

constexpr int kBlockRows = 5000;
const std::int64_t kRows = benchRows(10'000'000);
const char kRowFilter[] = "day >= 20240301 && day < 20240308 && amount > 100";
// The same test in the language of FilterRows, which has no && operator.
const char kFilterRows[] = "(day >= 20240301) * (day < 20240308) * (amount > 100)";

QString benchDir() {
    const QByteArray dir = qgetenv("CGEL_BENCH_DIR");
    return dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
}

struct BenchTable {
    QTemporaryDir dir{benchDir() + "/cgel-row-filter-bench-XXXXXX"};
    QString file;
    std::uint64_t blockBytes = 0;  // of every column-set file

    BenchTable() {
        file = dir.filePath("days.cgel_quindara");
        GlobalParameters gp;
        gp.setRunningState(GlobalParameters::Running);
        OneRow row;
        const QStringList names = {QStringLiteral("day"), QStringLiteral("amount"),
                                   QStringLiteral("qty"), QStringLiteral("price"),
                                   QStringLiteral("city")};
        const std::vector<MetaInfo> metas = {MetaInfo('K'), MetaInfo('F'), MetaInfo('K'),
                                             MetaInfo('F'), MetaInfo('U')};
        SortInfos sort;
        sort.keys.push_back(SortInfos::Key{0, SortInfos::kAscending});
        row.setLayout(std::make_shared<const RowLayout>(RowLayout{names, metas, sort}));

        std::vector<std::uint32_t> days;
        for (QDate d(2023, 1, 1); d <= QDate(2024, 12, 31); d = d.addDays(1))
            days.push_back(std::uint32_t(d.year() * 10000 + d.month() * 100 + d.day()));
        std::vector<QByteArray> cities;
        for (const char* city :
             {"Berlin", "Madrid", "Paris", "Rome", "Vienna", "Lisbon", "Oslo", "Prague"}) {
            const std::u16string units = QString::fromLatin1(city).toStdU16String();
            // One byte more, so that the units can start at an even address.
            QByteArray bytes(int(textvalue::encodedSize(std::uint32_t(units.size())) + 1), '\0');
            auto* free = reinterpret_cast<std::uint8_t*>(bytes.data());
            auto* at = textvalue::placement(free, std::uint32_t(units.size()));
            textvalue::write(at, units.data(), std::uint32_t(units.size()));
            cities.push_back(bytes.mid(int(at - free)));
        }
        std::mt19937 rng(20240301);
        std::uniform_real_distribution<double> amount(0.0, 200.0);
        std::uniform_real_distribution<double> price(0.0, 50.0);
        ColumnarHDWriter writer;
        writer.openHD(file, kBlockRows, {}, &gp, 2);
        for (std::int64_t i = 0; i < kRows; ++i) {
            const std::uint32_t day = days[std::size_t(i * std::int64_t(days.size()) / kRows)];
            const double a = amount(rng);
            const std::uint32_t qty = 1 + rng() % 100;
            const double p = price(rng);
            const void** columns = row.getAllColForWrite();
            columns[0] = &day;
            columns[1] = &a;
            columns[2] = &qty;
            columns[3] = &p;
            columns[4] = cities[rng() % cities.size()].constData();
            if (!writer.writeToHD(&row)) break;
        }
        writer.closeHD(GlobalParameters::Running);
        for (int set = 0;; ++set) {
            const QFileInfo info(cgel::columnSetFileName(file, set));
            if (!info.exists()) break;
            blockBytes += std::uint64_t(info.size());
        }
    }
};

const BenchTable& benchTable() {
    static const BenchTable table;
    return table;
}

Graph::ActionFactory readerFactory() {
    return [](const QString& type, const XMLNode& element,
              GlobalParameters* gp) -> std::unique_ptr<ActionItem> {
        if (type == QLatin1String("ReadColumnarGel"))
            return std::make_unique<ReadColumnarGel>(element, gp);
        if (type == QLatin1String("FilterRows")) return std::make_unique<FilterRows>(element, gp);
        if (type == QLatin1String("DiscardSink")) return std::make_unique<DiscardSink>(element, gp);
        return nullptr;
    };
}

QString escaped(const char* text) {
    return QString::fromLatin1(text).toHtmlEscaped();
}

void BM_RowFilterGraph(benchmark::State& state) {
    const QString xml = QStringLiteral(
                            "<Graph><ReadColumnarGel id='r' fileName='%1'><RowFilter>%2</RowFilter>"
                            "</ReadColumnarGel><DiscardSink id='sink' in='r'/></Graph>")
                            .arg(benchTable().file.toHtmlEscaped(), escaped(kRowFilter));
    runGraph(state, xml, readerFactory(), kRows);
}
BENCHMARK(BM_RowFilterGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterRowsGraph(benchmark::State& state) {
    const QString xml =
        QStringLiteral(
            "<Graph><ReadColumnarGel id='r' fileName='%1'/>"
            "<FilterRows id='f' in='r'><Expression>%2</Expression><InputVars>"
            "<InputVar column='day' meta='K'/><InputVar column='amount' meta='F'/></InputVars>"
            "</FilterRows><DiscardSink id='sink' in='f:0'/></Graph>")
            .arg(benchTable().file.toHtmlEscaped(), escaped(kFilterRows));
    runGraph(state, xml, readerFactory(), kRows);
}
BENCHMARK(BM_FilterRowsGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RowFilterReader(benchmark::State& state) {
    const BenchTable& table = benchTable();
    GlobalParameters gp;
    gp.setRunningState(GlobalParameters::Running);
    CRowFilter filter;
    filter.expression = QString::fromLatin1(kRowFilter);
    PinOutMetaData meta;
    std::uint64_t rows = 0, bytes = 0;
    for (auto _ : state) {
        ColumnarHDReader reader(&meta);
        reader.open(&gp, table.file, {}, nullptr, 2, false, false, &filter);
        rows = 0;
        while (reader.nextRow()) ++rows;
        bytes = reader.bytesRead();
        if (reader.status() != 0) state.SkipWithError("the reader failed");
    }
    state.counters["rows"] = double(rows);
    state.counters["read_MB"] = double(bytes) / 1e6;
    state.counters["read_fraction"] = double(bytes) / double(table.blockBytes);
}
BENCHMARK(BM_RowFilterReader)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
