/*
 * Writes input rows as CSV through one byte buffer sent to a ReplacedFile. init checks the
 * delimiter, sizes the buffer and opens the output. step appends the header once, then each row's
 * fields and a newline, marks the row as complete and flushes past 1 MiB. room() writes out
 * completed rows whenever the buffer is short, so only the row being built stays buffered. close
 * flushes, then commits the output or abandons it depending on the run's state. rows_ and
 * rowsWritten_ supply the counts in the failure messages.
 */
#include "host/CsvWrite.h"

#include <algorithm>
#include <charconv>

#include "host/CsvField.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"

namespace {
// Buffered size at which step writes the buffer out.
constexpr std::size_t kFlushSize = 1 << 20;
// Buffer room past kFlushSize: a row that starts below it usually ends within it.
constexpr std::size_t kSlack = 64 * 1024;
// The most bytes of a number or a key field.
constexpr std::size_t kNumberBytes = kShortestDoubleChars;
}  // namespace

CsvWrite::CsvWrite(XMLNode node, GlobalParameters* gp) : ActionItem(node, gp) {
    file_ = node.getAttribute(QStringLiteral("file"));
    delimiter_ = node.getAttribute(QStringLiteral("delimiter"));
    setNumberOfOutputPins(0);
    declareInputPins(1, 1);
}

// The delimiter attribute is saved only when set, so an unset one stays on the default.
void CsvWrite::save(QTextStream& out) {
    const ToXMLStringTool escaper;
    saveAI(out, getTypeName(), 1.0);
    out << " file='" << escaper.toXML(file_) << '\'';
    if (!delimiter_.isEmpty()) out << " delimiter='" << escaper.toXML(delimiter_) << '\'';
    out << "/>\n";
}

bool CsvWrite::init() {
    ActionItem::init();
    if (!csvDelimiter(delimiter_, delimiterChar_))
        return fail(QStringLiteral("CsvWrite: the delimiter '%1' must be one ASCII character other "
                                   "than a quote or a line break.")
                        .arg(delimiter_));
    // Every run starts from an empty buffer and writes the header again.
    headerWritten_ = false;
    rows_ = 0;
    rowsWritten_ = 0;
    buffer_.assign(kFlushSize + kSlack, '\0');
    used_ = 0;
    rowStart_ = 0;
    outputName_ = expandFile(file_);
    if (outputName_.isEmpty()) return fail(QStringLiteral("CsvWrite: no file given."));
    if (!output_.open(outputName_))
        return fail(
            QStringLiteral("CsvWrite: cannot open '%1' for writing: %2")
                .arg(output_.hasSideFile() ? output_.sideName() : outputName_, output_.error()));
    return false;
}

// A missing value appends nothing, so it shows as an empty field between two delimiters.
void CsvWrite::appendField(const OneRow& row, int column) {
    const MetaInfo& meta = row.getMetaType(column);
    if (!row.col(column)) return;
    if (meta.isNumber()) {
        const double v = row.colAsNumber(column);
        if (isMissingNumber(v)) return;
        // formatShortestDouble returns the number of bytes it wrote, which is added to used_.
        if (char* out = room(kNumberBytes)) used_ += formatShortestDouble(v, out);
    } else if (meta.isKey()) {
        const std::uint32_t k = row.colAsKey(column);
        // Keys at or above kMissingKeyAlt count as missing and are written empty.
        if (k >= OneRow::kMissingKeyAlt) return;
        if (char* out = room(kNumberBytes))
            used_ = static_cast<std::size_t>(std::to_chars(out, out + kNumberBytes, k).ptr -
                                             buffer_.data());
    } else {
        const textvalue::View text = row.colAsTextView(column);
        if (text.missing) return;
        // csvTextBound(count) reserves the worst case for the text, so writeCsvText can write
        // without checking room.
        if (char* out = room(csvTextBound(text.count)))
            used_ = static_cast<std::size_t>(
                writeCsvText(out, text.units, text.count, delimiterChar_, scratch_) -
                buffer_.data());
    }
}

void CsvWrite::appendChar(char c) {
    if (char* out = room(1)) {
        *out = c;
        ++used_;
    }
}

// Example: buffer 1,114,112 bytes, used_ 1,100,000, rowStart_ 1,099,990, asking 20,000 writes out
// the first 1,099,990 bytes, leaving used_ at 10, which fits. With rowStart_ at 0 nothing can be
// written, so the buffer is resized to used_ + bytes + kSlack. Callers drop their bytes when this
// returns null.
char* CsvWrite::room(std::size_t bytes) {
    if (used_ + bytes <= buffer_.size()) return &buffer_[used_];
    // Write the rows completed so far, keep the row being built, and grow for a long one.
    if (rowStart_ > 0 && !writeOut(rowStart_)) return nullptr;
    if (used_ + bytes > buffer_.size()) buffer_.resize(used_ + bytes + kSlack);
    return &buffer_[used_];
}

bool CsvWrite::stepOnce(ActionItem* self) {
    return static_cast<CsvWrite*>(self)->step();
}

