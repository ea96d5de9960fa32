/*
 * Turns a CGel table into rows on the caller's thread. open() only stores settings; the first
 * nextRow() runs openTable(), which opens the main file, checks the header, sets up the row filter
 * and the read plan, then startReaders(). startReaders() opens one column-set file per planned
 * set, starts the meta stream and one BlockReader per set, and maps each output column to a
 * reader's slot column. nextBlock() then takes one slot from every reader, drops invalid blocks,
 * runs the row selector and points the outputs into the slots. nextRow() reads each row through
 * those pointers. close() tears down in the order the threads' raw pointers require.
 */
#include "columnar/reader/ColumnarHDReader.h"

#include <algorithm>
#include <cstring>

#include "columnar/format/FileNaming.h"
#include "columnar/reader/ReadSupport.h"
#include "host/ActionItem.h"
#include "host/FileServices.h"
#include "host/LittleEndian.h"
#include "host/MainUI.h"

namespace {

// Size of the header's fixed start that parseHeaderStart reads; its length field gives the rest,
// so the header spans kStartSize + start.length bytes.
constexpr std::size_t kStartSize = 9;
// A table closed before its first row: the fixed header fields only, N = 0.
constexpr std::size_t kEmptyTableSize = 29;
// Offset of the little-endian 32-bit column count; readHeader reads it only when at least
// kColumnCountAt + 4 bytes arrived.
constexpr std::size_t kColumnCountAt = 17;
// More block slots than this would only hold memory, never speed.
constexpr int kMaxBlockForward = 1024;

// True for a bare 29-byte file, or for one followed by exactly one chunk head that is the end
// marker. A short read (bytes smaller than the file) gives false, so the marker is never read past
// the buffer.
bool isEmptyTable(const std::vector<std::uint8_t>& bytes, qint64 fileSize) {
    if (fileSize == qint64(kEmptyTableSize)) return true;
    if (fileSize != qint64(kEmptyTableSize + cgel::kChunkHeadSize) ||
        bytes.size() != std::size_t(fileSize)) {
        return false;
    }
    return loadLE64(bytes.data() + kEmptyTableSize) == cgel::kEndMarker;
}

// A block is read when both deciders keep it; what the row filter proved stands then.
class BothDeciders : public BlockDecider {
  public:
    BothDeciders(std::unique_ptr<BlockDecider> user, std::unique_ptr<BlockDecider> derived)
        : user_(std::move(user)), derived_(std::move(derived)) {}
    // Goes through judge() so that keep() and judge() can never disagree.
    bool keep(const std::uint8_t* record, std::uint64_t firstRow) override {
        return judge(record, firstRow) != BlockJudgement::kSkip;
    }
    // The user decider is only asked keep(), so its own judgement is not used. The derived decider
    // is consulted only for blocks the user kept, and its verdict (including any every-row proof)
    // is what the meta stream sees.
    BlockJudgement judge(const std::uint8_t* record, std::uint64_t firstRow) override {
        if (!user_->keep(record, firstRow)) return BlockJudgement::kSkip;
        return derived_->judge(record, firstRow);
    }

  private:
    std::unique_ptr<BlockDecider> user_;
    std::unique_ptr<BlockDecider> derived_;
};

}  // namespace

ColumnarHDReader::ColumnarHDReader(PinOutMetaData* outMeta) : outMeta_(outMeta) {}

// close() stops and joins every thread before the members that the threads use are destroyed.
ColumnarHDReader::~ColumnarHDReader() {
    close();
}

// Calls close() first, so reopening a reader that is reading stops its threads before any setting
// changes. The clamp maps 0 to 1 and 5000 to 1024. Nothing is read here; the table opens lazily in
// nextRow().
bool ColumnarHDReader::open(GlobalParameters* gp, const QString& fileName,
                            const QStringList& columns, BlockFilter* filter, int nBlockForward,
                            bool readIncompleteFile, bool skipCorruptedBlocks,
                            RowFilter* rowFilter) {
    close();
    rowFilter_ = rowFilter;
    gp_ = gp;
    fileName_ = fileName;
    columns_ = columns;
    filter_ = filter;
    nBlockForward_ = std::clamp(nBlockForward, 1, kMaxBlockForward);
    readIncompleteFile_ = readIncompleteFile;
    skipCorruptedBlocks_ = skipCorruptedBlocks;
    // Captured on the caller's thread so that the meta-stream and block-reader threads can tag
    // their messages with it.
    actionId_ = ActionLogScope::currentActionId();
    status_.reset();
    completion_.store(0.0f, std::memory_order_relaxed);
    totalRows_ = 0;
    delivered_ = 0;
    opened_ = false;
    phase_ = Phase::kConfigured;
    // The first nextRow() also tries the name with the suffix changed, so that name counts.
    if (KuvoFileInfo(gp, fileName).exists()) return true;
    // retryFileName gives a null string when no alternate name applies; then only the original
    // name counts.
    const QString retry = cgel::retryFileName(fileName, cgel::CgelFileRole::kMainFile);
    return !retry.isNull() && KuvoFileInfo(gp, retry).exists();
}

