#include "host/CsvWrite.h"

#include <charconv>

#include "host/CsvField.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"

namespace {
constexpr std::size_t kFlushSize = 1 << 20;
}

CsvWrite::CsvWrite(XMLNode node, GlobalParameters* gp) : ActionItem(node, gp) {
    file_ = node.getAttribute(QStringLiteral("file"));
    delimiter_ = node.getAttribute(QStringLiteral("delimiter"));
    setNumberOfOutputPins(0);
    declareInputPins(1, 1);
}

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
    headerWritten_ = false;
    rows_ = 0;
    rowsWritten_ = 0;
    buffer_.clear();
    buffer_.reserve(kFlushSize + 4096);
    outputName_ = expandFile(file_);
    if (outputName_.isEmpty()) return fail(QStringLiteral("CsvWrite: no file given."));
    if (!output_.open(outputName_))
        return fail(
            QStringLiteral("CsvWrite: cannot open '%1' for writing: %2")
                .arg(output_.hasSideFile() ? output_.sideName() : outputName_, output_.error()));
    return false;
}

void CsvWrite::appendField(const OneRow& row, int column) {
    const MetaInfo& meta = row.getMetaType(column);
    if (!row.col(column)) return;
    if (meta.isNumber()) {
        const double v = row.colAsNumber(column);
        if (isMissingNumber(v)) return;
        char text[kShortestDoubleChars];
        buffer_.append(text, formatShortestDouble(v, text));
    } else if (meta.isKey()) {
        const std::uint32_t k = row.colAsKey(column);
        if (k >= OneRow::kMissingKeyAlt) return;
        char text[16];
        const char* end = std::to_chars(text, text + sizeof text, k).ptr;
        buffer_.append(text, static_cast<std::size_t>(end - text));
    } else {
        const textvalue::View text = row.colAsTextView(column);
        if (!text.missing) appendCsvText(buffer_, text.units, text.count, delimiterChar_, scratch_);
    }
}

bool CsvWrite::stepOnce(ActionItem* self) {
    return static_cast<CsvWrite*>(self)->step();
}

void CsvWrite::appendHeader(const OneRow& row) {
    for (int i = 0; i < row.numberOfColumns(); ++i) {
        if (i) buffer_.push_back(delimiterChar_);
        const QString& name = row.colName(i);
        appendCsvText(buffer_, reinterpret_cast<const char16_t*>(name.utf16()),
                      static_cast<std::size_t>(name.size()), delimiterChar_, scratch_);
    }
    buffer_.push_back('\n');
    headerWritten_ = true;
}

bool CsvWrite::step() {
    const OneRow* row = getNextRowFromInPin(0);
    if (!row) {
        const OneRow* columns = inputPinColumns(0);
        if (!headerWritten_ && columns && columns->numberOfColumns() > 0) appendHeader(*columns);
        return true;
    }
    const int n = row->numberOfColumns();
    if (!headerWritten_) appendHeader(*row);
    for (int i = 0; i < n; ++i) {
        if (i) buffer_.push_back(delimiterChar_);
        appendField(*row, i);
    }
    buffer_.push_back('\n');
    ++rows_;
    if (buffer_.size() >= kFlushSize && !flush()) return true;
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

bool CsvWrite::flush() {
    if (buffer_.empty()) return true;
    const bool written = output_.write(buffer_.data(), static_cast<qint64>(buffer_.size()));
    buffer_.clear();
    if (written) {
        rowsWritten_ = rows_;
        return true;
    }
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
    if (!output_.commit())
        fail(QStringLiteral("CsvWrite: writing %1 failed: %2; %3.")
                 .arg(shownName(), output_.error(), rowsLeft()));
    return ActionItem::close();
}
