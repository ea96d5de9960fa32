/*
 * Compresses and writes the blocks of one column set on a thread of its own. fill() copies each
 * row's values into per-category arrays: keys, numbers and text chains. run() waits on `start`,
 * compresses every column into output_ and waits for its predecessor's `written`, so blocks reach
 * the file in order while several workers compress at once. It then writes the block, records it
 * in the meta stream and releases `written` and `free`. Any failure is handed to the set's failure
 * object, because an exception escaping a thread function would terminate the program.
 */
#include "columnar/writer/BlockWorker.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "columnar/format/ColumnStatistics.h"
#include "columnar/format/CompressedUnit.h"
#include "columnar/format/SnappyBody.h"
#include "columnar/writer/ColumnSetWriter.h"
#include "columnar/writer/MetaStreamWriter.h"
#include "columnar/writer/VectorState.h"
#include "columnar/writer/WriterFailure.h"
#include "host/MainUI.h"
#include "host/TextValue.h"

using cgel::ColumnCategory;

namespace {

// Slack added whenever the output buffer grows, so that growing stays rare.
constexpr std::uint64_t kOutputSlack = 1 << 20;
// Bytes per row the text columns are first given room for.
constexpr std::uint64_t kTextBytesGuess = 60;

}  // namespace

BlockWorker::BlockWorker(ColumnSetWriter& set) : set_(set), table_(set.hooks().sizesThreshold) {}

BlockWorker::~BlockWorker() {
    // The thread must be joined before the members it uses are destroyed.
    join();
}

