/*
 * Reads and writes one output variable as an <OutputVar> element, whose text is the expression. It
 * also escapes that text on the way out.
 */
#include "actions/OutputVar.h"

OutputVar OutputVar::fromXml(const XMLNode& element) {
    OutputVar var;
    var.name = xmltoa(element.getAttribute(QStringLiteral("name")), QString(QLatin1String("")));
    var.expression = element.getText();
    // The `expression` attribute is read only when getText gives a null string; an empty element
    // text still wins over the attribute.
    if (var.expression.isNull())
        var.expression = xmltoa(element.getAttribute(QStringLiteral("expression")), QString());
    var.meta = xmltoc(element.getAttribute(QStringLiteral("meta")), 'F');
    const QString isNumber = element.getAttribute(QStringLiteral("isNumber"));
    // When present, `isNumber` overrides `meta`, even a 'K' read just before: nonzero gives 'F'
    // and 0 gives 'U'.
    if (!isNumber.isNull()) var.meta = xmltoi(isNumber, 1) != 0 ? 'F' : 'U';
    var.isInput = xmltob(element.getAttribute(QStringLiteral("isInput")), false);
    var.update = xmltob(element.getAttribute(QStringLiteral("update")), false);
    var.notes = xmltoa(element.getAttribute(QStringLiteral("notes")), QString());
    // A blank expression becomes `_null` for numbers and keys, and `_nullS` for texts. A variable
    // still named NewVar keeps its blank expression.
    if (var.expression.trimmed().isEmpty() && var.name != QLatin1String(kDefaultName))
        var.expression = var.isNumeric() ? QStringLiteral("_null") : QStringLiteral("_nullS");
    return var;
}

void OutputVar::writeXml(QTextStream& out) const {
    const ToXMLStringTool escaper;
    out << "    <OutputVar name='" << escaper.toXML(name) << '\'';
    // 'F' is left out because fromXml reads a missing meta as 'F'.
    if (meta != 'F') out << " meta='" << QChar::fromLatin1(meta) << '\'';
    if (isInput) out << " isInput='1'";
    if (update) out << " update='1'";
    if (!notes.isEmpty()) out << " notes='" << escaper.toXML(notes) << '\'';
    out << '>' << escapeExpressionText(expression) << "</OutputVar>\n";
}

QString escapeExpressionText(const QString& expression) {
    QString out = expression;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return out;
}
