// libFuzzer target of CsvRead on arbitrary file bytes. The input up to its first NUL byte
// holds the action's attributes, separated by 0x01: types, sort, delimiter (each optional);
// the rest is the file, held in memory (memfd) and read through its /proc/self/fd path.
// Every row published is read whole (RowCheck). It stops on a crash, a hang, a read outside
// a buffer, or a failed run that logged no error.
//   build-fuzz/bin/csvread_fuzz -dict=fuzz/host/csv.dict fuzz/host/corpus/csv
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/CsvRead.h"
#include "support/CountingLog.h"
#include "support/RowCheck.h"

namespace {

// Reads every published row, as a consumer would.
class RowSink : public RowExchange {
  public:
    OneRow* nextInputRow(ActionItem&, int) override { return nullptr; }
    void publish(ActionItem& producer, int pin) override {
        sum += checkRow(*producer.getOutputRowForOutputPin(pin));
        ++rows;
    }
    int inputPinCount(const ActionItem&) const override { return 0; }
    const OneRow* inputPinProducerRow(const ActionItem&, int) const override { return nullptr; }
    bool mustComputeFull(const ActionItem&) const override { return true; }
    std::uint64_t sum = 0;
    std::uint64_t rows = 0;
};

int memoryFile() {
    static const int fd = memfd_create("csvread_fuzz", 0);
    if (fd < 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(data, 0, size);
    const std::size_t configSize =
        nul ? std::size_t(static_cast<const std::uint8_t*>(nul) - data) : 0;
    const std::size_t fileAt = nul ? configSize + 1 : 0;

    const int fd = memoryFile();
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, text + fileAt, size - fileAt, 0) != ssize_t(size - fileAt))
        std::abort();

    XMLNode node = XMLNode::createElement(QStringLiteral("CsvRead"));
    node.addAttribute(QStringLiteral("id"), QStringLiteral("csv"));
    node.addAttribute(QStringLiteral("file"), QStringLiteral("/proc/self/fd/%1").arg(fd));
    const QStringList config = QString::fromUtf8(text, qsizetype(configSize)).split(QChar(1));
    const char* const names[] = {"types", "sort", "delimiter"};
    for (int i = 0; i < 3 && nul; ++i) {
        if (i < config.size()) node.addAttribute(QLatin1String(names[i]), config[i]);
    }

    CountingLog log;
    GlobalParameters gp;
    gp.setRunningState(GlobalParameters::Running);
    RowSink sink;
    CsvRead csvRead(node, &gp);
    ActionItem& action = csvRead;  // driven through the host's interface
    action.attach(&sink, 0);
    if (!action.init()) {
        action.start();
        while (!action.step()) {
        }
    }
    action.close();
    if (action.errorFlag && log.errors == 0) std::abort();
    keep(sink.sum);
    return 0;
}
