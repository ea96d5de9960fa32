// The host's own cost per row: rows handed from an in-memory source to a sink through the
// GraphRunner (one sink; through one and four pass-through actions; two sinks of one pin, which
// makes the runner copy rows), and a CSV file read by CsvRead into a sink that discards it or
// into CsvWrite; two of them again on two threads. As a yardstick, the same source and sink
// handed rows by BareExchange, the least a runner behind the host interface does.
// Each benchmark reports rows/s (items_per_second) and time_per_row, from CPU time (wall time for
// the threaded ones).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <charconv>
#include <cstdio>
#include <memory>
#include <random>

#include "BareExchange.h"
#include "DiscardSink.h"
#include "GraphBenchmark.h"
#include "MemoryRows.h"
#include "MemorySource.h"
#include "PassThrough.h"
#include "host/CsvRead.h"
#include "host/CsvWrite.h"

namespace {

constexpr int kTableRows = 4096;
constexpr long long kMemoryRowsPerRun = 1 << 20;
constexpr long long kCsvRows = 200000;

// The in-memory source and sink, and the host's CSV actions.
Graph::ActionFactory factory(const MemoryRows& table) {
    return memoryGraphFactory(table,
                              [](const QString& type, const XMLNode& element,
                                 GlobalParameters* gp) -> std::unique_ptr<ActionItem> {
                                  if (type == QLatin1String("CsvRead"))
                                      return std::make_unique<CsvRead>(element, gp);
                                  if (type == QLatin1String("CsvWrite"))
                                      return std::make_unique<CsvWrite>(element, gp);
                                  if (type == QLatin1String("PassThrough"))
                                      return std::make_unique<PassThrough>(element, gp);
                                  return nullptr;
                              });
}

QString memoryGraph(int sinks) {
    QString xml =
        QStringLiteral("<Graph><MemorySource id='src' rows='%1'/>").arg(kMemoryRowsPerRun);
    for (int i = 0; i < sinks; ++i)
        xml += QStringLiteral("<DiscardSink id='sink%1' in='src'/>").arg(i);
    return xml + QStringLiteral("</Graph>");
}

// The source, `passes` pass-through actions in a chain, and one sink.
QString passGraph(int passes) {
    QString xml =
        QStringLiteral("<Graph><MemorySource id='src' rows='%1'/>").arg(kMemoryRowsPerRun);
    QString previous = QStringLiteral("src");
    for (int i = 0; i < passes; ++i) {
        xml += QStringLiteral("<PassThrough id='pass%1' in='%2'/>").arg(i).arg(previous);
        previous = QStringLiteral("pass%1").arg(i);
    }
    return xml + QStringLiteral("<DiscardSink id='sink' in='%1'/></Graph>").arg(previous);
}

QString csvGraph(const QString& csvFile, const QString& sink) {
    const ToXMLStringTool escaper;
    return QStringLiteral("<Graph><CsvRead id='src' file='%1' types='K,F,F,U'/>%2</Graph>")
        .arg(escaper.toXML(csvFile), sink);
}

// The in-memory source and the sink of MemorySourceToSink, handed rows by BareExchange.
void runBareExchange(benchmark::State& state, const MemoryRows& table) {
    QString error;
    const XMLNode sourceElement = XMLNode::parseString(
        QStringLiteral("<MemorySource id='src' rows='%1'/>").arg(kMemoryRowsPerRun), &error);
    const XMLNode sinkElement =
        XMLNode::parseString(QStringLiteral("<DiscardSink id='sink' in='src'/>"), &error);
    if (sourceElement.isEmpty() || sinkElement.isEmpty()) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        GlobalParameters gp;
        MemorySource source(sourceElement, &gp, table);
        DiscardSink sink(sinkElement, &gp);
        BareExchange exchange(source, sink);
        if (!exchange.run()) {
            state.SkipWithError("the source or the sink failed");
            return;
        }
    }
    reportRows(state, kMemoryRowsPerRun);
}

// kCsvRows rows in the column layout of MemoryRows; every tenth label needs quotes.
bool writeCsv(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray text = "id,price,quantity,label\n";
    for (long long i = 0; i < kCsvRows; ++i) {
        text += QByteArray::number(i) + ',' + QByteArray::number(i * 0.37, 'g', 12) + ',' +
                QByteArray::number(i % 97) + ',';
        text += i % 10 == 0 ? "\"label, " + QByteArray::number(i % 1000) + '"'
                            : "label-" + QByteArray::number(i % 1000);
        text += '\n';
    }
    return file.write(text) == text.size();
}

