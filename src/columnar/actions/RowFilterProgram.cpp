/*
 * Compiles a row filter expression for one table into an interval analysis and into a function
 * that selects rows over a whole block. build() maps column positions to column references and
 * defines one symbol per identifier-named column. It compiles under the shared preparation lock,
 * then records, for each variable the analysis lists, its column, name, variable index and
 * statistics location in parallel vectors. select() points each variable at a block of doubles,
 * converting keys and texts into reused buffers, and runs the compiled function. makeDecider()
 * gives a new block decider the same analysis.
 */
#include "columnar/actions/RowFilterProgram.h"

#include <mutex>

#include "actions/ColumnToNumber.h"
#include "actions/ExpressionEngines.h"
#include "actions/PreparationLocks.h"
#include "functions/Environment.h"
#include "host/MainUI.h"

namespace {

// Keeps the compiler's first error.
class FirstError : public exprjit::OutputLog {
  public:
    void log(const Message& message) override {
        // Only the first error is kept and warnings and later errors are dropped, so the logged
        // line and column are where compilation first failed.
        if (message.kind == kMessageError && !seen) {
            seen = true;
            first = message;
        }
    }
    bool seen = false;
    Message first{};
};

}  // namespace

std::unique_ptr<RowFilterProgram> RowFilterProgram::build(
    const QString& expression, const DateTimeOptions& options, const cgel::FileHeader& header,
    const cgel::RecordLayout& layout, const QString& fileName, GlobalParameters* gp) {
    // Every column of the table is a variable at 8 times its position among the columns.
    std::vector<NumberSymbol> numbers;
    // Indexed by column position across all sets, so a variable index found later leads straight
    // back to its set and column. Columns whose names are not identifiers still get an entry here
    // but no symbol.
    std::vector<ColumnRef> refOfPosition(header.columnCount());
    for (std::size_t s = 0; s < header.sets.size(); ++s) {
        const auto& columns = header.sets[s].columns;
        for (std::uint32_t c = 0; c < columns.size(); ++c) {
            refOfPosition[columns[c].position] = ColumnRef{int(s), c};
            const QString name = QString::fromStdU16String(columns[c].name);
            if (isIdentifier(name)) numbers.push_back(NumberSymbol{name, int(columns[c].position)});
        }
    }

    std::unique_ptr<RowFilterProgram> program(new RowFilterProgram());
    program->analysis_ = std::make_shared<exprjit::FilterAnalysis>();
    FirstError error;
    {
        // Date option preparation and both compilations happen while the shared lock is held; the
        // guard also releases it on the early returns below.
        std::lock_guard<std::mutex> lock(readColumnarFilterPreparationLock());
        DateTimeOptions prepared = options;
        if (!prepareFilterDateOptions(prepared, expression, gp)) return nullptr;
        exprjit::CompilerContext symbols;
        const std::string text = expression.toStdString();
        std::uint32_t result =
            defineCompilerSymbols(symbols, numbers, false, takeNowConstants(prepared), gp);
        if (result == exprjit::kErrorOk) {
            result =
                program->analysis_->build(symbols, text, exprjit::kOptionFilterOperators, &error);
        }
        // The block function is compiled only after the analysis succeeded, so a returned program
        // always holds both.
        if (result == exprjit::kErrorOk) {
            result =
                program->function_.compile(symbols, text, exprjit::kOptionFilterOperators, &error);
        }
        if (result != exprjit::kErrorOk) {
            QString message =
                QStringLiteral("Error: the row filter does not compile for file '%1':\n")
                    .arg(fileName);
            if (error.seen) {
                message += QString::fromStdString(error.first.text) +
                           QStringLiteral("\nAt line %1, column %2.")
                               .arg(error.first.line)
                               .arg(error.first.column);
            } else {
                message +=
                    QStringLiteral("the expression could not be compiled (code %1).").arg(result);
            }
            MainUI::addLog(1, message);
            return nullptr;
        }
    }

    RowFilterProgram& p = *program;
    p.variableCount_ = header.columnCount();
    for (std::int32_t offset : p.analysis_->variableOffsets()) {
        // Offsets are byte offsets of doubles: offset 24 gives variable 3, the column at position
        // 3. Offsets at or beyond the column count have no column and are skipped.
        const std::size_t variable = std::size_t(offset) / sizeof(double);
        if (variable >= refOfPosition.size()) continue;
        const ColumnRef ref = refOfPosition[variable];
        p.columns_.push_back(ref);
        p.names_.push_back(
            QString::fromStdU16String(header.sets[std::size_t(ref.set)].columns[ref.column].name));
        p.variables_.push_back(variable);
        p.sources_.push_back(
            RangeSource{variable, locateColumn(header, layout, std::size_t(ref.set), ref.column)});
    }
    // pointers_ stays null until the first select() fills it. converted_ gets one buffer per
    // listed column, and number columns leave theirs empty.
    p.pointers_.assign(p.variableCount_, nullptr);
    p.converted_.resize(p.columns_.size());
    return program;
}

std::unique_ptr<RowFilterBlockDecider> RowFilterProgram::makeDecider() const {
    return std::make_unique<RowFilterBlockDecider>(analysis_, sources_, variableCount_);
}

std::unique_ptr<BlockDecider> RowFilterProgram::blockDecider() {
    return makeDecider();
}

std::uint32_t RowFilterProgram::select(const BlockColumnView* views, std::uint32_t rows,
                                       std::uint32_t* selection) {
    // Growing unused_ can move its data, so every pointer is reset to it, including those of
    // listed columns, which the loop below sets again. For example, blocks of 500 and then 1000
    // rows regrow it at the second block.
    if (unused_.size() < rows) {
        // Variables the analysis did not list are never read; they still point at values.
        unused_.assign(rows, missingNumber());
        for (const double*& pointer : pointers_) pointer = unused_.data();
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const BlockColumnView& view = views[i];
        const std::uint8_t* bytes = view.bytes;
        if (view.category == cgel::ColumnCategory::kNumber) {
            pointers_[variables_[i]] = reinterpret_cast<const double*>(bytes);
            continue;
        }
        std::vector<double>& values = converted_[i];
        // Buffers only grow: after a 1000-row block, a 400-row block reuses the first 400 values
        // and allocates nothing. Key cells are 4 bytes per row; text cells are found through the
        // per-row offsets.
        if (values.size() < rows) values.resize(rows);
        if (view.category == cgel::ColumnCategory::kText) {
            for (std::uint32_t r = 0; r < rows; ++r) {
                values[r] = numberFromTextColumn(bytes + view.offsets[r]);
            }
        } else {
            for (std::uint32_t r = 0; r < rows; ++r) {
                values[r] = numberFromKeyColumn(bytes + 4 * std::size_t(r));
            }
        }
        pointers_[variables_[i]] = values.data();
    }
    return function_.select(selection, pointers_.data(), rows);
}
