/*
 * Maps a ReadColumnarGel element's attributes and child elements to the settings and back. Reading
 * passes each attribute through the xmlto* helpers, with a default-constructed object's value as
 * the fallback. Writing emits only the values that differ from those defaults, then the child
 * elements and the closing tag.
 */
#include "columnar/actions/ReadColumnarGelSettings.h"

namespace {

QString attribute(const XMLNode& node, const char* name) {
    return node.getAttribute(QString::fromLatin1(name));
}

}  // namespace

void ReadColumnarGelSettings::readFromXml(const XMLNode& node) {
    // A default-constructed object supplies every fallback, so the defaults are only written in
    // the header's member initialisers.
    const ReadColumnarGelSettings defaults;
    // An absent fileName reads as an empty string.
    fileName = xmltoa(attribute(node, "fileName"), QLatin1String(""));
    fileNameFromPin = xmltob(attribute(node, "fileNameFromPin"), defaults.fileNameFromPin);
    abortIfMissing = xmltob(attribute(node, "abortIfMissing"), defaults.abortIfMissing);
    accurateProgressBar =
        xmltob(attribute(node, "accurateProgressBar"), defaults.accurateProgressBar);
    readIncompleteFile = xmltob(attribute(node, "readIncompleteFile"), defaults.readIncompleteFile);
    skipCorruptedBlocks =
        xmltob(attribute(node, "skipCorruptedBlocks"), defaults.skipCorruptedBlocks);
    filterRows = xmltob(attribute(node, "filterRows"), defaults.filterRows);
    nBlockForward = xmltoi(attribute(node, "nBlockForward"), defaults.nBlockForward);
    columnSelection = xmltoi(attribute(node, "columnSelection"), defaults.columnSelection);
    timeOut = xmltoi(attribute(node, "timeOut"), defaults.timeOut);
    // The old readAllColumns='0' is applied after columnSelection and overrides it. Example:
    // columnSelection='2' with readAllColumns='0' gives 1.
    if (!xmltob(attribute(node, "readAllColumns"), true)) columnSelection = kListedColumns;
    columnsToRead = fromXMLSL(node.getChildNode(QStringLiteral("ColumnsToRead")));
    filter.readFromXml(node.getChildNode(QStringLiteral("CFilterRows")));
    rowFilter.readFromXml(node.getChildNode(QStringLiteral("RowFilter")));
}

void ReadColumnarGelSettings::writeXml(QTextStream& out, const QString& savedFileName) const {
    const ReadColumnarGelSettings defaults;
    // Writes an int attribute only when it differs from its default. Example: nBlockForward 4
    // writes nBlockForward='4', while 2 writes nothing.
    auto number = [&](const char* name, int value, int defaultValue) {
        if (value != defaultValue) out << ' ' << name << "='" << value << '\'';
    };
    // Booleans are written only in their non-default state, so defaults of true appear as '0' and
    // defaults of false as '1'.
    if (fileNameFromPin) out << " fileNameFromPin='1'";
    if (!accurateProgressBar) out << " accurateProgressBar='0'";
    if (readIncompleteFile) out << " readIncompleteFile='1'";
    if (skipCorruptedBlocks) out << " skipCorruptedBlocks='1'";
    number("nBlockForward", nBlockForward, defaults.nBlockForward);
    if (filterRows) out << " filterRows='1'";
    number("columnSelection", columnSelection, defaults.columnSelection);
    if (!abortIfMissing) out << " abortIfMissing='0'";
    number("timeOut", timeOut, defaults.timeOut);
    // fileName is always written, escaped, and it closes the opening tag.
    out << " fileName='" << ToXMLStringTool().toXML(savedFileName) << "'>\n";
    if (!columnsToRead.isEmpty()) {
        out << " <ColumnsToRead>\n"
            << toXML(columnsToRead, QStringLiteral("  ")) << " </ColumnsToRead>\n";
    }
    filter.writeToXml(out);
    rowFilter.writeToXml(out);
    out << "</ReadColumnarGel>\n";
}
