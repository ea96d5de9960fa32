// CRowFilter: the row filter of ReadColumnarGel, its configuration (the expression over the
// table's column names and the date and time options) with its <RowFilter> XML element, and
// its compilation for each table the reader opens (RowFilterProgram).
//
// XML: <RowFilter ...date and time attributes...>EXPR</RowFilter>, written only when the
// expression is not empty (then the action's XML is as it was without the filter). The
// expression is expanded with the host's variables before it is compiled. The configuration
// is only read by setUp(), which may run on any thread; the action owns the object.
#pragma once

#include <QString>
#include <QTextStream>

#include "columnar/reader/RowFilter.h"
#include "functions/DateTimeOptions.h"
#include "host/XMLNode.h"

class CRowFilter : public DateTimeOptions, public RowFilter {
  public:
    QString expression;

    bool isSet() const { return !expression.isEmpty(); }
    // Reads the element; an empty node leaves the defaults (no filter).
    void readFromXml(const XMLNode& node);
    // Writes " <RowFilter ...>EXPR</RowFilter>" and a line feed when the filter is set.
    void writeToXml(QTextStream& out) const;

    std::unique_ptr<RowSelector> setUp(const cgel::FileHeader& header,
                                       const cgel::RecordLayout& layout, const QString& fileName,
                                       GlobalParameters* gp) override;
};