// Before a table is opened, or after close(), there is no reader, so the sum is 0.
std::uint64_t ColumnarHDReader::bytesRead() const {
    std::uint64_t bytes = 0;
    for (const auto& reader : readers_) bytes += reader->bytesRead();
    return bytes;
}

void ColumnarHDReader::close() {
    // The meta stream stops first so that block readers waiting for chunks end too.
    if (meta_) meta_->stop();
    // Readers are stopped before any destruction, since each holds a raw pointer to meta_. meta_
    // goes before mainFile_ because the stream's setup holds the main file as a raw pointer.
    // status_, completion_, totalRows_ and delivered_ survive close(), so they can still be
    // queried afterwards.
    for (auto& reader : readers_) reader->stop();
    readers_.clear();
    meta_.reset();
    mainFile_.reset();
    outputs_.clear();
    current_.clear();
    row_.reset();
    selector_.reset();
    filterInputs_.clear();
    views_.clear();
    selected_ = false;
    blockRows_ = 0;
    nextRowInBlock_ = 0;
    phase_ = Phase::kIdle;
}

OneRow* ColumnarHDReader::nextRow() {
    if (phase_ == Phase::kConfigured) {
        // Set before opening, so a failed open leaves the reader ended and later calls return null
        // without retrying.
        phase_ = Phase::kEnded;
        if (!openTable()) return nullptr;
        phase_ = Phase::kReading;
        opened_ = true;
    }
    if (phase_ != Phase::kReading) return nullptr;
    // When the current block is exhausted, the next one is fetched. At the end the held slots are
    // released, so that no reader's slot stays held.
    if (nextRowInBlock_ >= blockRows_ && !nextBlock()) {
        phase_ = Phase::kEnded;
        releaseBlock();
        return nullptr;
    }
    // With a selection, the k-th delivered row is selection_[k] inside the block; without one it
    // is k.
    const std::uint32_t r = selected_ ? selection_[nextRowInBlock_] : nextRowInBlock_;
    ++nextRowInBlock_;
    const void** columns = row_->getAllColForWrite();
    for (std::size_t o = 0; o < outputs_.size(); ++o) {
        const Output& out = outputs_[o];
        // For example, at row r = 3 a number column points to base + 24 and a key column to base +
        // 12, while a text column points to base + offsets[3].
        columns[o] = out.offsets ? out.base + out.offsets[r] : out.base + r * out.stride;
    }
    ++delivered_;
    return row_.get();
}

// Logs at level 1 and raises the code; it returns false so that callers can write return
// fail(...).
bool ColumnarHDReader::fail(const QString& message, ReadStatus::Code code) {
    MainUI::addLog(1, message);
    status_.raise(code);
    return false;
}

// Tries the name as given, then the retry name for the file's role. openedName_ is recorded only
// for the main file, and startReaders derives the set files' names from it, so the sets follow
// whichever main name opened. The error message cites the name as given.
std::unique_ptr<MyReadFile> ColumnarHDReader::openFile(const QString& name, bool mainFile) {
    std::unique_ptr<MyReadFile> file(MyReadFile::newMyReadFile(gp_, name, true, false));
    QString opened = name;
    if (!file) {
        opened = cgel::retryFileName(
            name, mainFile ? cgel::CgelFileRole::kMainFile : cgel::CgelFileRole::kColumnSetFile);
        if (!opened.isNull()) file.reset(MyReadFile::newMyReadFile(gp_, opened, true, false));
    }
    if (file && mainFile) openedName_ = opened;
    if (!file) {
        fail(QStringLiteral("ERROR: Can't open file '%1' for read.").arg(name),
             ReadStatus::kUnusable);
    }
    return file;
}