// Column names are quoted by the same rules as text fields. Setting rowStart_ afterwards makes the
// header count as completed output.
void CsvWrite::appendHeader(const OneRow& row) {
    for (int i = 0; i < row.numberOfColumns(); ++i) {
        if (i) appendChar(delimiterChar_);
        const QString& name = row.colName(i);
        const auto count = static_cast<std::size_t>(name.size());
        if (char* out = room(csvTextBound(count)))
            used_ = static_cast<std::size_t>(
                writeCsvText(out, reinterpret_cast<const char16_t*>(name.utf16()), count,
                             delimiterChar_, scratch_) -
                buffer_.data());
    }
    appendChar('\n');
    rowStart_ = used_;
    headerWritten_ = true;
}

bool CsvWrite::step() {
    const OneRow* row = getNextRowFromInPin(0);
    if (!row) {
        const OneRow* columns = inputPinColumns(0);
        // With no row at all, the header is still written from the pin's columns when they are
        // known.
        if (!headerWritten_ && columns && columns->numberOfColumns() > 0) appendHeader(*columns);
        return true;
    }
    const int n = row->numberOfColumns();
    if (!headerWritten_) appendHeader(*row);
    for (int i = 0; i < n; ++i) {
        if (i) appendChar(delimiterChar_);
        appendField(*row, i);
    }
    appendChar('\n');
    if (!output_.isOpen()) return true;  // writing failed (logged)
    // rows_ is counted before the flush, so a successful flush includes this row in rowsWritten_.
    ++rows_;
    rowStart_ = used_;
    if (used_ >= kFlushSize && !flush()) return true;
    return false;
}

QString CsvWrite::shownName() const {
    return outputName_ == QLatin1String("-") ? QStringLiteral("standard output")
                                             : QStringLiteral("'%1'").arg(outputName_);
}

QString CsvWrite::rowsLeft() const {
    if (!output_.hasSideFile())
        return QStringLiteral("%1 rows were written to it").arg(rowsWritten_);
    const QString kept = output_.targetExisted() ? QStringLiteral("the earlier '%1' is kept")
                                                 : QStringLiteral("'%1' is not created");
    if (!output_.sideFileKept())
        return kept.arg(outputName_) + QStringLiteral(" and no row was written");
    return kept.arg(outputName_) + QStringLiteral(", the %1 rows written are in '%2'")
                                       .arg(rowsWritten_)
                                       .arg(output_.sideName());
}

// Example: a flush of all 1,050,000 bytes with rowStart_ also at 1,050,000 leaves used_ and
// rowStart_ at 0. When rowStart_ lies before `end`, min keeps it from going below 0.
bool CsvWrite::writeOut(std::size_t end) {
    if (end == 0) return true;
    const bool written = output_.write(buffer_.data(), static_cast<qint64>(end));
    // What follows `end` (a row being built) moves to the front; rarely more than a row.
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(end),
              buffer_.begin() + static_cast<std::ptrdiff_t>(used_), buffer_.begin());
    used_ -= end;
    rowStart_ -= std::min(rowStart_, end);
    if (written) {
        // Every byte before rowStart_ belongs to a completed row, so a successful write covers all
        // rows_ counted so far.
        rowsWritten_ = rows_;
        return true;
    }
    // The output is abandoned before the message is built, so rowsLeft() describes the side file
    // as it now stands.
    output_.abandon();
    fail(QStringLiteral("CsvWrite: writing %1 failed: %2; %3.")
             .arg(shownName(), output_.error(), rowsLeft()));
    return false;
}

bool CsvWrite::close() {
    if (!output_.isOpen()) return ActionItem::close();
    // The rows received so far are written even when the run failed: they are kept aside.
    if (!flush()) return ActionItem::close();
    // Only a run still running (or a bare action outside one) completes its output; a run
    // that failed or was stopped leaves the target as it was.
    const GlobalParameters::RunningState state =
        globalParameters() ? globalParameters()->runningState() : GlobalParameters::Idle;
    // Failed and stopped runs, and any other state besides Idle and Running, take this branch.
    if (state != GlobalParameters::Idle && state != GlobalParameters::Running) {
        output_.abandon();
        const QString how = state == GlobalParameters::Failed ? QStringLiteral("failed")
                                                              : QStringLiteral("was stopped");
        if (output_.hasSideFile())
            MainUI::addLog(2, QStringLiteral("CsvWrite: the run %1: %2.").arg(how, rowsLeft()));
        else if (outputName_ != QLatin1String("-"))
            MainUI::addLog(2, QStringLiteral("CsvWrite: '%1' is incomplete: the run %2 after %3 "
                                             "rows were written.")
                                  .arg(outputName_, how)
                                  .arg(rowsWritten_));
        return ActionItem::close();
    }
    // Committing is what replaces the target with the side file; if it fails, the message says
    // where the rows are.
    if (!output_.commit())
        fail(QStringLiteral("CsvWrite: writing %1 failed: %2; %3.")
                 .arg(shownName(), output_.error(), rowsLeft()));
    return ActionItem::close();
}
