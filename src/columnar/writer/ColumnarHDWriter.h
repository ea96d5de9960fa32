// ColumnarHDWriter: writes one CGel table (docs/cgel-format.md): the main file (header and
// meta stream of block records) and one column-set file per column set.
//
// Use: openHD(), writeToHD() for every row (all rows with the same columns), closeHD(). The
// first row fixes the file's structure: which columns are written and in which set (from
// columnGroups: empty = every column in set 0; otherwise a column is written when its trimmed
// name maps to a set number >= 0), their storage order and kinds, the record size and the
// records per meta chunk (from the host's memory budget).
//
// Threads and hand-overs (P = nThreads, or the host's default when nThreads <= 0):
//
//   caller ── copies each value once ──> current worker of each set (P + 1 per set, a ring)
//     │  block full: start(k) ──────────> worker k: statistics, encoding, Snappy, checksums
//     │  waits free(k+1), fills k+1          │ waits written(k-1): blocks leave in row order
//     │                                      │ writes the block to the set's file, then puts
//     │                                      │ the set's part of the block record into the
//     │                                      │ current record buffer; gives written(k), free(k)
//     │                                      v
//     │                    record buffers A|B (Q records each; every set fills its part)
//     │                                      │ full(A) once per set
//     │                                      v
//     └─ closeHD joins all ──> record writer: compresses a buffer into one meta chunk, writes
//                              it to the main file, gives every set switched (buffer free)
//
// Failures (a short or failed write, an exception or allocation failure on any thread) are
// logged once, naming the file and the reason; every semaphore is then cancelled so no thread
// waits any more, later writeToHD() calls return false, and closeHD() joins all threads,
// still writes the records of the blocks that reached their files (unless the main file
// itself failed) and leaves the main file with complete flag 0. A full disk is reported through
// MainUI::displayOutOfDiskSpace; only a "retry" answer makes the writer try again.
//
// Ownership: the writer owns its files, threads and buffers; threads are joined before their
// buffers are freed. Not thread-safe: all public operations come from one caller thread.
#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <memory>

#include "columnar/writer/WriterTestHooks.h"
#include "host/GlobalParameters.h"

class OneRow;
struct PinOutDataPreview;

class ColumnarHDWriter {
  public:
    // An empty, closed writer.
    ColumnarHDWriter();
    // closeHD(Failed), then frees everything.
    ~ColumnarHDWriter();
    ColumnarHDWriter(const ColumnarHDWriter&) = delete;
    ColumnarHDWriter& operator=(const ColumnarHDWriter&) = delete;

    // Opens (truncates) the main file; nonzero when it is open. blockSize: rows per block.
    char openHD(QString fileName, int blockSize, QHash<QString, int> columnGroups,
                GlobalParameters* gp, int nThreads);
    // Stores one row. False when the first row's set-up failed, or the writer has failed
    // since (I/O error, worker failure); the reason is already logged.
    bool writeToHD(const OneRow* row);
    // Completes and closes all files; always 0. States Idle and Running mark the file
    // complete, every other state (or a failure) leaves complete flag 0. A writer closed
    // before its first row leaves an empty table (a 29-byte header with N = 0, then the end
    // marker).
    char closeHD(GlobalParameters::RunningState state);
    // An error happened; the file is (or will be) left with complete flag 0.
    bool hasFailed() const;

    // Zeroes the row count, the progress offset and the record counts; touches no file.
    void reset();
    // Progress: the header's length plus the bytes of the block records written so far
    // (counted before compression).
    quint64 currentOffset() const;
    bool isOpen() const;
    // Attaches the output pin's preview (progress, column labels); may be null.
    void setPoDP(PinOutDataPreview* preview);

    // Tests only: set before openHD().
    void setTestHooks(const WriterTestHooks& hooks);

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};