bool ColumnarHDReader::readHeader(MyReadFile& file, std::vector<std::uint8_t>& bytes,
                                  bool& emptyTable) {
    // Used to cap every later read, so that no read goes past the file's end.
    const qint64 fileSize = file.size();
    bytes.resize(kStartSize);
    cgel::HeaderStart start;
    if (readFully(file, bytes.data(), kStartSize) != kStartSize ||
        cgel::parseHeaderStart(bytes.data(), kStartSize, start) != cgel::CgelStatus::kOk) {
        return fail(
            QStringLiteral("ERROR: Can't read file '%1': File is corrupted.").arg(fileName_),
            ReadStatus::kUnusable);
    }
    // An unfinished table is refused unless readIncompleteFile was set; then it only warns.
    if (!start.complete) {
        if (!readIncompleteFile_) {
            return fail(QStringLiteral("ERROR: Can't read file '%1' because it seems incomplete.")
                            .arg(fileName_),
                        ReadStatus::kUnusable);
        }
        MainUI::addLog(2, QStringLiteral("WARNING: File '%1' is incomplete.").arg(fileName_));
    }
    // The header and the first chunk head, never more than the file holds.
    const std::uint64_t headerSize = kStartSize + std::uint64_t(start.length);
    // At least the empty-table size plus one chunk head is wanted, so that an empty table's end
    // marker is in bytes. For example, start.length = 100 gives headerSize = 109.
    const std::uint64_t wanted = std::max<std::uint64_t>(headerSize + cgel::kChunkHeadSize,
                                                         kEmptyTableSize + cgel::kChunkHeadSize);
    bytes.resize(std::size_t(std::min<std::uint64_t>(wanted, std::uint64_t(fileSize))));
    // Shrinks bytes to what was actually read, so a short read shows up in the size checks below.
    bytes.resize(kStartSize +
                 readFully(file, bytes.data() + kStartSize, bytes.size() - kStartSize));
    if (bytes.size() >= kColumnCountAt + 4 && loadLE32(bytes.data() + kColumnCountAt) == 0) {
        // Only a table closed before its first row has no column, and it holds nothing more.
        emptyTable = isEmptyTable(bytes, fileSize);
        return emptyTable ||
               fail(QStringLiteral("ERROR: Can't read file '%1' because the header is broken.")
                        .arg(fileName_),
                    ReadStatus::kUnusable);
    }
    // Only an unfinished table may end right after its header, without any chunk head.
    const bool headOnly = !start.complete && bytes.size() >= headerSize;
    if (bytes.size() < headerSize + cgel::kChunkHeadSize && !headOnly) {
        return fail(
            QStringLiteral("ERROR: Can't read file '%1' because it's broken.").arg(fileName_),
            ReadStatus::kUnusable);
    }
    // Only the header's bytes are parsed; the chunk head after them is left to startReaders.
    if (cgel::parseHeader(bytes.data(), std::size_t(headerSize), header_) !=
        cgel::CgelStatus::kOk) {
        return fail(QStringLiteral("ERROR: Can't read file '%1' because the header is broken.")
                        .arg(fileName_),
                    ReadStatus::kUnusable);
    }
    return true;
}

bool ColumnarHDReader::openTable() {
    std::unique_ptr<MyReadFile> file = openFile(fileName_, true);
    if (!file) return false;
    std::vector<std::uint8_t> bytes;
    bool emptyTable = false;
    if (!readHeader(*file, bytes, emptyTable)) return false;
    // An empty table ends with status 0 and completion 1: nextRow() gives null, and no error is
    // raised.
    if (emptyTable) {
        completion_.store(1.0f, std::memory_order_relaxed);
        return false;
    }
    totalRows_ = header_.rowCount;

    std::vector<ColumnRef> needed;
    // The filter is compiled before planning, so that the columns it needs are added to the plan.
    if (rowFilter_) {
        selector_ = rowFilter_->setUp(header_, cgel::RecordLayout::of(header_), fileName_, gp_);
        // No row of this table may be delivered unfiltered.
        if (!selector_) {
            status_.raise(ReadStatus::kUnusable);
            return false;
        }
        needed = selector_->columns();
    }
    plan_ = planRead(header_, columns_, needed);
    // Every missing column is logged before the table is refused, not just the first.
    for (const QString& name : plan_.missing) {
        MainUI::addLog(1, QStringLiteral("ERROR: column '") + name +
                              QStringLiteral("' not found in file '") + fileName_ +
                              QStringLiteral("'"));
    }
    if (!plan_.missing.isEmpty()) {
        status_.raise(ReadStatus::kUnusable);
        return false;
    }
    if (plan_.outputCount() == 0) {
        return fail(QStringLiteral("ERROR: No column to read?"), ReadStatus::kUnusable);
    }
    // Declared before any row is read, so a table that delivers no row still reports its columns.
    if (outMeta_) {
        outMeta_->names = plan_.names;
        outMeta_->metas = plan_.metas;
        outMeta_->sortInfos = plan_.sortInfos;
    }
    row_ = std::make_unique<OneRow>();
    row_->setLayout(
        std::make_shared<const RowLayout>(RowLayout{plan_.names, plan_.metas, plan_.sortInfos}));
    return startReaders(std::move(file), bytes);
}

