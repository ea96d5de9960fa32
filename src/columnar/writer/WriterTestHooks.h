// WriterTestHooks: settings that let tests reach the rare paths of ColumnarHDWriter without
// writing gigabytes or filling a disk. Production code never sets them; the defaults change
// nothing.
// A plain value; copied into the writer before openHD().
#pragma once

#include <QString>
#include <cstdint>

struct WriterTestHooks {
    // A block's column table switches to sizes once the block reaches this many bytes.
    std::uint64_t sizesThreshold = std::uint64_t(1) << 31;
    // When set, writes to files whose name ends with faultFileSuffix store at most
    // faultAfterBytes bytes in all; the write that crosses the limit stores what fits and
    // fails with the OS error faultErrno (e.g. ENOSPC or EIO).
    QString faultFileSuffix;
    std::int64_t faultAfterBytes = -1;
    int faultErrno = 0;
    // When >= 0, the worker that compresses the block with this index (counted per column
    // set from 0) throws instead, as an allocation failure on a worker thread would.
    std::int64_t throwAtBlock = -1;
};
