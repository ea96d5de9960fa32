/*
 * Reads a writeColumnarGel action's settings from an XML element and writes them back. fromXml
 * reads each attribute through the xmlto* converters, falling back to the value in a
 * default-constructed settings object, and takes every child element as a column-set entry.
 * writeXml compares against those same defaults and writes only the attributes that differ, so a
 * read-then-write round trip drops attributes that were set to their default values. The caller
 * opens the element and passes in the file path to save.
 */
#include "columnar/actions/WriteColumnarGelSettings.h"

#include <cmath>
#include <limits>

namespace {

// A default-constructed instance that serves two roles: fromXml uses its fields as fallbacks and
// writeXml compares against them. Both methods must use this one object, or a default value could
// be written out or lost.
const WriteColumnarGelSettings kDefaults;

QString attribute(const XMLNode& node, const char* name) {
    return node.getAttribute(QString::fromLatin1(name));
}

// A decimal number truncated to an integer; out-of-range values are clamped and a text that
// does not read gives the default.
int truncatedNumber(const QString& text, int defaultValue) {
    // A text that reads as NaN also gives the default. The range checks below are done in double
    // so that a value outside int range never reaches the cast, since that conversion is
    // undefined. For example, "3e10" gives INT_MAX and "-7.9" truncates toward zero to -7.
    const double value = xmltof(text, defaultValue);
    if (std::isnan(value)) return defaultValue;
    if (value <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace

WriteColumnarGelSettings WriteColumnarGelSettings::fromXml(const XMLNode& node) {
    WriteColumnarGelSettings s;
    s.file = xmltoa(attribute(node, "file"), QString());
    s.nThread = xmltoi(attribute(node, "nThread"), kDefaults.nThread);
    s.nRowsInBlock = xmltoi(attribute(node, "nRowsInBlock"), kDefaults.nRowsInBlock);
    s.columnStrategy = xmltoi(attribute(node, "columnStrategy"), kDefaults.columnStrategy);
    s.createDir = xmltob(attribute(node, "createDir"), kDefaults.createDir);
    s.checkNameCollision =
        xmltob(attribute(node, "checkNameCollision"), kDefaults.checkNameCollision);
    s.alwaysDelete = xmltob(attribute(node, "alwaysDelete"), kDefaults.alwaysDelete);
    s.split = xmltoi(attribute(node, "split"), kDefaults.split);
    s.splitVar = xmltoa(attribute(node, "splitVar"), QString());
    s.advancedNaming = xmltob(attribute(node, "advancedNaming"), kDefaults.advancedNaming);
    // segmentSize is the only setting read as a decimal and then truncated, so "150.7" gives 150.
    s.segmentSize = truncatedNumber(attribute(node, "segmentSize"), kDefaults.segmentSize);
    s.writeAllRows = xmltob(attribute(node, "writeAllRows"), kDefaults.writeAllRows);
    s.testCol = xmltoa(attribute(node, "testCol"), QString());
    s.testValue = xmltoa(attribute(node, "testValue"), QString());
    s.deleteTimeOut = xmltoi(attribute(node, "deleteTimeOut"), kDefaults.deleteTimeOut);
    // Every child is taken as an entry whatever its tag name, in document order, with duplicates
    // kept. A missing "i" gives set 0 and a missing "n" falls back to an empty name.
    for (int i = 0; i < node.nChildNode(); ++i) {
        const XMLNode entry = node.getChildNode(i);
        s.columnSets.push_back(ColumnSetEntry{xmltoa(attribute(entry, "n"), QString()),
                                              xmltoi(attribute(entry, "i"), 0)});
    }
    return s;
}

void WriteColumnarGelSettings::writeXml(QTextStream& out, const QString& typeName,
                                        const QString& savedFile) const {
    const ToXMLStringTool escaper;
    // Each helper writes a leading space and then name='value'. Numbers and flags are written only
    // when they differ from the default, and text only when it is non-empty. Only text values are
    // XML-escaped.
    auto number = [&](const char* name, int value, int defaultValue) {
        if (value != defaultValue) out << ' ' << name << "='" << value << '\'';
    };
    auto flag = [&](const char* name, bool value, bool defaultValue) {
        if (value != defaultValue) out << ' ' << name << "='" << (value ? '1' : '0') << '\'';
    };
    auto text = [&](const char* name, const QString& value) {
        if (!value.isEmpty()) out << ' ' << name << "='" << escaper.toXML(value) << '\'';
    };
    // nThread is written only when it is positive, not compared with its default of -1. So 0 and
    // any negative count are dropped, and they read back as -1.
    if (nThread > 0) out << " nThread='" << nThread << '\'';
    number("nRowsInBlock", nRowsInBlock, kDefaults.nRowsInBlock);
    number("columnStrategy", columnStrategy, kDefaults.columnStrategy);
    flag("checkNameCollision", checkNameCollision, kDefaults.checkNameCollision);
    flag("alwaysDelete", alwaysDelete, kDefaults.alwaysDelete);
    flag("createDir", createDir, kDefaults.createDir);
    number("split", split, kDefaults.split);
    flag("advancedNaming", advancedNaming, kDefaults.advancedNaming);
    number("segmentSize", segmentSize, kDefaults.segmentSize);
    text("splitVar", splitVar);
    flag("writeAllRows", writeAllRows, kDefaults.writeAllRows);
    text("testCol", testCol);
    text("testValue", testValue);
    number("deleteTimeOut", deleteTimeOut, kDefaults.deleteTimeOut);
    // file is written last and always, taken from savedFile rather than the member. The quote is
    // left open so that either ending below can close the attribute.
    out << " file='" << escaper.toXML(savedFile);
    // With no column sets the element closes itself. Otherwise each entry becomes a v child, and
    // the closing tag uses typeName, which must match the tag the caller opened.
    if (columnSets.empty()) {
        out << "'/>\n";
        return;
    }
    out << "'>\n";
    for (const ColumnSetEntry& entry : columnSets)
        out << "  <v n='" << escaper.toXML(entry.name) << "' i='" << entry.set << "'/>\n";
    out << "</" << typeName << ">\n";
}