bool ColumnarHDReader::startReaders(std::unique_ptr<MyReadFile> mainFile,
                                    const std::vector<std::uint8_t>& bytes) {
    const cgel::RecordLayout layout = cgel::RecordLayout::of(header_);
    const std::size_t headerSize = header_.byteSize();

    std::vector<BlockReaderSetup> setups;
    for (const PlannedSet& set : plan_.sets) {
        const QString name = cgel::columnSetFileName(openedName_, set.set);
        BlockReaderSetup setup;
        // A failed open returns at once. The files opened for earlier sets are freed with setups.
        setup.file = openFile(name, false);
        if (!setup.file) return false;
        setup.fileName = name;
        setup.actionId = actionId_;
        setup.plan = set;
        setup.part = layout.parts[std::size_t(set.set)];
        setup.columns = header_.sets[std::size_t(set.set)];
        setup.complete = header_.complete;
        setup.slotCount = nBlockForward_;
        setup.skipCorruptedBlocks = skipCorruptedBlocks_;
        setup.status = &status_;
        setups.push_back(std::move(setup));
    }

    MetaStreamSetup streamSetup;
    streamSetup.file = mainFile.get();
    streamSetup.fileName = fileName_;
    streamSetup.actionId = actionId_;
    // False only for the head-only unfinished file that readHeader accepted.
    streamSetup.firstHeadPresent = bytes.size() >= headerSize + cgel::kChunkHeadSize;
    if (streamSetup.firstHeadPresent) {
        streamSetup.firstHead = cgel::readChunkHead(bytes.data() + headerSize);
    }
    streamSetup.complete = header_.complete;
    streamSetup.chunkReadSize = header_.chunkReadSize;
    streamSetup.chunkSize = header_.chunkSize;
    streamSetup.rowsPerBlock = header_.rowsPerBlock;
    streamSetup.recordSize = layout.size;
    streamSetup.status = &status_;
    // A failed seek is fatal only when a chunk head exists to read past.
    if (!mainFile->seek(qint64(headerSize + cgel::kChunkHeadSize)) &&
        streamSetup.firstHeadPresent) {
        return fail(
            QStringLiteral("ERROR: Can't read file '%1' because it's broken.").arg(fileName_),
            ReadStatus::kUnusable);
    }
    mainFile_ = std::move(mainFile);
    meta_ = std::make_unique<MetaStream>(streamSetup);
    // The first chunk is read on this thread, before the filter is set up, because the filter
    // needs firstBlockRows().
    if (!meta_->readFirstChunk()) return false;

    std::unique_ptr<BlockDecider> decider;
    if (filter_) {
        decider = filter_->setUp(header_, layout, meta_->firstBlockRows(), gp_);
        // No block of this table may be delivered without its verdict.
        if (!decider) {
            status_.raise(ReadStatus::kUnusable);
            return false;
        }
    }
    if (selector_) {
        std::unique_ptr<BlockDecider> derived = selector_->blockDecider();
        // With only a row filter, its derived decider acts alone. With neither filter, a null
        // decider is passed to the meta stream.
        decider = decider ? std::make_unique<BothDeciders>(std::move(decider), std::move(derived))
                          : std::move(derived);
    }

    for (std::size_t i = 0; i < setups.size(); ++i) {
        // The meta stream exists only now, so this pointer is filled in after the setups were
        // built.
        setups[i].meta = meta_.get();
        readers_.push_back(std::make_unique<BlockReader>(std::move(setups[i])));
        const PlannedSet& set = readers_.back()->plan();
        for (std::size_t c = 0; c < set.columns.size(); ++c) {
            const PlannedColumn& column = set.columns[c];
            // Numbers take 8 bytes per row and texts use offsets (stride 0); any other category
            // takes 4 bytes.
            const std::size_t stride = column.category == cgel::ColumnCategory::kNumber ? 8
                                       : column.category == cgel::ColumnCategory::kText ? 0
                                                                                        : 4;
            // One planned column can feed several outputs, and each output keeps its position in
            // the row.
            for (int output : column.outputs) {
                if (outputs_.size() <= std::size_t(output))
                    outputs_.resize(std::size_t(output) + 1);
                outputs_[std::size_t(output)] = Output{i, c, stride, nullptr, nullptr};
            }
        }
    }
    if (selector_) {
        for (const ColumnRef& ref : selector_->columns()) {
            FilterInput input;
            for (std::size_t i = 0; i < readers_.size(); ++i) {
                const PlannedSet& set = readers_[i]->plan();
                if (set.set != ref.set) continue;
                for (std::size_t c = 0; c < set.columns.size(); ++c) {
                    if (set.columns[c].column == ref.column) input = FilterInput{i, c};
                }
            }
            filterInputs_.push_back(input);
            // The category is taken from the header's column so that selectRows knows which views
            // need offsets.
            views_.push_back(
                BlockColumnView{header_.sets[std::size_t(ref.set)].columns[ref.column].category(),
                                nullptr, nullptr});
        }
    }
    current_.assign(readers_.size(), nullptr);
    // The reader count tells the stream how many releases a chunk buffer needs before it can be
    // refilled. The readers start after the stream.
    meta_->start(std::move(decider), int(readers_.size()));
    for (auto& reader : readers_) reader->start();
    return true;
}

