// ColumnarHDReader: reads a CGel table (docs/cgel-format.md) back into rows, optionally only
// some columns, only the blocks a block filter keeps and only the rows a row filter selects.
//
// Use: open() with the settings, nextRow() until it gives null, close(); status() then tells
// whether the data ended normally (0), with warnings (1 skipped corrupted blocks, 2 stopped at
// a truncated block) or with an error (3 truncated, 4 corrupted, 5 the table could not be
// opened or used); every cause is logged when it happens. The first nextRow() opens the
// table: the main file (retrying once with the "_quindara" suffix removed or added), the
// header (every field checked against the file's size before use), the column-set files of
// the sets that hold a requested column, the first chunk of block records and the filters.
//
// A row filter (RowFilter.h) is compiled for the table before the columns are planned: the
// columns it needs are read too (and delivered only when requested); the block decider derived
// from it skips blocks together with the block filter (a block is read only when both keep
// it); each block read is handed to it once decoded, and only the rows it selects come out.
//
// Threads and hand-overs:
//
//   main file ──> meta-stream thread: reads chunk after chunk of block records, checks and
//                 │ decodes each, asks the filter about every block; two chunk buffers, a
//                 │ buffer is refilled once every block reader released it
//                 v
//   set file g ─> block reader g (one thread per set read): skips rejected blocks, reads and
//                 │ decodes the requested columns of each kept block into the next free slot
//                 │ of its ring of nBlockForward slots
//                 v
//   caller ─────> nextRow(): takes the next slot of every block reader (one block), drops the
//                 block when any set's slot is invalid, then points the output row's columns
//                 into the slots, row after row; the slots are released at the next block
//
// A returned row and its values stay valid until the next call of nextRow() or close(): a
// block reader never refills the slot the caller holds, whatever nBlockForward (>= 1).
// Rows are never copied; text values are laid out once per block at even addresses.
//
// Ownership: the reader owns its files, threads, buffers and output row; close() (also from
// the destructor) stops and joins every thread before freeing anything, from any state.
// Public operations come from one caller thread; completion() may be read from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "columnar/reader/BlockFilter.h"
#include "columnar/reader/BlockReader.h"
#include "columnar/reader/MetaStream.h"
#include "columnar/reader/ReadPlan.h"
#include "columnar/reader/ReadStatus.h"
#include "columnar/reader/RowFilter.h"
#include "host/OneRow.h"

class GlobalParameters;
class MyReadFile;
struct PinOutMetaData;

class ColumnarHDReader {
  public:
    // An idle reader; the columns it reads are declared to `outMeta` (may be null).
    explicit ColumnarHDReader(PinOutMetaData* outMeta);
    ~ColumnarHDReader();
    ColumnarHDReader(const ColumnarHDReader&) = delete;
    ColumnarHDReader& operator=(const ColumnarHDReader&) = delete;

    // Stores the settings and tells whether a file of that name exists; reads nothing.
    // `columns` empty reads every column; `filter` (may be null, not owned) must outlive the
    // reading; nBlockForward is the number of block slots per column set (at least 1);
    // `rowFilter` (may be null, not owned) must outlive the reading too.
    bool open(GlobalParameters* gp, const QString& fileName, const QStringList& columns,
              BlockFilter* filter, int nBlockForward, bool readIncompleteFile,
              bool skipCorruptedBlocks, RowFilter* rowFilter = nullptr);
    // The next row, or null at the end of the data or after an error (see status()).
    OneRow* nextRow();
    void close();

    int status() const { return status_.code(); }
    // Clears a warning status (1 or 2) once it was reported; errors stay.
    void clearWarning() { status_.clearWarning(); }
    // Rows decoded so far / the table's row count (0 to 1).
    float completion() const { return completion_.load(std::memory_order_relaxed); }
    std::uint64_t totalRows() const { return totalRows_; }
    std::uint64_t rowsDelivered() const { return delivered_; }
    // The table was opened and its reading started (it may still deliver no row).
    bool tableOpened() const { return opened_; }
    // The columns the opened table delivers (names, meta types, sort order; no values), also
    // when it delivers no row; null before a table was opened.
    const OneRow* columnsRow() const { return opened_ ? row_.get() : nullptr; }
    // Bytes of column data read from the column-set files of the table being read.
    std::uint64_t bytesRead() const;

  private:
    enum class Phase { kIdle, kConfigured, kReading, kEnded };
    // What the output row shows of one planned column.
    struct Output {
        std::size_t reader = 0;  // index in readers_
        std::size_t column = 0;  // in the reader's slots
        std::size_t stride = 0;  // bytes per row; 0 for texts (offsets)
        const std::uint8_t* base = nullptr;
        const std::size_t* offsets = nullptr;
    };

    bool openTable();
    std::unique_ptr<MyReadFile> openFile(const QString& name, bool mainFile);
    bool readHeader(MyReadFile& file, std::vector<std::uint8_t>& bytes, bool& emptyTable);
    bool fail(const QString& message, ReadStatus::Code code);
    bool startReaders(std::unique_ptr<MyReadFile> mainFile, const std::vector<std::uint8_t>& bytes);
    bool nextBlock();
    // Runs the row filter over the block held; its selected rows, 0 when none passes.
    std::uint32_t selectRows(std::uint32_t rows);
    void releaseBlock();

    PinOutMetaData* outMeta_;
    GlobalParameters* gp_ = nullptr;
    QString fileName_;
    QString openedName_;  // the main file's name after the retry
    QString actionId_;
    QStringList columns_;
    BlockFilter* filter_ = nullptr;
    RowFilter* rowFilter_ = nullptr;
    int nBlockForward_ = 2;
    bool readIncompleteFile_ = false;
    bool skipCorruptedBlocks_ = false;
    Phase phase_ = Phase::kIdle;
    bool opened_ = false;

    cgel::FileHeader header_;
    ReadPlan plan_;
    ReadStatus status_;
    std::atomic<float> completion_{0.0f};
    std::uint64_t totalRows_ = 0;
    std::uint64_t delivered_ = 0;

    std::unique_ptr<MyReadFile> mainFile_;
    std::unique_ptr<MetaStream> meta_;
    std::vector<std::unique_ptr<BlockReader>> readers_;
    std::vector<Output> outputs_;
    std::vector<const BlockReader::Slot*> current_;  // the block held, one slot per reader
    std::unique_ptr<OneRow> row_;
    std::uint32_t blockRows_ = 0;
    std::uint32_t nextRowInBlock_ = 0;

    // The row filter of the table: its columns in the block readers' slots, their views for the
    // block held, and the rows it selected there (used when `selected_`).
    struct FilterInput {
        std::size_t reader = 0;
        std::size_t column = 0;
    };
    std::unique_ptr<RowSelector> selector_;
    std::vector<FilterInput> filterInputs_;
    std::vector<BlockColumnView> views_;
    std::vector<std::uint32_t> selection_;
    bool selected_ = false;
};
