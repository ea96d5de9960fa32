/*
 * Builds input variables from column descriptions and writes and reads their <InputVar> element.
 * Writing omits each field equal to the default that reading restores: meta 'U', isNumber true, a
 * zero number, an empty text and a label equal to the first column. Defaults therefore cost no
 * attributes.
 */
#include "functions/InputVar.h"

#include "host/NumberFormat.h"

namespace {

// Gives a null QString for an empty list, which is also the label fallback when there are no
// columns.
QString firstColumn(const QStringList& columns) {
    return columns.isEmpty() ? QString() : columns.first();
}

void writeAttribute(QTextStream& out, const char* name, const QString& value) {
    out << ' ' << name << "='" << ToXMLStringTool().toXML(value) << '\'';
}

}  // namespace

InputVar::InputVar(const QStringList& columns, const QString& label, QChar meta)
    : column(columns),
      label(label),
      meta(meta),
      isNumber(meta == QLatin1Char('F') || meta == QLatin1Char('K') || meta == QLatin1Char('1')) {}

void InputVar::writeToXml(QTextStream& out) const {
    // A single column goes into the column attribute and the element closes at once; zero or
    // several columns are written as a child list instead.
    const bool oneColumn = column.size() == 1;
    out << "    <InputVar";
    if (oneColumn) writeAttribute(out, "column", column.first());
    if (label != firstColumn(column)) writeAttribute(out, "label", label);
    if (!label2.isEmpty()) writeAttribute(out, "label2", label2);
    if (!isNumber) out << " isNumber='0'";
    if (meta != QLatin1Char('U')) writeAttribute(out, "meta", QString(meta));
    if (isNumber) {
        // Every digit is kept, so that the value reads back exactly.
        if (numberValue != 0.0)
            out << " value='" << QString::fromStdString(formatShortestDouble(numberValue)) << '\'';
    } else if (!textValue.isEmpty()) {
        writeAttribute(out, "value", textValue);
    }
    if (oneColumn) {
        out << "/>\n";
        return;
    }
    out << ">\n" << toXML(column, QStringLiteral("      ")) << "    </InputVar>\n";
}

void InputVar::readFromXml(const XMLNode& node) {
    const QString columnText = node.getAttribute(QStringLiteral("column"));
    // Child nodes take precedence over the column attribute; with neither, the list ends up empty.
    if (node.nChildNode() > 0)
        column = fromXMLSL(node);
    else if (columnText.isNull())
        column.clear();
    else
        column = QStringList{columnText};
    const QString labelText = node.getAttribute(QStringLiteral("label"));
    // An absent or empty label falls back to the first column, matching writeToXml, which omits
    // the label in that case.
    label = labelText.isEmpty() ? firstColumn(column) : labelText;
    label2 = xmltoa(node.getAttribute(QStringLiteral("label2")), QString());
    isNumber = xmltob(node.getAttribute(QStringLiteral("isNumber")), true);
    meta = QLatin1Char(xmltoc(node.getAttribute(QStringLiteral("meta")), 'U'));
    // Both values are reset so only the one selected by isNumber takes content; a text variable
    // always ends with numberValue 0.
    numberValue = 0.0;
    textValue.clear();
    if (isNumber)
        numberValue = xmltof(node.getAttribute(QStringLiteral("value")), 0.0);
    else
        textValue = xmltoa(node.getAttribute(QStringLiteral("value")), QString());
}
