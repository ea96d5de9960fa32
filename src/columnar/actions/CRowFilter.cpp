/*
 * Reads and writes the row filter's <RowFilter> element and, for each table, expands the
 * expression with the host's variables and hands it, with the date and time options, to
 * RowFilterProgram::build, which makes that table's RowSelector.
 */
#include "columnar/actions/CRowFilter.h"

#include "actions/OutputVar.h"
#include "columnar/actions/RowFilterProgram.h"
#include "host/GlobalParameters.h"

void CRowFilter::readFromXml(const XMLNode& node) {
    DateTimeOptions::readFromXml(node);
    // An empty node yields a null string; the next line turns it into an empty one, so isSet() is
    // false and writeToXml() writes nothing.
    expression = node.isEmpty() ? QString() : node.getText();
    if (expression.isNull()) expression = QLatin1String("");
}

void CRowFilter::writeToXml(QTextStream& out) const {
    if (!isSet()) return;
    out << " <RowFilter";
    DateTimeOptions::writeToXml(out);
    out << '>' << escapeExpressionText(expression) << "</RowFilter>\n";
}

std::unique_ptr<RowSelector> CRowFilter::setUp(const cgel::FileHeader& header,
                                               const cgel::RecordLayout& layout,
                                               const QString& fileName, GlobalParameters* gp) {
    const QString expanded = gp ? gp->expandString2(expression) : expression;
    return RowFilterProgram::build(expanded, *this, header, layout, fileName, gp);
}
