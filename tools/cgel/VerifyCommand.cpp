// cgel verify FILE: reads the whole table once, front to back, checks every checksum, decodes
// every column of every block, recomputes each block's statistics, and cross-checks the
// header's row count and size table against the blocks.
#include <QFile>

#include "Arguments.h"
#include "Command.h"
#include "ProgressBar.h"
#include "TableScan.h"
#include "TableText.h"
#include "columnar/format/ColumnStatistics.h"
#include "columnar/format/CompressedUnit.h"
#include "columnar/format/IntegerCodec.h"
#include "columnar/reader/ReadSupport.h"
#include "columnar/reader/TextBlockLayout.h"
#include "host/TextValue.h"

namespace cgeltool {

namespace {

// One column-set file read block after block, with the largest sizes its blocks show.
struct SetFile {
    // Filled by openColumnSetFile from the table's file name and set index, and used in every
    // message about this set.
    QString name;
    // Null when the set file could not be opened; checkBlock then skips the set, and the
    // end-of-file size check leaves it out.
    std::unique_ptr<QFile> file;
    // The file's byte size at open. columnExtents checks each block's column table against it, and
    // after the last block it must equal expected.
    std::uint64_t size = 0;
    // Starts at 0, so the first block must begin at byte 0. Each checkBlock moves it to where the
    // block's last column ends: a block at 0 whose last extent ends at 4096 makes 4096 the next
    // expected start.
    std::uint64_t expected = 0;  // where the next block should start
    // Reused for every block; columnExtents refills it with one extent per column.
    std::vector<cgel::ColumnExtent> extents;
    // Per column, the largest stored body seen (the extent's length less its first 4 bytes). It is
    // compared with the header's size table once the blocks are read.
    std::vector<std::uint32_t> maxCompressed;
    // Per column, the largest decoded length readColumnBody produced. Only text columns are
    // compared with it, because keys and numbers have a fixed decoded size.
    std::vector<std::uint32_t> maxDecoded;
};

// Walks the main file record by record through the scan and checks each column set's block for
// every record. Each fault is printed as one line on the output stream as it is found.
class Verifier {
  public:
    // Keeps references only, so the scan must already be open and must outlive the verifier.
    Verifier(TableScan& scan, std::ostream& out) : scan_(scan), out_(out) {}

    // Reads everything; returns the number of faults printed.
    std::uint64_t run();

  private:
    // Every fault passes through here, so faults_ is exactly the number of lines printed.
    void fault(const std::string& what) {
        out_ << what << "\n";
        ++faults_;
    }
    // Takes the block index and first row from the scan's current record, so it is only meaningful
    // while run is inside its record loop.
    void blockFault(std::size_t set, const std::string& what) {
        fault("set " + std::to_string(set) + " block " + std::to_string(scan_.blockIndex()) +
              " first row " + std::to_string(scan_.firstRow()) + ": " + what);
    }
    void checkBlock(std::size_t g, const std::uint8_t* record, std::uint32_t rows);
    // Decodes one column and compares its statistics with the record's; empty when sound.
    std::string checkColumn(std::size_t g, std::uint32_t c, const cgel::PartView& part,
                            const std::uint8_t* bytes, std::size_t n, std::uint32_t rows);