// The views are rebound on every block, since each block lives in different slots. The selector
// writes the chosen row indices into selection_ and returns their count.
std::uint32_t ColumnarHDReader::selectRows(std::uint32_t rows) {
    for (std::size_t i = 0; i < filterInputs_.size(); ++i) {
        const BlockReader::Column& column =
            current_[filterInputs_[i].reader]->columns[filterInputs_[i].column];
        views_[i].bytes = column.bytes();
        views_[i].offsets =
            views_[i].category == cgel::ColumnCategory::kText ? column.offsets.data() : nullptr;
    }
    // Grows with the first block (at most the table's rows per block), not per row.
    if (selection_.size() < rows) selection_.resize(rows);
    return selector_->select(views_.data(), rows, selection_.data());
}

// Releases only the slots actually held and clears them, so a second call does nothing.
void ColumnarHDReader::releaseBlock() {
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        if (current_[i]) readers_[i]->release();
        current_[i] = nullptr;
    }
}

// The loop repeats until a block has rows to deliver. A null from any reader ends the data; slots
// already taken from earlier readers stay in current_ until nextRow() calls releaseBlock().
bool ColumnarHDReader::nextBlock() {
    for (;;) {
        releaseBlock();
        bool valid = true;
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            current_[i] = readers_[i]->acquire();
            if (!current_[i]) return false;
            valid = valid && current_[i]->valid;
        }
        // A block that is corrupted in one set is dropped from every set.
        if (!valid) continue;
        // Row count and position come from the first set's slot, on the premise that the slots of
        // all sets hold the same block.
        const BlockReader::Slot& first = *current_[0];
        blockRows_ = first.rows;
        nextRowInBlock_ = 0;
        if (totalRows_ > 0) {
            // For example, firstRow 2000 with 1000 rows out of 10000 gives 0.3. The min guards
            // against a header count below the rows seen.
            const double done = double(first.firstRow + first.rows) / double(totalRows_);
            completion_.store(float(std::min(done, 1.0)), std::memory_order_relaxed);
        }
        // A block proven true for every row skips the selector and is delivered whole.
        selected_ = selector_ && !first.everyRow;
        if (selected_) {
            blockRows_ = selectRows(first.rows);
            // A block in which no row passes is dropped, and the next one is fetched.
            if (blockRows_ == 0) continue;
        }
        for (Output& out : outputs_) {
            const BlockReader::Column& column = current_[out.reader]->columns[out.column];
            out.base = column.bytes();
            out.offsets = out.stride == 0 ? column.offsets.data() : nullptr;
        }
        return true;
    }
}
