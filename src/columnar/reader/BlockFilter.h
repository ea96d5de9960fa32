// BlockFilter: what the reader asks of a block filter, a user expression over the per-block
// statistics of the block records that rejects blocks before they are read.
//
// For each table the reader calls setUp() once, on its caller's thread, after the header and
// the first chunk of block records were read and before any block is read; the decider it
// returns then judges every block record of the table, in file order, on the reader's
// meta-stream thread. A filter may be shared by the readers of several tables read one after
// the other; setUp() must be safe to call from any thread (it takes its own locks). A decider
// belongs to one reader and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "columnar/format/BlockRecord.h"
#include "columnar/format/FileHeader.h"

class GlobalParameters;

// What a decider says of one block.
enum class BlockJudgement : std::uint8_t {
    kSkip = 0,      // no row of the block is wanted: the block is not read
    kRead = 1,      // the block is read
    kEveryRow = 2,  // the block is read and the row filter is proven true for each of its rows
};

class BlockDecider {
  public:
    virtual ~BlockDecider() = default;
    // Whether the block of `record` (R bytes) can hold a row that passes; `firstRow` counts
    // the rows of all earlier blocks of the table.
    virtual bool keep(const std::uint8_t* record, std::uint64_t firstRow) = 0;
    // The same with what a row filter proved: deciders that know only skip or read keep this.
    virtual BlockJudgement judge(const std::uint8_t* record, std::uint64_t firstRow) {
        return keep(record, firstRow) ? BlockJudgement::kRead : BlockJudgement::kSkip;
    }
};

class BlockFilter {
  public:
    virtual ~BlockFilter() = default;
    // Locates the filter's columns in the table and builds its engine. `firstBlockRows` is the
    // row count of the table's first block (0 when it has none). Null when the set-up fails;
    // the reason is logged.
    virtual std::unique_ptr<BlockDecider> setUp(const cgel::FileHeader& header,
                                                const cgel::RecordLayout& layout,
                                                std::uint32_t firstBlockRows,
                                                GlobalParameters* gp) = 0;
};
