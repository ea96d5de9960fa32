/*
 * Implements the writer around a private Impl that holds one open table's state. openHD only
 * checks the settings and opens the main file. The first writeToHD plans the layout, writes a
 * provisional header, creates the meta stream and one ColumnSetWriter per set, and starts their
 * threads. Each row then goes to every set, highest index first. closeHD finishes the sets and
 * then the meta stream, and rewrites the header prefix with the final sizes, with the complete
 * flag last. After a failure it cancels, joins and salvages instead.
 */
#include "columnar/writer/ColumnarHDWriter.h"

#include <QMutexLocker>
#include <algorithm>
#include <new>
#include <vector>

#include "columnar/format/CompressedUnit.h"
#include "columnar/format/FileHeader.h"
#include "columnar/format/FileNaming.h"
#include "columnar/writer/ColumnSetWriter.h"
#include "columnar/writer/MetaStreamWriter.h"
#include "columnar/writer/OutputFile.h"
#include "columnar/writer/VectorState.h"
#include "columnar/writer/WriterFailure.h"
#include "columnar/writer/WriterLayout.h"
#include "host/ActionItem.h"
#include "host/LittleEndian.h"
#include "host/MainUI.h"
#include "host/OneRow.h"

namespace {

// A chunk holds at least this many records.
constexpr std::uint64_t kMinRecordsPerChunk = 1000;
// A chunk's lengths are stored in 32 bits; its uncompressed body stays below this.
constexpr std::uint64_t kMaxChunkBytes = std::uint64_t(1) << 31;
// The size table holds 8 bytes per row of a block in 32 bits.
constexpr int kMaxRowsPerBlock = 1 << 28;
// The header length of a table closed before its first row: the fixed fields only.
constexpr std::uint32_t kEmptyHeaderSize = 29;

}  // namespace

// Holds the settings from openHD and the files, threads and buffers built by setUp on the first
// row.
class ColumnarHDWriter::Impl {
  public:
    bool setUp(const OneRow& row);
    bool writeEmptyTable(bool complete);
    bool finishFiles(bool complete);
    void updatePreviewAtStart();
    void updatePreviewAtEnd(bool complete);

    WriterTestHooks hooks;
    PinOutDataPreview* preview = nullptr;
    QString fileName;
    // The columnGroups given to openHD, read by planLayout at the first row.
    QHash<QString, int> groups;
    std::uint32_t rowsPerBlock = 0;  // B
    int threads = 1;                 // P
    qint64 memoryMiB = 0;            // M
    QString actionId;
    // True from openHD until setUp succeeds; closeHD uses it to choose the empty-table path.
    bool firstRow = true;
    quint64 rowCount = 0;
    quint64 progressOffset = 0;  // while no record writer runs (before the first row, closed)

    // Declared so that threads are joined (sets, then meta) before what they use goes.
    std::unique_ptr<WriterFailure> failure;
    std::unique_ptr<OutputFile> mainFile;
    WriterLayout layout;
    std::unique_ptr<MetaStreamWriter> meta;
    std::vector<std::unique_ptr<ColumnSetWriter>> sets;
};

bool ColumnarHDWriter::Impl::setUp(const OneRow& row) {
    QString error;
    if (!planLayout(row, groups, rowsPerBlock, fileName, layout, error)) {
        failure->fail(error);
        return false;
    }
    const std::uint64_t recordSize = layout.record.size;
    // A negative memory budget counts as zero; MiB become bytes by a 20-bit shift.
    const std::uint64_t budget = std::uint64_t(std::max<qint64>(memoryMiB, 0)) << 20;
    // Records per meta chunk: as many as the budget holds, at least 1000, and capped so a chunk
    // stays below 2^31 bytes unless 1000 records alone exceed that. With 512 MiB and 64-byte
    // records, the budget gives 8388608 and the cap 2^31 / 64 = 33554432, leaving 8388608.
    std::uint64_t perChunk = std::max(kMinRecordsPerChunk, budget / recordSize);
    perChunk = std::min(perChunk, std::max(kMinRecordsPerChunk, kMaxChunkBytes / recordSize));

    cgel::FileHeader& header = layout.header;
    // Provisional sizes only; finishFiles later rewrites the prefix at offset 0 with the real
    // ones.
    cgel::makeProvisional(header, perChunk);
    const std::vector<std::uint8_t> bytes = cgel::buildHeader(header);
    if (!mainFile->writeAll(bytes.data(), bytes.size())) {
        failure->fail(mainFile->error());
        return false;
    }
    // Progress counts from the end of the header's bytes.
    progressOffset = bytes.size();

    const std::size_t setCount = layout.sets.size();
    meta = std::make_unique<MetaStreamWriter>(*mainFile, *failure, recordSize, perChunk, setCount);
    for (std::size_t g = 0; g < setCount; ++g) {
        sets.push_back(std::make_unique<ColumnSetWriter>(g, layout.sets[g], rowsPerBlock,
                                                         cgel::columnSetFileName(fileName, int(g)),
                                                         *meta, *failure, hooks));
        // Each set gets P + 1 workers, so the caller can fill one block while the other P are
        // compressing.
        if (!sets.back()->open(threads + 1, error)) {
            failure->fail(error);
            return false;
        }
    }
    if (!meta->allocate()) {
        failure->fail(
            QStringLiteral("columnarWrite ERROR: decrease number of columns or "
                           "blocksize.\n"));
        return false;
    }
    for (auto& set : sets) set->start(actionId);
    updatePreviewAtStart();
    meta->start(preview, progressOffset, actionId);
    return true;
}

