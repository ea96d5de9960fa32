/*
 * Runs a thread that reads the kept blocks of one table into a ring of slots for a single
 * consumer. run takes record chunks in order from the meta stream. readChunk gives each kept block
 * a free slot. fill reads every planned column's bytes, and decode decompresses them and decodes
 * them by column category. The consumer calls acquire to take the next ready slot and release when
 * it is done with it. The ring indices take_ and fill_, the counters ready_ and held_, and the
 * flags finished_ and stop_ are shared under mutex_, and each change is signalled on changed_.
 */
#include "columnar/reader/BlockReader.h"

#include "columnar/format/CompressedUnit.h"
#include "columnar/reader/ReadSupport.h"
#include "columnar/reader/TextBlockLayout.h"
#include "host/FileServices.h"
#include "host/MainUI.h"

namespace {

// The densest key codec stream (blocks of width 0) still takes one word per 512 keys, plus a
// tail of fewer than 128 keys; more keys than that are announced by damaged bytes only.
constexpr std::size_t kMaxKeysPerWord = 512;
// Together with kMaxKeysPerWord, this bounds the rows a key body can hold: 1 word allows at most
// 512 + 128 = 640 rows.
constexpr std::size_t kMaxKeysTail = 128;
// Corruption warnings logged per table before the last one says that more are not reported.
constexpr int kMaxCorruptionWarnings = 100;

template <class T>
bool ensureBytes(cgel::AlignedBuffer<T>& buffer, std::size_t bytes) {
    // Grows the buffer only when it is too small, and counts whole entries: 10 bytes of uint32_t
    // entries need 3. false when the resize fails.
    const std::size_t entries = (bytes + sizeof(T) - 1) / sizeof(T);
    return buffer.size() >= entries || buffer.resize(entries);
}

}  // namespace

BlockReader::BlockReader(BlockReaderSetup setup) : setup_(std::move(setup)) {
    for (const PlannedColumn& column : setup_.plan.columns) {
        // Each codec is made at most once and only if some planned column needs it; decode
        // dereferences a codec only for those categories.
        if (column.category == cgel::ColumnCategory::kUnsortedKey && !keyCodec_) {
            keyCodec_ = cgel::makeIntegerCodec(int(cgel::CodecType::kKey));
        } else if ((column.category == cgel::ColumnCategory::kAscendingKey ||
                    column.category == cgel::ColumnCategory::kDescendingKey) &&
                   !sortedKeyCodec_) {
            sortedKeyCodec_ = cgel::makeIntegerCodec(int(cgel::CodecType::kSortedKey));
        }
    }
    // Keeps at least one slot so the ring indices are never taken modulo 0.
    slots_.resize(std::size_t(setup_.slotCount < 1 ? 1 : setup_.slotCount));
    for (Slot& slot : slots_) slot.columns.resize(setup_.plan.columns.size());
    fileSize_ = setup_.file->size();
}

BlockReader::~BlockReader() {
    stop();
}

void BlockReader::start() {
    thread_ = std::thread(&BlockReader::run, this);
}

void BlockReader::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

const BlockReader::Slot* BlockReader::acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks until a slot is ready, the producer has finished, or stop was called.
    changed_.wait(lock, [&] { return ready_ > 0 || finished_ || stop_; });
    // Once the producer has finished and no slot is left, null marks the end of the table.
    if (ready_ == 0 || stop_) return nullptr;
    const Slot* slot = &slots_[take_];
    take_ = (take_ + 1) % slots_.size();
    --ready_;
    // The held slot is counted as occupied by waitFreeSlot until release, so the producer cannot
    // overwrite it while the consumer reads it.
    held_ = true;
    return slot;
}

void BlockReader::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!held_) return;
        held_ = false;
    }
    changed_.notify_all();
}

BlockReader::Slot* BlockReader::waitFreeSlot() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A slot is free only when the ready slots plus the held one leave room: with 3 slots, 2 ready
    // and 1 held, the producer waits.
    changed_.wait(lock, [&] { return ready_ + (held_ ? 1 : 0) < slots_.size() || stop_; });
    if (stop_) return nullptr;
    // fill_ advances only in publishSlot, so the slot returned here is written before the consumer
    // can see it.
    return &slots_[fill_];
}

