// RowFilterProgram: a row filter compiled for one table. The expression is compiled with the
// row-filter operators (&&, ||, !=) in a context holding one variable per column of the table
// (named as the column; names that are not identifiers cannot be used), the compiler's
// built-ins, the module's compiler functions and constants, the numeric global parameters and
// `_now`, twice: as an interval analysis (the derived block filter) and as a function over a
// whole block that writes the indices of the rows for which the value is true (neither 0 nor
// the missing number; NaN is true).
//
// A row sees each column as a number: a number as stored, a key as its value (a missing key
// as the missing number), a text read with parseNumberText (the missing number for a missing
// text, NaN for a text that is not a number). Number columns are handed to the compiled
// function where they were decoded; keys and texts are converted into buffers of the program,
// which grow with the first block and are then reused, so selecting allocates nothing after it.
//
// The compiled code and the analysis are shared with the derived block decider (used on the
// reader's meta-stream thread); select() runs on the reader's caller thread.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "columnar/actions/RowFilterBlockDecider.h"
#include "columnar/reader/RowFilter.h"
#include "common/exprjit/ExprJit.h"
#include "functions/DateTimeOptions.h"

class GlobalParameters;

class RowFilterProgram : public RowSelector {
  public:
    // Compiles `expression` (already expanded) for the table; null when the compiler refuses
    // it (logged: "Error: the row filter does not compile for file '...'", the compiler's message,
    // its line and column) or the date options cannot be prepared (logged as for the block filter).
    // `options` is copied and prepared for the expression.
    static std::unique_ptr<RowFilterProgram> build(const QString& expression,
                                                   const DateTimeOptions& options,
                                                   const cgel::FileHeader& header,
                                                   const cgel::RecordLayout& layout,
                                                   const QString& fileName, GlobalParameters* gp);

    const std::vector<ColumnRef>& columns() const override { return columns_; }
    std::unique_ptr<BlockDecider> blockDecider() override;
    std::uint32_t select(const BlockColumnView* views, std::uint32_t rows,
                         std::uint32_t* selection) override;

    // The table's column name of each entry of columns().
    const std::vector<QString>& columnNames() const { return names_; }
    // The variable (offset / 8, the index in a decider's ranges) of each entry of columns().
    const std::vector<std::size_t>& variables() const { return variables_; }
    // A decider of the program's own, for tools that show the verdicts.
    std::unique_ptr<RowFilterBlockDecider> makeDecider() const;

  private:
    RowFilterProgram() = default;

    std::shared_ptr<exprjit::FilterAnalysis> analysis_;
    exprjit::CompiledBlockFilter function_;
    std::vector<ColumnRef> columns_;
    std::vector<QString> names_;
    std::vector<std::size_t> variables_;  // of each entry of columns_ (offset / 8)
    std::vector<RangeSource> sources_;
    std::size_t variableCount_ = 0;

    // select(): one pointer per variable; converted keys and texts; a block of missing numbers
    // for the variables the analysis does not list.
    std::vector<const double*> pointers_;
    std::vector<std::vector<double>> converted_;  // per entry of columns_ (numbers: unused)
    std::vector<double> unused_;
};