// keySources_[j], numberSources_[j] and textSources_[j] name the input column that feeds the j-th
// array of that kind. A false return means an allocation failed.
bool BlockWorker::allocate() {
    const SetPlan& plan = set_.plan();
    const std::size_t rows = set_.rowsPerBlock();
    bool sorted = false;
    bool unsorted = false;
    try {
        for (const WrittenColumn& c : plan.columns) {
            switch (c.category) {
                case ColumnCategory::kNumber:
                    numberSources_.push_back(c.source);
                    numbers_.emplace_back();
                    if (!numbers_.back().resize(cgel::columnArrayEntries(rows))) return false;
                    break;
                case ColumnCategory::kText:
                    textSources_.push_back(c.source);
                    texts_.push_back(std::make_unique<cgel::ChunkChain>(pool_));
                    break;
                default:
                    keySources_.push_back(c.source);
                    keys_.emplace_back();
                    if (!keys_.back().resize(cgel::columnArrayEntries(rows))) return false;
                    (c.category == ColumnCategory::kUnsortedKey ? unsorted : sorted) = true;
                    break;
            }
        }
        if (!keys_.empty() && !scratch_.resize(cgel::encodeCapacityWords(rows))) return false;
        if (unsorted) keyCodec_ = cgel::makeIntegerCodec(int(cgel::CodecType::kKey));
        if (sorted) sortedCodec_ = cgel::makeIntegerCodec(int(cgel::CodecType::kSortedKey));
        // A first guess at the output size. For 1000 rows, two key columns and one number column,
        // that is 1000 * (8 + 8) = 16000 bytes; each text column adds 60 bytes per row.
        // reserveOutput grows the buffer later when the guess is short.
        const std::uint64_t valueBytes = rows * (4 * keys_.size() + 8 * numbers_.size());
        const std::uint64_t guess =
            valueBytes + 4 * plan.columns.size() + kTextBytesGuess * texts_.size() * rows;
        output_.resize(cgel::maxCompressedLength(guess) + 8);
        part_.assign(plan.part.size(), 0);
        largestCompressed_.assign(plan.columns.size(), 0);
        largestText_.assign(texts_.size(), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void BlockWorker::startThread(const QString& actionId) {
    thread_ = std::thread([this, actionId] { run(actionId); });
}

void BlockWorker::join() {
    if (thread_.joinable()) thread_.join();
}

void BlockWorker::fill(const void* const* columns) {
    const std::uint32_t r = rows_;
    for (std::size_t j = 0; j < keys_.size(); ++j) {
        std::uint32_t key;
        // memcpy reads the key from a pointer that may not be aligned.
        std::memcpy(&key, columns[keySources_[j]], sizeof key);
        // Both missing patterns are stored as the one missing key.
        keys_[j][r] = cgel::isMissingKey(key) ? cgel::kMissingKey : key;
    }
    for (std::size_t j = 0; j < numbers_.size(); ++j) {
        std::memcpy(&numbers_[j][r], columns[numberSources_[j]], sizeof(double));
    }
    for (std::size_t j = 0; j < texts_.size(); ++j) {
        const auto* value = static_cast<const std::uint8_t*>(columns[textSources_[j]]);
        std::uint32_t prefixValue = 0;
        // A value's length is unknown until its prefix is read, so the read is bounded by the
        // largest prefix size.
        const std::size_t prefix =
            textvalue::readPrefix(value, textvalue::kMaxPrefixBytes, prefixValue);
        const std::size_t units = prefixValue == 0 ? 0 : prefixValue - 1;
        // A missing text (prefix value 0) stores only its prefix.
        texts_[j]->append(value, prefix + 2 * units);
    }
    rows_ = r + 1;
}

void BlockWorker::run(QString actionId) {
    ActionLogScope scope(actionId);
    const QString& fileName = set_.file().name();
    try {
        for (;;) {
            // A false acquire ends the thread at once.
            if (!start.acquire()) return;
            // An empty block or a stop request ends the loop; `free` is still released below.
            if (stop_ || rows_ == 0) break;
            // The hook raises an out-of-memory failure at the block it names.
            if (blockIndex_ == set_.hooks().throwAtBlock) throw std::bad_alloc();
            const std::uint64_t size = compress();
            // Compression has already happened, so only the write waits for the previous worker.
            if (!predecessor_->written.acquire()) return;
            if (!writeBlock(size)) return;
            // Lets the next worker write its block.
            written.release();
            free.release();
        }
        // Whoever waits for this worker to be idle may go on.
        free.release();
    } catch (const std::bad_alloc&) {
        set_.failure().fail(
            QStringLiteral("Cannot write to file '%1': out of memory while compressing a block.")
                .arg(fileName));
    } catch (const std::exception& e) {
        set_.failure().fail(QStringLiteral("Cannot write to file '%1': %2")
                                .arg(fileName, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        set_.failure().fail(
            QStringLiteral("Cannot write to file '%1': unexpected failure while compressing.")
                .arg(fileName));
    }
}

void BlockWorker::reserveOutput(std::uint64_t need) {
    // Only grows, with slack. A resize may move the buffer, so callers take output_.data() again
    // after each call.
    if (output_.size() < need) output_.resize(need + kOutputSlack);
}

std::uint64_t BlockWorker::compress() {
    const SetPlan& plan = set_.plan();
    // Fills part_, laid out as plan.part, with each column's statistics for this block.
    cgel::PartWriter part(plan.part, part_.data());
    const std::size_t n = rows_;
    std::uint64_t pos = 0;
    table_.reset();
    std::size_t key = 0;
    std::size_t number = 0;
    std::size_t text = 0;
    // The key, number and text counters walk their arrays in plan.columns order, the same order
    // allocate() created them in.
    for (std::uint32_t c = 0; c < plan.columns.size(); ++c) {
        const ColumnCategory category = plan.columns[c].category;
        std::uint64_t body = 0;
        if (category == ColumnCategory::kNumber) {
            const double* values = numbers_[number++].data();
            part.setNumberStats(c, cgel::numberStats(values, n));
            reserveOutput(pos + cgel::maxColumnBodySize(8 * n));
            body = cgel::writeColumnBody(values, 8 * n, output_.data() + pos);
        } else if (category == ColumnCategory::kText) {
            cgel::ChunkChain& chain = *texts_[text];
            cgel::TextStats stats;
            if (!cgel::textStats(chain, stats)) throw std::logic_error("malformed text block");
            part.setTextStats(c, stats);
            // Snappy and the size table count a block's bytes in 32 bits.
            if (chain.size() > UINT32_MAX) {
                throw std::length_error("a text block exceeds 4 GiB; use fewer rows per block");
            }
            largestText_[text] = std::max(largestText_[text], chain.size());
            reserveOutput(pos + cgel::maxColumnBodySize(chain.size()));
            body = cgel::writeColumnBody(chain, output_.data() + pos);
            // Empties the chain so the next block starts with no text.
            chain.reset();
            ++text;
        } else {
            std::uint32_t* values = keys_[key++].data();
            // Over the non-missing values, so the bounds hold wherever missing keys stand in a
            // sorted column; for rows that follow the declared order they are the same as the
            // first and last values.
            part.setKeyStats(c, cgel::unsortedKeyStats(values, n));
            // Reversed in place after the statistics are taken, so the sorted codec gets ascending
            // values. The array is refilled by fill() for the next block.
            if (category == ColumnCategory::kDescendingKey) std::reverse(values, values + n);
            cgel::IntegerCodec& codec =
                category == ColumnCategory::kUnsortedKey ? *keyCodec_ : *sortedCodec_;
            // words goes in as the scratch capacity; afterwards it gives the encoded size, at 4
            // bytes per word.
            std::size_t words = scratch_.size();
            const cgel::CodecStatus status = codec.encode(values, n, scratch_.data(), words);
            if (status != cgel::CodecStatus::kOk) {
                throw std::runtime_error(cgel::codecStatusText(status));
            }
            reserveOutput(pos + cgel::maxColumnBodySize(4 * words));
            body = cgel::writeColumnBody(scratch_.data(), 4 * words, output_.data() + pos);
        }
        clearUpperVectorState();
        largestCompressed_[c] = std::max(largestCompressed_[c], std::uint32_t(body - 4));
        pos += body;
        // pos is the running end offset of each column within the block; table_ keeps these ends.
        if (!table_.addColumnEnd(pos)) {
            throw std::length_error("a column of a block exceeds 4 GiB; use fewer rows per block");
        }
    }
    // The block's total compressed size in bytes.
    return pos;
}

bool BlockWorker::writeBlock(std::uint64_t size) {
    OutputFile& file = set_.file();
    // The error goes to the shared failure object, and false ends the thread.
    if (!file.writeAll(output_.data(), size)) {
        set_.failure().fail(file.error());
        return false;
    }
    // The block's file offset goes into its part after the write. fileOffset is updated only by
    // the worker whose predecessor has already written, so offsets follow file order.
    cgel::PartWriter(set_.plan().part, part_.data()).setBlock(set_.fileOffset, table_);
    set_.fileOffset += size;
    const cgel::PartLayout& layout = set_.plan().part;
    return set_.meta().appendPart(set_.index(), part_.data(), layout.offset, layout.size(), rows_);
}
