// CFilterRows: the block filter of ReadColumnarGel, its configuration (the date and time
// options, the expression, the variables) with its <CFilterRows> XML element, and its set-up
// for each table the reader opens.
//
// setUp() locates every variable's column in the table (among all its columns, read or not),
// then, under the process-wide lock of the reading filter, builds the engine: muparser first,
// with a trial evaluation, and muparserx when muparser refuses the expression. The decider it
// returns owns its engine and a copy of the options, so several readers never share one.
// The configuration is only read by setUp(); the action owns the object.
#pragma once

#include <QString>
#include <QTextStream>
#include <vector>

#include "columnar/actions/CInputVar.h"
#include "columnar/reader/BlockFilter.h"
#include "functions/DateTimeOptions.h"
#include "host/XMLNode.h"

class ActionItem;

class CFilterRows : public DateTimeOptions, public BlockFilter {
  public:
    bool truncate = false;
    bool addN = true;
    QString expression;
    QString comments;
    std::vector<CInputVar> inputVars;

    // Reads the element; an empty node leaves the defaults.
    void readFromXml(const XMLNode& node);
    // Writes the whole element, " <CFilterRows ...>" to " </CFilterRows>" and a line feed.
    void writeToXml(QTextStream& out) const;

    std::unique_ptr<BlockDecider> setUp(const cgel::FileHeader& header,
                                        const cgel::RecordLayout& layout,
                                        std::uint32_t firstBlockRows,
                                        GlobalParameters* gp) override;
};
