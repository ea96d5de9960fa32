// TableScan: reads the main file of a CGel table front to back for the tools that look inside
// a table without reading its rows (info, verify): the header, then the block records chunk
// after chunk, each with its block number and first row.
//
// Every byte is checked with the format layer's parsers before use. A chunk that fails its
// checksum or does not decode is reported and stepped over by its announced length, so a
// caller can go on with the next chunk; a chunk head that points past the file or a file that
// ends before the end marker ends the scan. The scan owns its file and buffers; one thread.
#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "columnar/format/BlockRecord.h"
#include "columnar/format/FileHeader.h"

namespace cgeltool {

class TableScan {
  public:
    enum class Step {
        kRecord,     // record() holds the next block record
        kBadChunk,   // a chunk was skipped (problem()); its blocks are unknown
        kEnd,        // the end marker was read
        kTruncated,  // the file ends before the end marker (problem())
        kBroken,     // a chunk head cannot be followed (problem())
    };

    // Opens the main file and parses its header; false with `error` set when either fails.
    bool open(const QString& fileName, std::string& error);

    const cgel::FileHeader& header() const { return header_; }
    const cgel::RecordLayout& layout() const { return layout_; }
    const QString& fileName() const { return fileName_; }
    std::uint64_t fileSize() const { return fileSize_; }
    // Bytes of the main file read so far.
    std::uint64_t position() const { return position_; }

    Step next();
    // The next block record, stepping over damaged chunks; false at the end of the stream or
    // when it cannot be followed further. Every problem met is handed to `onProblem`.
    bool nextRecord(const std::function<void(const std::string&)>& onProblem);
    // No problem was met so far: every chunk up to here was read.
    bool whole() const { return whole_; }
    const std::uint8_t* record() const { return record_; }
    std::uint64_t blockIndex() const { return block_; }   // of record(), from 0
    std::uint64_t firstRow() const { return firstRow_; }  // of record()
    std::uint64_t chunkIndex() const { return chunk_; }   // of the chunk last read, from 0
    const std::string& problem() const { return problem_; }
    // The largest uncompressed and compressed chunk bodies seen.
    std::uint64_t largestChunk() const { return largestChunk_; }
    std::uint64_t largestChunkBody() const { return largestBody_; }
    // The complete flag's byte as stored (0 or 1 in a sound file).
    std::uint8_t completeByte() const { return completeByte_; }
    // The end marker's 8 bytes were all 0xFF (the reader looks at its first 4 only).
    bool endMarkerWhole() const { return endMarkerWhole_; }

  private:
    bool readChunk(Step& step);

    QString fileName_;
    QFile file_;
    std::uint64_t fileSize_ = 0;
    std::uint64_t position_ = 0;
    cgel::FileHeader header_;
    cgel::RecordLayout layout_;
    std::vector<std::uint8_t> raw_;
    std::vector<std::uint8_t> records_;
    std::size_t recordCount_ = 0;
    std::size_t nextRecord_ = 0;
    const std::uint8_t* record_ = nullptr;
    std::uint64_t block_ = 0;
    std::uint64_t blocksSeen_ = 0;
    std::uint64_t firstRow_ = 0;
    std::uint64_t rowsSeen_ = 0;
    std::uint64_t chunk_ = 0;
    std::uint64_t chunksRead_ = 0;
    std::uint64_t largestChunk_ = 0;
    std::uint64_t largestBody_ = 0;
    std::uint8_t completeByte_ = 0;
    bool endMarkerWhole_ = false;
    bool ended_ = false;
    bool whole_ = true;
    std::string problem_;
};

}  // namespace cgeltool
