/*
 * Reads and writes the block filter's <CFilterRows> element, whose attributes include those of the
 * DateTimeOptions base. For each table, it locates the filter's variables and hands them to
 * BlockFilterDecider::build.
 */
#include "columnar/actions/CFilterRows.h"

#include "actions/OutputVar.h"
#include "columnar/actions/BlockFilterDecider.h"
#include "host/MainUI.h"

void CFilterRows::readFromXml(const XMLNode& node) {
    // The base reads its date and time attributes from this same node.
    DateTimeOptions::readFromXml(node);
    truncate = xmltob(node.getAttribute(QStringLiteral("truncate")), false);
    addN = xmltob(node.getAttribute(QStringLiteral("addN")), true);
    comments = xmltoa(node.getAttribute(QStringLiteral("comments")), QString());
    expression = node.getChildNode(QStringLiteral("Expression")).getText();
    // A missing Expression element gives an empty, non-null text.
    if (expression.isNull()) expression = QLatin1String("");
    // The list is cleared first, so reading twice never appends. Each child of InputVars becomes
    // one variable, in document order.
    inputVars.clear();
    const XMLNode vars = node.getChildNode(QStringLiteral("InputVars"));
    for (int i = 0; i < vars.nChildNode(); ++i) {
        CInputVar var;
        var.readFromXml(vars.getChildNode(i));
        inputVars.push_back(var);
    }
}

void CFilterRows::writeToXml(QTextStream& out) const {
    out << " <CFilterRows ";
    // Only non-default flags are written, matching the read defaults of false and true.
    if (truncate) out << " truncate='1'";
    if (!addN) out << " addN='0'";
    DateTimeOptions::writeToXml(out);
    if (!comments.isEmpty()) out << " comments='" << ToXMLStringTool().toXML(comments) << '\'';
    out << ">\n  <Expression>" << escapeExpressionText(expression)
        << "</Expression>\n  <InputVars>\n";
    for (const CInputVar& var : inputVars) var.writeToXml(out);
    out << "  </InputVars>\n </CFilterRows>\n";
}

std::unique_ptr<BlockDecider> CFilterRows::setUp(const cgel::FileHeader& header,
                                                 const cgel::RecordLayout& layout,
                                                 std::uint32_t firstBlockRows,
                                                 GlobalParameters* gp) {
    std::vector<LocatedVar> located;
    bool missing = false;
    // Every variable is located before failing, so each missing column is logged. `located` keeps
    // one entry per variable in inputVars order, which is the index the decider uses for both
    // lists.
    for (const CInputVar& var : inputVars) {
        LocatedVar at;
        if (!locateVar(header, layout, var, at)) {
            MainUI::addLog(
                1, QStringLiteral("ERROR: column '%1' in expression is missing.").arg(var.column));
            missing = true;
        }
        located.push_back(at);
    }
    if (missing) return nullptr;
    return BlockFilterDecider::build(*this, located, firstBlockRows, gp);
}
