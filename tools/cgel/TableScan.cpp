/*
 * Walks a CGel main file in order. open reads and parses the header and leaves the file at the
 * first chunk; next and nextRecord then hand out block records one at a time. readChunk decodes a
 * whole chunk of records into records_, and next serves them from there, keeping running block and
 * row counters so each record carries its block number and first row. position_ tracks the bytes
 * consumed, and ended_ stops further reads once the end marker, a truncation or a broken head is
 * met. open must succeed before next is called.
 */
#include "TableScan.h"

#include "columnar/format/CompressedUnit.h"
#include "columnar/reader/ReadSupport.h"

namespace cgeltool {

namespace {

std::string text(const QString& s) {
    return s.toStdString();
}

}  // namespace

bool TableScan::open(const QString& fileName, std::string& error) {
    fileName_ = fileName;
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::ReadOnly)) {
        error = "cannot open '" + text(fileName) + "': " + text(file_.errorString());
        return false;
    }
    fileSize_ = std::uint64_t(file_.size());
    // The first 9 bytes are read alone because the header's length is known only after
    // parseHeaderStart; they are then copied in front of the rest.
    std::vector<std::uint8_t> start(9);
    if (file_.read(reinterpret_cast<char*>(start.data()), 9) != 9) {
        error = "'" + text(fileName) + "' is not a CGel main file: shorter than its header";
        return false;
    }
    // Taken from the raw bytes, so completeByte reports the stored value as it is.
    completeByte_ = start[4];
    cgel::HeaderStart headerStart;
    if (cgel::parseHeaderStart(start.data(), start.size(), headerStart) != cgel::CgelStatus::kOk) {
        error = "'" + text(fileName) + "' is not a CGel main file: wrong magic number";
        return false;
    }
    // headerStart.length counts the bytes after the first 9, so a length of 20 gives a 29-byte
    // header.
    const std::uint64_t headerSize = 9 + std::uint64_t(headerStart.length);
    if (headerSize > fileSize_) {
        error = "'" + text(fileName) + "': the header announces " + std::to_string(headerSize) +
                " bytes, the file has " + std::to_string(fileSize_);
        return false;
    }
    std::vector<std::uint8_t> bytes(headerSize);
    std::copy(start.begin(), start.end(), bytes.begin());
    if (file_.read(reinterpret_cast<char*>(bytes.data() + 9), qint64(headerSize - 9)) !=
        qint64(headerSize - 9)) {
        error = "cannot read the header of '" + text(fileName) + "'";
        return false;
    }
    const cgel::CgelStatus status = cgel::parseHeader(bytes.data(), bytes.size(), header_);
    if (status != cgel::CgelStatus::kOk) {
        error = "'" + text(fileName) + "': " + cgel::cgelStatusText(status);
        return false;
    }
    // A table closed before its first row has a 29-byte header and an end marker after it.
    if (header_.byteSize() != headerSize) file_.seek(qint64(header_.byteSize()));
    position_ = header_.byteSize();
    layout_ = cgel::RecordLayout::of(header_);
    return true;
}

TableScan::Step TableScan::next() {
    // This loops because a chunk may decode to no record. ended_ keeps a finished scan from
    // reading again, and readChunk's step is returned whenever the chunk yields nothing.
    while (nextRecord_ == recordCount_) {
        if (ended_) return Step::kEnd;
        Step step = Step::kRecord;
        if (!readChunk(step)) return step;
    }
    // Records sit back to back in records_, each layout_.size bytes long. The block number and
    // first row are taken before the counters advance.
    record_ = records_.data() + nextRecord_ * layout_.size;
    ++nextRecord_;
    block_ = blocksSeen_++;
    firstRow_ = rowsSeen_;
    rowsSeen_ += cgel::recordRowCount(record_);
    return Step::kRecord;
}