void ColumnarHDWriter::Impl::updatePreviewAtStart() {
    if (preview == nullptr) return;
    QMutexLocker lock(&preview->mutex);
    preview->endReached = false;
    preview->progressList.clear();
    preview->sortEntries = layout.header.sortEntries;
    preview->columnNames = layout.names;
    preview->columnTypes = layout.metas;
    preview->dateFormats = layout.dateFormats;
    QStringList labelled = layout.names;
    const auto& sort = layout.header.sortEntries;
    // Walks the sort entries from last to first, putting before the column's name the entry's
    // 1-based position and its order character, as in "[1x] name".
    for (std::size_t k = sort.size(); k-- > 0;) {
        labelled[sort[k].column] =
            QStringLiteral("[%1%2] ").arg(k + 1).arg(QChar(char16_t(sort[k].order))) +
            labelled[sort[k].column];
    }
    preview->sortLabelledNames = labelled;
}

void ColumnarHDWriter::Impl::updatePreviewAtEnd(bool complete) {
    if (preview == nullptr) return;
    // Without a meta stream (closed before the first row, or set-up failed before creating it),
    // the record count is 0 and the offset is the writer's own.
    const quint64 records = meta ? meta->recordsWritten() : 0;
    const quint64 offset = meta ? meta->progressOffset() : progressOffset;
    QMutexLocker lock(&preview->mutex);
    preview->endReached = complete;
    preview->complete = complete;
    preview->progressList.push_back(PinOutDataPreview::Progress{0, records + 1, offset});
}

bool ColumnarHDWriter::Impl::writeEmptyTable(bool complete) {
    cgel::FileHeader empty;
    // Starts from a default header's prefix; byte 4 is the complete flag, and the 32-bit field at
    // byte 5 gets 29 - 9 = 20.
    std::vector<std::uint8_t> bytes = cgel::buildHeaderPrefix(empty);
    storeLE32(bytes.data() + 5, kEmptyHeaderSize - 9);
    bytes[4] = complete ? 1 : 0;
    std::uint8_t end[8];
    storeLE64(end, cgel::kEndMarker);
    if (mainFile->writeAt(0, bytes.data(), bytes.size()) && mainFile->writeAll(end, sizeof end)) {
        return true;
    }
    failure->fail(mainFile->error());
    return false;
}

bool ColumnarHDWriter::Impl::finishFiles(bool complete) {
    std::uint8_t end[8];
    storeLE64(end, cgel::kEndMarker);
    cgel::FileHeader& header = layout.header;
    // Kept false in the rewritten prefix, so that only the separate one-byte write below sets the
    // flag.
    header.complete = false;
    header.rowCount = rowCount;
    header.chunkReadSize = meta->largestCompressedChunk() + 8;
    header.chunkSize = meta->largestUncompressedChunk();
    for (std::size_t g = 0; g < sets.size(); ++g) {
        header.sets[g].maxCompressed = sets[g]->largestCompressed();
        header.sets[g].maxDecoded = sets[g]->largestDecoded();
    }
    const std::vector<std::uint8_t> prefix = cgel::buildHeaderPrefix(header);
    // The complete flag goes last, once everything it vouches for is on disk.
    const std::uint8_t flag = 1;
    // Each write runs only if the previous one succeeded; any failure is logged through failure.
    // When complete is false, the flag byte is never written.
    if (mainFile->writeAll(end, sizeof end) && mainFile->writeAt(0, prefix.data(), prefix.size()) &&
        (!complete || mainFile->writeAt(4, &flag, 1))) {
        return true;
    }
    failure->fail(mainFile->error());
    return false;
}

ColumnarHDWriter::ColumnarHDWriter() : impl_(std::make_unique<Impl>()) {}

ColumnarHDWriter::~ColumnarHDWriter() {
    // closeHD returns at once when nothing is open.
    closeHD(GlobalParameters::Failed);
}