// kCsvRows rows of eight number columns (generated with a fixed seed): an ascending id, values
// in [0, 1) and [0, 1000) in their shortest exact form, and prices and measures with two and
// three decimals. Returns the file's size, -1 when it cannot be written.
qint64 writeNumbersCsv(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> price(50.0, 10.0);
    QByteArray text = "id,a,b,c,price,x,y,z\n";
    char number[32];
    auto append = [&](double value, int decimals) {
        const std::to_chars_result end = decimals < 0
                                             ? std::to_chars(number, number + sizeof number, value)
                                             : std::to_chars(number, number + sizeof number, value,
                                                             std::chars_format::fixed, decimals);
        text.append(number, end.ptr - number);
    };
    for (long long i = 0; i < kCsvRows; ++i) {
        text += QByteArray::number(i);
        text += ',';
        append(unit(random), -1);
        text += ',';
        append(unit(random), -1);
        text += ',';
        append(unit(random) * 1000.0, -1);
        text += ',';
        append(price(random), 2);
        for (int c = 0; c < 3; ++c) {
            text += ',';
            append(unit(random) * 100.0, 3);
        }
        text += '\n';
    }
    return file.write(text) == text.size() ? text.size() : -1;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    QTemporaryDir dir;
    const QString csvFile = dir.filePath(QStringLiteral("rows.csv"));
    if (!dir.isValid() || !writeCsv(csvFile)) {
        std::fprintf(stderr, "cannot write the benchmark's CSV file in %s\n",
                     dir.path().toUtf8().constData());
        return 1;
    }
    const QString numbersFile = dir.filePath(QStringLiteral("numbers.csv"));
    const qint64 numbersBytes = writeNumbersCsv(numbersFile);
    if (numbersBytes < 0) {
        std::fprintf(stderr, "cannot write the benchmark's number table in %s\n",
                     dir.path().toUtf8().constData());
        return 1;
    }
    const MemoryRows table(kTableRows);
    const Graph::ActionFactory actions = factory(table);

    struct Case {
        const char* name;
        QString xml;
        long long rows;
    };
    const Case cases[] = {
        {"MemorySourceToSink", memoryGraph(1), kMemoryRowsPerRun},
        {"MemorySourceThroughPassToSink", passGraph(1), kMemoryRowsPerRun},
        {"MemorySourceThroughFourPassesToSink", passGraph(4), kMemoryRowsPerRun},
        {"MemorySourceToTwoSinks", memoryGraph(2), kMemoryRowsPerRun},
        {"CsvReadToSink", csvGraph(csvFile, QStringLiteral("<DiscardSink id='sink' in='src'/>")),
         kCsvRows},
        {"CsvReadToCsvWrite",
         csvGraph(csvFile, QStringLiteral("<CsvWrite id='out' in='src' file='/dev/null'/>")),
         kCsvRows},
    };
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(c.name, [&c, &actions](benchmark::State& state) {
            runGraph(state, c.xml, actions, c.rows);
        })->Unit(benchmark::kMillisecond);
    }
    const auto bareExchange = [&table](benchmark::State& state) { runBareExchange(state, table); };
    benchmark::RegisterBenchmark("MemorySourceToSinkBareExchange", bareExchange)
        ->Unit(benchmark::kMillisecond);
    // The same graphs on two threads (a stage per thread, rows copied between them), in wall
    // time: what the overlap of reading and writing gains and what handing rows over costs.
    const Case threaded[] = {
        {"MemorySourceThroughPassToSinkOnTwoThreads", passGraph(1), kMemoryRowsPerRun},
        {"CsvReadToCsvWriteOnTwoThreads",
         csvGraph(csvFile, QStringLiteral("<CsvWrite id='out' in='src' file='/dev/null'/>")),
         kCsvRows},
    };
    for (const Case& c : threaded) {
        benchmark::RegisterBenchmark(
            c.name,
            [&c, &actions](benchmark::State& state) { runGraph(state, c.xml, actions, c.rows, 2); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // Numbers-heavy reading, also in bytes/s of the file.
    const ToXMLStringTool escaper;
    const QString numbersXml = QStringLiteral(
                                   "<Graph><CsvRead id='src' file='%1' types='F,F,F,F,F,F,F,F'/>"
                                   "<DiscardSink id='sink' in='src'/></Graph>")
                                   .arg(escaper.toXML(numbersFile));
    benchmark::RegisterBenchmark("CsvReadNumbersToSink", [&numbersXml, &actions,
                                                          numbersBytes](benchmark::State& state) {
        runGraph(state, numbersXml, actions, kCsvRows);
        state.SetBytesProcessed(state.iterations() * numbersBytes);
    })->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
