// ReadColumnarGelSettings: the configuration of a ReadColumnarGel action, read from its XML
// element and written back in the element's fixed form.
//
// Every setting is an attribute with a default, written back only when it differs, in a fixed
// order, `fileName` last; then the <ColumnsToRead> list (when not empty), the block
// filter's <CFilterRows> element (always) and the row filter's <RowFilter> (when set). The old
// attribute readAllColumns='0' reads as columnSelection 1 and is never written. A plain value;
// thread-safe as any value.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "columnar/actions/CFilterRows.h"
#include "columnar/actions/CRowFilter.h"
#include "host/XMLNode.h"

struct ReadColumnarGelSettings {
    enum ColumnSelection { kAllColumns = 0, kListedColumns = 1, kColumnsFromPin = 2 };

    QString fileName;
    bool fileNameFromPin = false;
    bool abortIfMissing = true;
    bool accurateProgressBar = true;
    bool readIncompleteFile = false;
    bool skipCorruptedBlocks = false;
    bool filterRows = false;
    int nBlockForward = 2;
    int columnSelection = kAllColumns;
    int timeOut = 0;
    QStringList columnsToRead;
    CFilterRows filter;
    CRowFilter rowFilter;

    void readFromXml(const XMLNode& node);
    // Writes the attributes after the opening written by the caller (savedFileName as given),
    // the children and the closing tag.
    void writeXml(QTextStream& out, const QString& savedFileName) const;
};
