/*
 * Prints, for each block record of a table's main file, the value ranges the block filter sees for
 * the filter's columns and the verdict it gives, then a count of skipped and read blocks.
 * TableScan supplies the records. RowFilterProgram compiles the expression against the scan's
 * header and layout, and its decider judges each record. No column-set file is opened here.
 */
#include "RowFilterExplain.h"

#include "Command.h"
#include "TableScan.h"
#include "ToolGraph.h"
#include "columnar/actions/RowFilterProgram.h"
#include "host/GlobalParameters.h"
#include "host/NumberFormat.h"

namespace cgeltool {

namespace {

std::string rangeText(const exprjit::ValueRange& range) {
    // A range whose min exceeds its max holds no number at all: min 3 and max 1 give "no number",
    // while [1, 5] with both flags set gives "[1, 5] or missing or NaN".
    std::string text = range.min > range.max ? std::string("no number")
                                             : "[" + formatShortestDouble(range.min) + ", " +
                                                   formatShortestDouble(range.max) + "]";
    if (range.mayHoldMissing) text += " or missing";
    if (range.mayHoldNaN) text += " or NaN";
    return text;
}

const char* verdictText(exprjit::BlockVerdict verdict) {
    switch (verdict) {
        case exprjit::BlockVerdict::kNoRowPasses:
            return "skip: no row can pass";
        case exprjit::BlockVerdict::kEveryRowPasses:
            return "read: every row passes";
        // Any verdict other than the two certain ones means the block is read and its rows are
        // tested one by one.
        default:
            return "read: its rows are filtered";
    }
}

}  // namespace

int explainRowFilter(const QString& file, const QString& expression, std::ostream& out,
                     std::ostream& err) {
    TableScan scan;
    std::string error;
    if (!scan.open(file, error)) {
        err << "cgel cat: " << error << "\n";
        return kExitFailed;
    }
    std::unique_ptr<RowFilterProgram> program;
    {
        // The log scope lives only for the build, so anything the program reports while compiling
        // reaches err with the "cgel cat: " prefix.
        ToolLogScope log(QStringLiteral("cat"), err);
        GlobalParameters gp;
        program = RowFilterProgram::build(expression, DateTimeOptions(), scan.header(),
                                          scan.layout(), file, &gp);
    }
    // A null program returns failure without a message of its own.
    if (!program) return kExitFailed;
    const std::unique_ptr<RowFilterBlockDecider> decider = program->makeDecider();

    std::uint64_t blocks = 0, skipped = 0, whole = 0;
    bool problems = false;
    const auto onProblem = [&](const std::string& problem) {
        err << "cgel cat: " << problem << "\n";
        problems = true;
    };
    // nextRecord reports damaged chunks and steps over them, so the listing goes on. Any problem
    // still turns the exit status into failure.
    while (scan.nextRecord(onProblem)) {
        const std::uint8_t* record = scan.record();
        const std::uint32_t rows = cgel::recordRowCount(record);
        const exprjit::BlockVerdict verdict = decider->verdict(record);
        ++blocks;
        skipped += verdict == exprjit::BlockVerdict::kNoRowPasses;
        whole += verdict == exprjit::BlockVerdict::kEveryRowPasses;
        // For example, firstRow 1000 with 500 rows prints "rows 1000-1499, 500 rows".
        out << "block " << scan.blockIndex() << " (rows " << scan.firstRow() << "-"
            << scan.firstRow() + rows - 1 << ", " << rows << (rows == 1 ? " row" : " rows") << "):";
        for (std::size_t i = 0; i < program->columns().size(); ++i) {
            // The i-th column's range is found through program->variables()[i], the decider's
            // index for that column, not through i itself.
            out << (i == 0 ? " " : "; ") << program->columnNames()[i].toStdString() << " "
                << rangeText(decider->ranges()[program->variables()[i]]);
        }
        out << " -> " << verdictText(verdict) << "\n";
    }
    // Every block not skipped counts as read, whether its rows are filtered or it passes whole.
    out << blocks << (blocks == 1 ? " block: " : " blocks: ") << skipped << " skipped, "
        << blocks - skipped << " read (" << whole << " passing whole)\n";
    return problems ? kExitFailed : kExitOk;
}

}  // namespace cgeltool