    // The verifier owns no table state of its own; the header, layout and current record all come
    // from this scan.
    TableScan& scan_;
    std::ostream& out_;
    std::vector<SetFile> sets_;
    // Holds one set's whole block. It is reused across blocks and sets, so its size follows the
    // block being checked.
    std::vector<std::uint8_t> raw_;
    cgel::AlignedBuffer<std::uint32_t> decoded_;
    // Decoded keys of one column. Sized per block to the row count plus 1024 slots.
    cgel::AlignedBuffer<std::uint32_t> keys_;
    // Both codecs are made once and reused for every key column; checkColumn picks one by the
    // column's kind.
    std::unique_ptr<cgel::IntegerCodec> keyCodec_ =
        cgel::makeIntegerCodec(int(cgel::CodecType::kKey));
    std::unique_ptr<cgel::IntegerCodec> sortedCodec_ =
        cgel::makeIntegerCodec(int(cgel::CodecType::kSortedKey));
    std::uint64_t faults_ = 0;
};

// Order: header flags, then open the set files, then one pass over the records, then trailing
// bytes and set file sizes. Header totals and the size table come last, and only for a complete
// table read whole.
std::uint64_t Verifier::run() {
    const cgel::FileHeader& header = scan_.header();
    // The flag of an incomplete table is reported once. A set flag must be exactly 1, so any other
    // nonzero byte is a fault of its own.
    if (!header.complete)
        fault("header: the table is incomplete (its writer did not close it)");
    else if (scan_.completeByte() != 1)
        fault("header: the complete flag is " + std::to_string(scan_.completeByte()) +
              ", neither 0 nor 1");
    // One SetFile per column set in the header, each opened once here and then read forward block
    // by block.
    sets_.resize(header.sets.size());
    for (std::size_t g = 0; g < sets_.size(); ++g) {
        SetFile& set = sets_[g];
        set.file = openColumnSetFile(scan_.fileName(), int(g), set.name);
        // A set that cannot be opened is a fault, but verification goes on with the other sets.
        if (!set.file)
            fault("set " + std::to_string(g) + ": cannot open '" + set.name.toStdString() + "'");
        else
            set.size = std::uint64_t(set.file->size());
        // Maxima start at zero so they can only grow as blocks are checked.
        set.maxCompressed.assign(header.sets[g].columns.size(), 0);
        set.maxDecoded.assign(header.sets[g].columns.size(), 0);
    }

    std::uint64_t rows = 0;
    std::uint64_t blocks = 0;
    // Only the last block may hold fewer than rowsPerBlock rows. With a block size of 5000 and
    // blocks of 5000, 3000 and 5000 rows, block 1 is reported when block 2 arrives.
    bool lastWasShort = false;
    // Problems the scan finds in the main file's own structure are printed with a "main file:"
    // prefix.
    const auto onProblem = [&](const std::string& what) { fault("main file: " + what); };
    ProgressBar progress;
    while (scan_.nextRecord(onProblem)) {
        // Progress is the fraction of the main file's bytes consumed so far.
        progress.update(double(scan_.position()) / double(scan_.fileSize()), rows);
        const std::uint8_t* record = scan_.record();
        const std::uint32_t blockRows = cgel::recordRowCount(record);
        if (lastWasShort)
            fault("block " + std::to_string(scan_.blockIndex() - 1) +
                  ": a block of fewer rows than the block size before the last block");
        // A zero-row block is a fault, and so is one larger than the header's block size.
        if (blockRows == 0 || blockRows > header.rowsPerBlock)
            fault("block " + std::to_string(scan_.blockIndex()) + " first row " +
                  std::to_string(scan_.firstRow()) + ": " + std::to_string(blockRows) +
                  " rows, the block size is " + std::to_string(header.rowsPerBlock));
        lastWasShort = blockRows < header.rowsPerBlock;
        rows += blockRows;
        ++blocks;
        // Every column set holds its own part of the same record, so each set is checked against
        // this record's row count.
        for (std::size_t g = 0; g < sets_.size(); ++g) checkBlock(g, record, blockRows);
    }

    progress.finish();
    // Bytes left after the scan stops are data beyond the end marker.
    if (scan_.position() < scan_.fileSize())
        fault("main file: " + std::to_string(scan_.fileSize() - scan_.position()) +
              " bytes after the end marker");
    for (std::size_t g = 0; g < sets_.size(); ++g) {
        const SetFile& set = sets_[g];
        // Checked only when the whole main file was scanned; otherwise expected stops at the last
        // block read and would not match the size.
        if (set.file && scan_.whole() && set.expected != set.size)
            fault("set " + std::to_string(g) + ": '" + set.name.toStdString() + "' has " +
                  std::to_string(set.size) + " bytes, its blocks end at " +
                  std::to_string(set.expected));
    }
    // Header totals describe a finished table, so an incomplete or partly read table stops here
    // with the faults found so far.
    if (!header.complete || !scan_.whole()) return faults_;
    if (rows != header.rowCount)
        fault("header: row count " + std::to_string(header.rowCount) + ", the blocks hold " +
              std::to_string(rows));
    if (!scan_.endMarkerWhole()) fault("main file: the end marker is not 8 bytes 0xFF");
    // With no blocks there are no chunk sizes to measure, so these checks are skipped.
    if (blocks > 0 && scan_.largestChunk() != header.chunkSize)
        fault("header: chunk size " + std::to_string(header.chunkSize) +
              ", the largest chunk holds " + std::to_string(scan_.largestChunk()) + " bytes");
    if (blocks > 0 && scan_.largestChunkBody() + 8 != header.chunkReadSize)
        fault("header: chunk read size " + std::to_string(header.chunkReadSize) +
              ", the largest chunk body is " + std::to_string(scan_.largestChunkBody()) +
              " bytes (+ 8)");
    for (std::size_t g = 0; g < sets_.size(); ++g) {
        const cgel::ColumnSet& set = header.sets[g];
        for (std::size_t c = 0; c < set.columns.size(); ++c) {
            const std::string column =
                "set " + std::to_string(g) + " column '" + utf8(set.columns[c].name) + "'";
            if (blocks > 0 && set.maxCompressed[c] != sets_[g].maxCompressed[c])
                fault("header: size table gives " + column + " a largest body of " +
                      std::to_string(set.maxCompressed[c]) + " bytes, the blocks " +
                      std::to_string(sets_[g].maxCompressed[c]));
            // Keys and numbers decode to a fixed size per row: the table holds that of a
            // whole block. Texts hold the largest decoded block.
            const cgel::ColumnEntry& entry = set.columns[c];
            // With a block size of 5000, a key column must declare 20000 decoded bytes and a
            // number column 40000. A text column must declare the largest decoded length seen in
            // its blocks.
            const std::uint64_t decoded =
                entry.meta.isKey()      ? 4 * std::uint64_t(header.rowsPerBlock)
                : entry.meta.isNumber() ? 8 * std::uint64_t(header.rowsPerBlock)
                                        : sets_[g].maxDecoded[c];
            if (blocks > 0 && set.maxDecoded[c] != decoded)
                fault("header: size table gives " + column + " a largest decoded block of " +
                      std::to_string(set.maxDecoded[c]) + " bytes, the blocks " +
                      std::to_string(decoded));
        }
    }
    return faults_;
}

// Finds this set's part of the record through the scan's layout and locates the block's columns in
// the set file. It then checks that the block follows the previous one, reads the block with one
// read, and checks each column.
void Verifier::checkBlock(std::size_t g, const std::uint8_t* record, std::uint32_t rows) {
    SetFile& set = sets_[g];
    if (!set.file) return;
    const cgel::PartView part(scan_.layout().parts[g], record + scan_.layout().parts[g].offset);
    // When the column table points outside the file, expected is not advanced, so the next block
    // is compared with the end of the last good block.
    if (part.columnExtents(set.size, set.extents) != cgel::CgelStatus::kOk) {
        blockFault(g, "the column table points outside '" + set.name.toStdString() + "'");
        return;
    }
    // A gap or an overlap is reported, but checking goes on. expected then moves to this block's
    // end, so a single gap yields one fault rather than one per following block.
    if (part.blockOffset() != set.expected)
        blockFault(g, "the block starts at byte " + std::to_string(part.blockOffset()) +
                          ", the previous one ends at " + std::to_string(set.expected));
    const std::uint64_t begin = part.blockOffset();
    // The read spans from the block's offset to the end of its last column extent; with no columns
    // the span is empty.
    const std::uint64_t end =
        set.extents.empty() ? begin : set.extents.back().offset + set.extents.back().length;
    set.expected = end;
    raw_.resize(std::size_t(end - begin));
    // A failed seek or a short read is one fault for the whole block, and none of its columns are
    // checked.
    if (!set.file->seek(qint64(begin)) ||
        set.file->read(reinterpret_cast<char*>(raw_.data()), qint64(raw_.size())) !=
            qint64(raw_.size())) {
        blockFault(g, "cannot read the block from '" + set.name.toStdString() + "'");
        return;
    }
    for (std::uint32_t c = 0; c < set.extents.size(); ++c) {
        const cgel::ColumnExtent& extent = set.extents[c];
        // Each column's bytes are addressed by its offset relative to the block's start inside
        // raw_.
        const std::string what = checkColumn(g, c, part, raw_.data() + (extent.offset - begin),
                                             std::size_t(extent.length), rows);
        if (!what.empty())
            blockFault(g, "column '" + utf8(scan_.header().sets[g].columns[c].name) + "': " + what);
    }
}

// Takes one column's stored bytes and decodes them. It checks that they hold exactly the block's
// row count, and recomputes the column's statistics for comparison with those stored in the
// record. Returns a message on failure or an empty string.
std::string Verifier::checkColumn(std::size_t g, std::uint32_t c, const cgel::PartView& part,
                                  const std::uint8_t* bytes, std::size_t n, std::uint32_t rows) {
    SetFile& set = sets_[g];
    const cgel::ColumnEntry& entry = scan_.header().sets[g].columns[c];
    // Recorded before decoding, so a body that later fails still counts in the size-table check.
    // For example, n = 1028 gives a body of 1024.
    if (n >= 4)
        set.maxCompressed[c] = std::max<std::uint32_t>(set.maxCompressed[c], std::uint32_t(n - 4));
    std::size_t announced = 0;
    // The body must state its decoded length before anything is allocated for it; bytes too short
    // to hold one count as corrupted.
    if (n < 4 || !announcedLength(bytes + 4, n - 4, announced))
        return cgel::cgelStatusText(cgel::CgelStatus::kBodyCorrupted);
    // decoded_ holds 32-bit words, and announced / 4 + 1 words always covers the announced bytes.
    // For example, 10 bytes gives 3 words, which is 12 bytes.
    if (!decoded_.resize(announced / 4 + 1)) return "not enough memory";
    std::size_t length = 0;
    // readColumnBody gets the full stored bytes, writes at most decoded_.size() * 4 bytes, and
    // sets length to the decoded size.
    const cgel::CgelStatus status = cgel::readColumnBody(
        bytes, n, reinterpret_cast<std::uint8_t*>(decoded_.data()), decoded_.size() * 4, length);
    if (status != cgel::CgelStatus::kOk) return cgel::cgelStatusText(status);
    // Only bodies that decode count toward the largest decoded size.
    set.maxDecoded[c] = std::max<std::uint32_t>(set.maxDecoded[c], std::uint32_t(length));
    const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(decoded_.data());
    if (entry.meta.isKey()) {
        if (!keys_.resize(std::size_t(rows) + 1024)) return "not enough memory";
        cgel::IntegerCodec& codec =
            entry.kind == cgel::ColumnKind::kUnsortedKey ? *keyCodec_ : *sortedCodec_;
        if (cgel::decodeKeyColumn(codec, entry.category(), decoded_.data(), length, rows,
                                  keys_.data(), keys_.size()) != cgel::CgelStatus::kOk)
            return "the keys do not decode to the block's " + std::to_string(rows) + " rows";
        // The statistics recomputed from the decoded keys must equal those stored for this column
        // in the record's part.
        if (!(cgel::keyStats(entry.category(), keys_.data(), rows) == part.keyStats(c)))
            return "the statistics differ from the values";
    } else if (entry.meta.isNumber()) {
        if (cgel::checkNumberColumn(length, rows) != cgel::CgelStatus::kOk)
            return std::to_string(length) + " bytes of numbers for " + std::to_string(rows) +
                   " rows";
        // The decoded bytes are copied into a vector of doubles, one per row, for numberStats.
        std::vector<double> values(rows);
        std::memcpy(values.data(), data, length);
        if (!(cgel::numberStats(values.data(), rows) == part.numberStats(c)))
            return "the statistics differ from the values";
    } else {
        // checkTextColumn runs first so that the walk below stays within the decoded bytes.
        if (cgel::checkTextColumn(data, length, rows) != cgel::CgelStatus::kOk)
            return "the texts are not exactly " + std::to_string(rows) + " whole values";
        cgel::TextStatsBuilder builder;
        for (std::size_t pos = 0; pos < length;) {
            std::uint32_t prefix = 0;
            // Each value starts with a length prefix. A prefix of 0 marks a missing value;
            // otherwise the value has prefix - 1 characters of 2 bytes each. For example, a
            // two-character text has prefix 3 followed by 4 bytes.
            const std::size_t p = textvalue::readPrefix(data + pos, length - pos, prefix);
            pos += p;
            if (prefix == 0) {
                builder.addMissing();
                continue;
            }
            builder.add(data + pos, prefix - 1);
            pos += 2 * std::size_t(prefix - 1);
        }
        cgel::TextStats stored;
        // A record that yields no stored text statistics is reported the same way as a mismatch.
        if (!part.textStats(c, stored) || !(builder.stats() == stored))
            return "the statistics differ from the values";
    }
    return std::string();
}

}  // namespace

// Takes exactly one table file. Returns the usage status for bad arguments, OK when no fault was
// found, and the failure status otherwise.
int runVerifyCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
    ParsedArguments parsed;
    if (!parseArguments("verify", args, {}, {}, 1, 1, "one table file", parsed, err))
        return kExitUsage;
    const std::string& fileName = parsed.files[0];
    TableScan scan;
    std::string error;
    // A table whose header cannot be read is reported both as a fault line in the report and as a
    // message on the error stream.
    if (!scan.open(QString::fromStdString(fileName), error)) {
        out << "header: " << error << "\n";
        err << "cgel verify: " << error << "\n";
        return kExitFailed;
    }
    Verifier verifier(scan, out);
    const std::uint64_t faults = verifier.run();
    // The success line gives the row count from the header, which run has already checked against
    // the blocks.
    if (faults == 0) {
        out << fileName << ": sound, " << scan.header().rowCount << " rows\n";
        return kExitOk;
    }
    err << "cgel verify: '" << fileName << "': " << faults << " fault(s)\n";
    return kExitFailed;
}

}  // namespace cgeltool