bool TableScan::nextRecord(const std::function<void(const std::string&)>& onProblem) {
    for (;;) {
        const Step step = next();
        if (step == Step::kRecord) return true;
        if (step == Step::kEnd) return false;
        // Every step other than a record or the end marks the scan as not whole. Only a bad chunk
        // lets the loop try the next chunk; a truncation or a broken head ends it.
        whole_ = false;
        onProblem(problem_);
        if (step != Step::kBadChunk) return false;
    }
}

// Reads the next chunk into records_; false with `step` set when no record came of it.
bool TableScan::readChunk(Step& step) {
    std::uint8_t headBytes[cgel::kChunkHeadSize];
    const qint64 got = file_.read(reinterpret_cast<char*>(headBytes), sizeof headBytes);
    if (got != qint64(sizeof headBytes)) {
        // got can be -1 on a read error, hence the clamp. For example, 5 head bytes read after
        // byte 1000 reports byte 1005.
        problem_ = "the main file ends at byte " +
                   std::to_string(position_ + std::max<qint64>(got, 0)) + " without the end marker";
        ended_ = true;
        step = Step::kTruncated;
        return false;
    }
    const std::uint64_t headAt = position_;
    position_ += sizeof headBytes;
    const cgel::ChunkHead head = cgel::readChunkHead(headBytes);
    if (head.isEndMarker()) {
        // Only the checksum field is compared with all ones here; isEndMarker decides whether this
        // is the marker at all.
        endMarkerWhole_ = head.checksum == 0xFFFFFFFF;
        ended_ = true;
        step = Step::kEnd;
        return false;
    }
    chunk_ = chunksRead_++;
    // The check is made against the bytes left after the head, so head.length is never added to
    // position_ before the comparison.
    if (head.length > fileSize_ - position_) {
        problem_ = "chunk " + std::to_string(chunk_) + " at byte " + std::to_string(headAt) +
                   " announces " + std::to_string(head.length) + " bytes, past the end of the file";
        ended_ = true;
        step = Step::kBroken;
        return false;
    }
    raw_.resize(head.length);
    if (file_.read(reinterpret_cast<char*>(raw_.data()), qint64(head.length)) !=
        qint64(head.length)) {
        problem_ = "cannot read chunk " + std::to_string(chunk_);
        ended_ = true;
        step = Step::kBroken;
        return false;
    }
    position_ += head.length;
    std::size_t decoded = 0;
    // records_ is sized from announcedLength's result, and to at least 1 byte, so data() points at
    // storage even when that result is 0 or the call fails.
    if (!announcedLength(raw_.data(), raw_.size(), decoded)) decoded = 0;
    records_.resize(std::max<std::size_t>(decoded, 1));
    std::size_t count = 0;
    const cgel::CgelStatus status = cgel::readMetaChunk(
        head, raw_.data(), raw_.size(), layout_.size, records_.data(), records_.size(), count);
    if (status != cgel::CgelStatus::kOk) {
        // Every chunk but the last holds the header's chunk size of records: the blocks after
        // a damaged chunk keep their numbers and first rows when it was a full one.
        const std::uint64_t blocks = layout_.size ? header_.chunkSize / layout_.size : 0;
        problem_ = "chunk " + std::to_string(chunk_) + " at byte " + std::to_string(headAt) +
                   " (blocks " + std::to_string(blocksSeen_) + " to " +
                   std::to_string(blocksSeen_ + (blocks ? blocks - 1 : 0)) +
                   "): " + cgel::cgelStatusText(status);
        blocksSeen_ += blocks;
        rowsSeen_ += blocks * header_.rowsPerBlock;
        // Emptying the record counters sends next back to readChunk for the following chunk; this
        // chunk's bytes were already consumed.
        recordCount_ = nextRecord_ = 0;
        step = Step::kBadChunk;
        return false;
    }
    // largestChunk_ counts decoded record bytes, and largestBody_ counts the body as stored.
    largestChunk_ = std::max<std::uint64_t>(largestChunk_, count * layout_.size);
    largestBody_ = std::max<std::uint64_t>(largestBody_, head.length);
    recordCount_ = count;
    nextRecord_ = 0;
    return true;
}

}  // namespace cgeltool