void BlockReader::publishSlot() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fill_ = (fill_ + 1) % slots_.size();
        ++ready_;
    }
    changed_.notify_all();
}

void BlockReader::run() {
    ActionLogScope scope(setup_.actionId);
    std::uint64_t index = 0;
    for (;; ++index) {
        // Waits for chunk `index` of the meta stream; null means no more chunks come.
        const RecordChunk* chunk = setup_.meta->wait(index);
        if (!chunk) break;
        const bool goOn = readChunk(*chunk);
        if (!goOn) break;
        // A chunk is released only after all its blocks are read; after an early stop, detach
        // receives the index where reading stopped.
        setup_.meta->release(index);
    }
    setup_.meta->detach(index);
    // The file is closed on this thread before finished_ lets acquire return null.
    setup_.file.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

bool BlockReader::readChunk(const RecordChunk& chunk) {
    for (std::size_t i = 0; i < chunk.count; ++i) {
        // A zero keep value is kSkip; the other values are BlockJudgement codes.
        if (!chunk.keep[i]) continue;
        Slot* slot = waitFreeSlot();
        if (!slot) return false;
        slot->firstRow = chunk.firstRows[i];
        slot->everyRow = chunk.keep[i] == std::uint8_t(BlockJudgement::kEveryRow);
        slot->rows = cgel::recordRowCount(chunk.record(i));
        switch (fill(*slot, chunk.record(i))) {
            case Outcome::kRead:
                slot->valid = true;
                break;
            case Outcome::kTruncated:
                reportTruncated(slot->firstRow);
                return false;
            case Outcome::kCorrupted:
                slot->valid = false;
                reportCorrupted(*slot);
                // When corrupted blocks are skipped, the slot is still published with valid false,
                // so the consumer still sees the block's row range.
                if (!setup_.skipCorruptedBlocks) return false;
                break;
        }
        publishSlot();
    }
    return true;
}

BlockReader::Outcome BlockReader::fill(Slot& slot, const std::uint8_t* record) {
    const cgel::PartView part(setup_.part, record + setup_.part.offset);
    // Column extents are checked against the file size; extents that run past it count as
    // truncation, not corruption.
    if (part.columnExtents(std::uint64_t(fileSize_), extents_) != cgel::CgelStatus::kOk) {
        return Outcome::kTruncated;
    }
    for (std::size_t i = 0; i < setup_.plan.columns.size(); ++i) {
        const PlannedColumn& planned = setup_.plan.columns[i];
        const cgel::ColumnExtent& extent = extents_[planned.column];
        if (readBuffer_.size() < extent.length) readBuffer_.resize(extent.length);
        if (!setup_.file->seek(qint64(extent.offset)) ||
            readFully(*setup_.file, readBuffer_.data(), extent.length) != extent.length) {
            return Outcome::kTruncated;
        }
        // A relaxed counter is enough because the total is only read as a statistic, with no
        // ordering against the data.
        bytesRead_.fetch_add(extent.length, std::memory_order_relaxed);
        const Outcome outcome =
            decode(planned, readBuffer_.data(), extent.length, slot.rows, slot.columns[i]);
        if (outcome != Outcome::kRead) return outcome;
    }
    return Outcome::kRead;
}

BlockReader::Outcome BlockReader::decode(const PlannedColumn& planned, const std::uint8_t* bytes,
                                         std::size_t n, std::uint32_t rows, Column& out) {
    using cgel::CgelStatus;
    std::size_t length = 0;
    // The extents guarantee a checksum and a body of at least one byte.
    if (!announcedLength(bytes + 4, n - 4, length)) return Outcome::kCorrupted;
    std::size_t decoded = 0;
    switch (planned.category) {
        case cgel::ColumnCategory::kNumber: {
            // A number column holds exactly 8 bytes per row.
            if (length != 8 * std::size_t(rows) || !ensureBytes(out.data, length)) {
                return Outcome::kCorrupted;
            }
            auto* dst = reinterpret_cast<std::uint8_t*>(out.data.data());
            if (cgel::readColumnBody(bytes, n, dst, 4 * out.data.size(), decoded) !=
                    CgelStatus::kOk ||
                cgel::checkNumberColumn(decoded, rows) != CgelStatus::kOk) {
                return Outcome::kCorrupted;
            }
            return Outcome::kRead;
        }
        case cgel::ColumnCategory::kUnsortedKey:
        case cgel::ColumnCategory::kAscendingKey:
        case cgel::ColumnCategory::kDescendingKey: {
            // The codec's words are longer than 4 bytes per row when they pad, so the input
            // is bounded by the codec's own bound, never by 4 bytes per row.
            const std::size_t words = length / 4;
            // Damaged length or row values are rejected here before any buffer is sized from them.
            if (length > 4 * cgel::maxEncodedWords(rows) ||
                rows > kMaxKeysPerWord * words + kMaxKeysTail || !ensureBytes(scratch_, length) ||
                !ensureBytes(out.data, 4 * std::size_t(rows))) {
                return Outcome::kCorrupted;
            }
            if (cgel::readColumnBody(bytes, n, reinterpret_cast<std::uint8_t*>(scratch_.data()),
                                     4 * scratch_.size(), decoded) != CgelStatus::kOk) {
                return Outcome::kCorrupted;
            }
            cgel::IntegerCodec& codec = planned.category == cgel::ColumnCategory::kUnsortedKey
                                            ? *keyCodec_
                                            : *sortedKeyCodec_;
            return cgel::decodeKeyColumn(codec, planned.category, scratch_.data(), decoded, rows,
                                         out.data.data(), out.data.size()) == CgelStatus::kOk
                       ? Outcome::kRead
                       : Outcome::kCorrupted;
        }
        case cgel::ColumnCategory::kText: {
            const std::uint32_t largest = setup_.columns.maxDecoded[planned.column];
            // Text bodies of a completely written table cannot exceed the column's largest
            // recorded decoded length, and each row takes at least one byte.
            if ((setup_.complete && length > largest) || rows > length ||
                !ensureBytes(scratch_, length) ||
                !ensureBytes(out.data, textLayoutCapacity(length, rows))) {
                return Outcome::kCorrupted;
            }
            auto* text = reinterpret_cast<std::uint8_t*>(scratch_.data());
            if (cgel::readColumnBody(bytes, n, text, 4 * scratch_.size(), decoded) !=
                CgelStatus::kOk) {
                return Outcome::kCorrupted;
            }
            out.offsets.resize(rows);
            return layOutTextBlock(text, decoded, rows,
                                   reinterpret_cast<std::uint8_t*>(out.data.data()),
                                   out.offsets.data())
                       ? Outcome::kRead
                       : Outcome::kCorrupted;
        }
    }
    // A category not handled above yields kCorrupted.
    return Outcome::kCorrupted;
}

void BlockReader::reportCorrupted(const Slot& slot) {
    // Without skipping, the error is logged once and readChunk stops reading the table.
    if (!setup_.skipCorruptedBlocks) {
        MainUI::addLog(1, QStringLiteral("Error: file '%1' is corrupted in data-block starting "
                                         "at row %2")
                              .arg(setup_.fileName)
                              .arg(slot.firstRow));
        setup_.status->raise(ReadStatus::kCorrupted);
        return;
    }
    setup_.status->raise(ReadStatus::kSkippedCorrupted);
    // The counter is per table: up to 100 warnings are logged, then one note that more are not
    // reported.
    const int reported = setup_.status->countCorruption();
    if (reported < kMaxCorruptionWarnings) {
        MainUI::addLog(1, QStringLiteral("Warning: file '%1' is corrupted - skipping rows %2 to %3")
                              .arg(setup_.fileName)
                              .arg(slot.firstRow)
                              .arg(slot.firstRow + slot.rows - 1));
    } else if (reported == kMaxCorruptionWarnings) {
        MainUI::addLog(1, QStringLiteral("Warning: file '%1' is corrupted - some more "
                                         "corruptions are not reported")
                              .arg(setup_.fileName));
    }
}

void BlockReader::reportTruncated(std::uint64_t firstRow) {
    // In a table whose writer never finished, a block cut short is where it stopped: the data
    // end there with a warning.
    const bool skip = setup_.skipCorruptedBlocks || !setup_.complete;
    MainUI::addLog(2, QStringLiteral("%1: file '%2' is truncated in data-block starting at row %3")
                          .arg(skip ? QStringLiteral("Warning") : QStringLiteral("Error"))
                          .arg(setup_.fileName)
                          .arg(firstRow));
    setup_.status->raise(skip ? ReadStatus::kTruncatedWarning : ReadStatus::kTruncatedError);
}
