// libFuzzer target of ColumnarHDReader on a table made from the input: the bytes after the
// first are cut at every "CGELFILE" marker into the main file and the column-set files 000,
// 001, ... (an absent piece is an absent file). The first byte picks the settings: bit 0
// readIncompleteFile, bit 1 skipCorruptedBlocks, bit 2 read only column "k", bits 3-4
// nBlockForward - 1. The files lie in a per-process folder under /dev/shm (memory), rewritten
// for each input. Every delivered row is read whole (RowCheck). It stops on a crash, a hang, a
// read outside a buffer, a text at an odd address, or an ending other than normal that
// logged nothing.
//   build-fuzz/bin/cgel_reader_fuzz -dict=fuzz/columnar/cgel_reader.dict
//   fuzz/columnar/corpus_reader
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "columnar/format/FileNaming.h"
#include "columnar/reader/ColumnarHDReader.h"
#include "host/ActionItem.h"
#include "host/GlobalParameters.h"
#include "support/CountingLog.h"
#include "support/RowCheck.h"

namespace {

constexpr std::string_view kMarker = "CGELFILE";
constexpr int kMaxSetFiles = 4;

const QString& folder() {
    static const QString path = [] {
        const QString dir = QStringLiteral("/dev/shm/cgel_reader_fuzz.%1").arg(getpid());
        QDir().mkpath(dir);
        return dir;
    }();
    return path;
}

void writeOrRemove(const QString& name, const std::string_view* bytes) {
    if (!bytes) {
        QFile::remove(name);
        return;
    }
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(bytes->data(), qint64(bytes->size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t settings = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view pieces[1 + kMaxSetFiles];
    int count = 0;
    while (count < 1 + kMaxSetFiles) {
        const std::size_t at = rest.find(kMarker);
        pieces[count++] = rest.substr(0, at);
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + kMarker.size());
    }

    const QString mainName = folder() + QStringLiteral("/t.cgel");
    writeOrRemove(mainName, &pieces[0]);
    for (int set = 0; set < kMaxSetFiles; ++set) {
        writeOrRemove(cgel::columnSetFileName(mainName, set),
                      set + 1 < count ? &pieces[set + 1] : nullptr);
    }

    CountingLog log;
    GlobalParameters gp;
    gp.setRunningState(GlobalParameters::Running);
    PinOutMetaData meta;
    ColumnarHDReader reader(&meta);
    const QStringList columns = settings & 4 ? QStringList(QStringLiteral("k")) : QStringList();
    reader.open(&gp, mainName, columns, nullptr, 1 + (settings >> 3 & 3), settings & 1,
                settings & 2);
    std::uint64_t sum = 0;
    while (const OneRow* row = reader.nextRow()) sum += checkRow(*row);
    if (reader.status() != 0 && log.lines == 0) std::abort();
    reader.close();
    keep(sum);
    return 0;
}
