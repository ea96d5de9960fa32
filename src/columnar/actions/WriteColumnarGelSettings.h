// WriteColumnarGelSettings: the configuration of a writeColumnarGel action, read from its XML
// element and written back in the element's fixed form.
//
// Every setting is an attribute with a default; an attribute is written back only when its
// value differs from the default, in a fixed order, and `file` always comes last. The column-set
// list is the element's children, each `<v n='column' i='set'/>`, kept in document order.
// A plain value; thread-safe as any value.
#pragma once

#include <QString>
#include <QTextStream>
#include <vector>

#include "host/XMLNode.h"

struct WriteColumnarGelSettings {
    // How columns are assigned to column sets.
    enum ColumnStrategy {
        kOneSet = 0,        // every column in set 0
        kSetPerColumn = 1,  // each column in its own set
        kListedSets = 2,    // the sets of the column-set list; other columns are not written
    };
    // The split modes this action can write.
    enum Split { kNoSplit = 0, kSplitByValue = 2 };

    struct ColumnSetEntry {
        QString name;
        int set = 0;
    };

    QString file;
    int nThread = -1;
    int nRowsInBlock = 5000;
    int columnStrategy = kOneSet;
    bool createDir = false;
    bool checkNameCollision = true;
    bool alwaysDelete = false;
    int split = kNoSplit;
    QString splitVar;
    bool advancedNaming = false;
    int segmentSize = 100;
    bool writeAllRows = true;
    QString testCol;
    QString testValue;
    int deleteTimeOut = 1;
    std::vector<ColumnSetEntry> columnSets;

    static WriteColumnarGelSettings fromXml(const XMLNode& node);

    // Writes the attributes that differ from their defaults, then `file` (as given here, the
    // caller having made it relative where it should be), then the end of the element: "/>" or
    // the column-set list and the closing tag of `typeName`. The caller has written the opening
    // of the element.
    void writeXml(QTextStream& out, const QString& typeName, const QString& savedFile) const;
};