char ColumnarHDWriter::openHD(QString fileName, int blockSize, QHash<QString, int> columnGroups,
                              GlobalParameters* gp, int nThreads) {
    // Reopening closes the previous table as Failed, so that file keeps complete flag 0.
    if (isOpen()) closeHD(GlobalParameters::Failed);
    Impl& d = *impl_;
    // The cap 2^28 keeps 8 bytes per row within a 32-bit size: 8 * 2^28 = 2^31.
    if (blockSize <= 0 || blockSize > kMaxRowsPerBlock) {
        MainUI::addLog(1, QStringLiteral("Cannot write the columnar file '%1': %2 rows per block; "
                                         "give a number from 1 to %3.")
                              .arg(fileName)
                              .arg(blockSize)
                              .arg(kMaxRowsPerBlock));
        return 0;
    }
    d.rowCount = 0;
    d.progressOffset = 0;
    d.firstRow = true;
    d.rowsPerBlock = std::uint32_t(blockSize);
    // Thread count: nThreads when positive, otherwise the host's default, otherwise 1, and never
    // below 1. Without host parameters, the memory budget is 512 MiB.
    d.threads = nThreads > 0 ? nThreads : (gp ? gp->defaultThreadCount() : 1);
    d.threads = std::max(d.threads, 1);
    d.memoryMiB = gp ? gp->memoryMiB() : 512;
    d.groups = columnGroups;
    d.fileName = fileName;
    d.actionId = ActionLogScope::currentActionId();
    // A fresh failure state for each table, so a failure of the previous table does not carry
    // over.
    d.failure = std::make_unique<WriterFailure>();
    d.mainFile = std::make_unique<OutputFile>(fileName, d.hooks);
    if (!d.mainFile->open()) {
        // A null mainFile keeps the writer closed: writeToHD returns false and closeHD returns at
        // once.
        d.mainFile.reset();
        return 0;
    }
    return 1;
}

bool ColumnarHDWriter::writeToHD(const OneRow* row) {
    Impl& d = *impl_;
    if (!d.mainFile || d.failure->failed()) return false;
    try {
        if (d.firstRow) {
            // firstRow stays true when setUp fails, but failure is then set, so every later call
            // stops at the failed check.
            if (!d.setUp(*row)) return false;
            d.firstRow = false;
        }
        const void* const* columns = row->columnPointers();
        // Sets are fed from the highest index down, the same order closeHD finishes them in.
        for (std::size_t g = d.sets.size(); g-- > 0;) {
            if (!d.sets[g]->writeRow(columns)) return false;
        }
    } catch (const std::bad_alloc&) {
        d.failure->fail(
            QStringLiteral("Cannot write to file '%1': out of memory.").arg(d.fileName));
        return false;
    }
    // Counted only after every set has accepted the row.
    ++d.rowCount;
    clearUpperVectorState();
    return true;
}

char ColumnarHDWriter::closeHD(GlobalParameters::RunningState state) {
    Impl& d = *impl_;
    if (!d.mainFile) return 0;
    const bool wanted = state == GlobalParameters::Idle || state == GlobalParameters::Running;
    if (d.firstRow) {
        // Nothing was set up; after a failure, the file is left as it is.
        if (!d.failure->failed()) d.writeEmptyTable(wanted);
    } else if (d.meta) {
        for (std::size_t g = d.sets.size(); g-- > 0;) {
            // Stops at the first failure; the remaining sets are joined by abort below.
            if (d.failure->failed() || !d.sets[g]->finish()) break;
        }
        if (d.failure->failed()) {
            // Cancelling ends every wait, so the joins in abort return for sets finished or not.
            d.failure->cancelAll();
            for (auto& set : d.sets) set->abort();
        }
        // Runs in both cases, only after every set's threads are joined.
        d.meta->finish();
        if (d.failure->failed()) {
            d.meta->salvage();
        } else {
            d.finishFiles(wanted);
        }
    }
    const bool complete = wanted && !d.failure->failed();
    d.updatePreviewAtEnd(complete);
    // Copied out before the meta stream is destroyed, so currentOffset still reports it after
    // closing.
    if (d.meta) d.progressOffset = d.meta->progressOffset();
    d.mainFile->close();
    // Sets go before the meta stream and the main file they refer to.
    d.sets.clear();
    d.meta.reset();
    d.mainFile.reset();
    return 0;
}

bool ColumnarHDWriter::hasFailed() const {
    // False before the first openHD, when no failure state exists yet.
    return impl_->failure && impl_->failure->failed();
}

void ColumnarHDWriter::reset() {
    impl_->rowCount = 0;
    impl_->progressOffset = 0;
    if (impl_->meta) impl_->meta->resetCounters();
}

quint64 ColumnarHDWriter::currentOffset() const {
    // While a meta stream exists, it keeps the offset; otherwise the value comes from set-up or
    // the last close.
    return impl_->meta ? impl_->meta->progressOffset() : impl_->progressOffset;
}

bool ColumnarHDWriter::isOpen() const {
    return impl_->mainFile != nullptr;
}

void ColumnarHDWriter::setPoDP(PinOutDataPreview* preview) {
    impl_->preview = preview;
}

void ColumnarHDWriter::setTestHooks(const WriterTestHooks& hooks) {
    impl_->hooks = hooks;
}
