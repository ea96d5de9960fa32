// RowFilterExplain: `cgel cat FILE --where EXPR --explain`: the verdict of the block filter
// derived from a row filter for every block of a table, with the value ranges it was given,
// and a summary line. Nothing is read but the main file's header and block records.
#pragma once

#include <QString>
#include <ostream>

namespace cgeltool {

// One line per block on `out`, then the summary; problems on `err` as "cgel cat: ...".
// Returns the exit status (1 when the table or the expression cannot be used).
int explainRowFilter(const QString& file, const QString& expression, std::ostream& out,
                     std::ostream& err);

}  // namespace cgeltool
