// BlockReader: reads the blocks of one column-set file on a thread of its own, ahead of the
// caller, into a ring of slots.
//
// For every block record the meta stream publishes (in file order), the reader skips the
// blocks the filter rejected and, for each other block, takes a free slot, reads the
// requested columns of the set (one seek and one read each), verifies each column's checksum
// and decodes it into the slot: numbers as they are, keys through the set's codec, texts laid
// out so that every value's units start at an even address. Then it hands the slot over.
//
// Slots: a ring of nSlots (>= 1). The caller acquires the oldest filled slot and holds it
// while it hands out the block's rows; the reader never refills a held slot, so a row's
// values stay where they are until the caller acquires the next block. With one slot the
// reader waits for the caller to release it; with more it fills the others meanwhile.
//
// A corrupted column (checksum, Snappy, codec or size) with skipCorruptedBlocks gives an
// invalid slot and a warning; without it an error, and the reader ends. A column that cannot
// be read whole (a truncated file) ends the reader with a warning (skipCorruptedBlocks, or a
// table whose writer never finished) or an error. The caller
// learns that the reader ended when acquire() gives null.
//
// Threads: the caller (start, acquire, release, stop) and the reader's thread. The set's file
// belongs to the reader's thread once started.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "columnar/format/BlockRecord.h"
#include "columnar/format/FileHeader.h"
#include "columnar/format/IntegerCodec.h"
#include "columnar/reader/MetaStream.h"
#include "columnar/reader/ReadPlan.h"
#include "columnar/reader/ReadStatus.h"

class MyReadFile;

struct BlockReaderSetup {
    std::unique_ptr<MyReadFile> file;
    QString fileName;  // for messages
    QString actionId;  // tags the thread's log messages
    PlannedSet plan;
    cgel::PartLayout part;
    cgel::ColumnSet columns;  // the set as the header describes it
    bool complete = true;     // the header's size table holds the maxima
    int slotCount = 2;
    bool skipCorruptedBlocks = false;
    MetaStream* meta = nullptr;
    ReadStatus* status = nullptr;
};

class BlockReader {
  public:
    // One decoded column of a block: keys and numbers packed from the start of `data`, texts
    // at offsets[row].
    struct Column {
        cgel::AlignedBuffer<std::uint32_t> data;
        std::vector<std::size_t> offsets;
        const std::uint8_t* bytes() const {
            return reinterpret_cast<const std::uint8_t*>(data.data());
        }
    };
    struct Slot {
        std::uint32_t rows = 0;
        bool valid = false;
        bool everyRow = false;  // the row filter is proven true for every row of the block
        std::uint64_t firstRow = 0;
        std::vector<Column> columns;  // as in the plan
    };

    explicit BlockReader(BlockReaderSetup setup);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    void start();
    // Ends the thread and releases the caller; idempotent.
    void stop();
    const PlannedSet& plan() const { return setup_.plan; }
    // Bytes read from the set's file so far (any thread).
    std::uint64_t bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

    // The next block, or null once the reader has ended and every block it read was taken.
    // The slot stays the caller's until release().
    const Slot* acquire();
    void release();

  private:
    enum class Outcome { kRead, kTruncated, kCorrupted };

    void run();
    // Reads the blocks of one chunk; false when the reader must end.
    bool readChunk(const RecordChunk& chunk);
    Slot* waitFreeSlot();
    void publishSlot();
    Outcome fill(Slot& slot, const std::uint8_t* record);
    Outcome decode(const PlannedColumn& planned, const std::uint8_t* bytes, std::size_t n,
                   std::uint32_t rows, Column& out);
    void reportCorrupted(const Slot& slot);
    void reportTruncated(std::uint64_t firstRow);

    BlockReaderSetup setup_;
    std::unique_ptr<cgel::IntegerCodec> keyCodec_;
    std::unique_ptr<cgel::IntegerCodec> sortedKeyCodec_;
    std::vector<cgel::ColumnExtent> extents_;
    std::vector<std::uint8_t> readBuffer_;
    cgel::AlignedBuffer<std::uint32_t> scratch_;  // Snappy output before the key codec or layout
    qint64 fileSize_ = 0;
    std::atomic<std::uint64_t> bytesRead_{0};

    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t fill_ = 0;   // guarded by mutex_: the slot the reader fills next
    std::size_t take_ = 0;   // guarded by mutex_: the slot the caller takes next
    std::size_t ready_ = 0;  // guarded by mutex_: filled slots not yet taken
    bool held_ = false;      // guarded by mutex_: the caller holds the slot before take_
    bool finished_ = false;  // guarded by mutex_: the reader's thread has ended
    bool stop_ = false;      // guarded by mutex_
    std::thread thread_;
};
