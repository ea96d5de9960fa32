/*
 * Implements the Stats sink. init resets the figures and expands the output name. Each step folds
 * one input row into a fixed Column record per input column. close turns those records into CSV
 * text and writes it once. Column kinds and names come from the first row, or from the pin's
 * columns when the input ends without rows. All figures live in members between steps, so init
 * must run before the first step and close after the last.
 */
#include "host/Stats.h"

#include <QFile>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/CsvField.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"

namespace {

// Characters of a UTF-16 text: every unit but the second of a surrogate pair.
std::uint32_t characterCount(const char16_t* units, std::uint32_t count) {
    // Skips every unit in the low-surrogate range, paired or not; e.g. 'a' plus one surrogate pair
    // is 3 units with one low unit, giving 2.
    std::uint32_t lows = 0;
    for (std::uint32_t i = 0; i < count; ++i) lows += (units[i] & 0xFC00) == 0xDC00;
    return count - lows;
}

void appendNumber(std::string& out, double v) {
    char text[kShortestDoubleChars];
    out.append(text, formatShortestDouble(v, text));
}

void appendCount(std::string& out, std::uint64_t v) {
    char text[24];
    // 24 bytes hold the 20 digits of the largest 64-bit count, so to_chars cannot run out of room
    // here.
    const char* end = std::to_chars(text, text + sizeof text, v).ptr;
    out.append(text, std::size_t(end - text));
}

}  // namespace

Stats::Stats(XMLNode node, GlobalParameters* gp) : ActionItem(node, gp) {
    file_ = node.getAttribute(QStringLiteral("file"));
    setNumberOfOutputPins(0);
    declareInputPins(1, 1);
}

void Stats::save(QTextStream& out) {
    const ToXMLStringTool escaper;
    saveAI(out, getTypeName(), 1.0);
    out << " file='" << escaper.toXML(file_) << "'/>\n";
}

// Every figure is reset here, so a re-initialised action starts from zero rather than adding to
// the last run.
bool Stats::init() {
    ActionItem::init();
    columns_.clear();
    names_.clear();
    columnsKnown_ = false;
    inputEnded_ = false;
    rows_ = 0;
    outputName_ = expandFile(file_);
    if (outputName_.isEmpty()) return fail(QStringLiteral("Stats: no file given."));
    return false;
}

void Stats::setUpColumns(const OneRow& row) {
    const int n = row.numberOfColumns();
    columns_.assign(std::size_t(n), Column());
    names_.resize(std::size_t(n));
    for (int c = 0; c < n; ++c) {
        const MetaInfo& meta = row.getMetaType(c);
        // Number is tested before key, and anything else is read as text; the kind chosen here
        // decides how step reads that column for every later row.
        columns_[std::size_t(c)].kind = meta.isNumber() ? 'F' : meta.isKey() ? 'K' : 'U';
        names_[std::size_t(c)] = row.colName(c);
    }
    columnsKnown_ = true;
}

bool Stats::stepOnce(ActionItem* self) {
    return static_cast<Stats*>(self)->step();
}

bool Stats::step() {
    const OneRow* row = getNextRowFromInPin(0);
    // No row means the input ended. Taking the layout from the pin's columns lets a run without
    // rows still list each column with rows 0.
    if (!row) {
        const OneRow* columns = inputPinColumns(0);
        if (!columnsKnown_ && columns) setUpColumns(*columns);
        inputEnded_ = true;
        return true;
    }
    if (!columnsKnown_) setUpColumns(*row);
    ++rows_;
    const int n = int(columns_.size());
    for (int c = 0; c < n; ++c) {
        Column& column = columns_[std::size_t(c)];
        double v;
        if (!row->col(c)) {
            ++column.missing;
            continue;
        }
        if (column.kind == 'F') {
            v = row->colAsNumber(c);
            if (isMissingNumber(v)) {
                ++column.missing;
                continue;
            }
            // A NaN is neither missing nor present, so it adds to no count and leaves min and max
            // alone.
            if (std::isnan(v)) continue;
        } else if (column.kind == 'K') {
            const std::uint32_t k = row->colAsKey(c);
            // Any key at or above kMissingKeyAlt counts as missing, not only that value itself.
            if (k >= OneRow::kMissingKeyAlt) {
                ++column.missing;
                continue;
            }
            v = double(k);
        } else {
            const textvalue::View text = row->colAsTextView(c);
            if (text.missing) {
                ++column.missing;
                continue;
            }
            v = double(characterCount(text.units, text.count));
        }
        // The first present value seeds both extremes, since a zero start would otherwise win;
        // e.g. text lengths 5 then 3 give min 3 and max 5.
        if (column.present++ == 0) {
            column.min = column.max = v;
        } else {
            column.min = v < column.min ? v : column.min;
            column.max = v > column.max ? v : column.max;
        }
    }
    return false;
}

std::string Stats::report() const {
    std::string out("column,type,rows,missing,min,max\n");
    std::string scratch;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const Column& column = columns_[c];
        const QString& name = names_[c];
        appendCsvText(out, reinterpret_cast<const char16_t*>(name.utf16()),
                      std::size_t(name.size()), ',', scratch);
        out += column.kind == 'F' ? ",number," : column.kind == 'K' ? ",key," : ",text,";
        appendCount(out, rows_);
        out += ',';
        appendCount(out, column.missing);
        out += ',';
        if (column.present > 0) {
            appendNumber(out, column.min);
            out += ',';
            appendNumber(out, column.max);
        } else {
            // With no present value the line ends in two empty fields; e.g. a number column a over
            // 3 missing rows gives a,number,3,3,,
            out += ',';
        }
        out += '\n';
    }
    return out;
}

bool Stats::close() {
    // Figures of part of the input would pass for the whole: a failed run writes none (its
    // error is reported already), a stopped one says why there are none.
    const GlobalParameters* gp = globalParameters();
    const bool runFailed = gp && gp->runningState() == GlobalParameters::Failed;
    if (runFailed || outputName_.isEmpty()) return ActionItem::close();
    // A run that ends normally is still running while its actions close; a stop request
    // (Stopping, or Stopped once the runner has acted on it) leaves part of the input unread.
    if (!inputEnded_ || (gp && gp->runningState() != GlobalParameters::Running)) {
        MainUI::addLog(2, QStringLiteral("Stats: the run stopped before the end of the input; "
                                         "'%1' is not written.")
                              .arg(outputName_));
        return ActionItem::close();
    }
    const std::string text = report();
    QFile out;
    bool opened;
    // '-' writes to standard output; flushing the C stream first keeps text already printed
    // through it ahead of the report.
    if (outputName_ == QLatin1String("-")) {
        std::fflush(stdout);
        opened = out.open(stdout, QIODevice::WriteOnly);
    } else {
        out.setFileName(outputName_);
        opened = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    // A short write or a failed flush is reported through fail, yet the base close still runs, so
    // the action is closed either way.
    if (!opened || out.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !out.flush())
        fail(QStringLiteral("Stats: writing '%1' failed: %2").arg(outputName_, out.errorString()));
    return ActionItem::close();
}
