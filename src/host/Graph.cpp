/*
 * Builds a Graph from a parsed <Graph> element in fixed phases. load() creates the parameters and
 * actions, and resolveInputs() turns each 'in' list into producer/pin pairs. sortTopologically()
 * then orders the nodes or names a cycle, and checkInputPinCounts() compares the wiring with each
 * action's pin range. Each phase returns an empty string on success or a message led by at();
 * load() stops at the first message it gets.
 */
#include "host/Graph.h"

#include <QHash>
#include <QTextStream>
#include <algorithm>

#include "host/InputPinRules.h"

namespace {

// Gives 'file:line: ', or just 'file: ' when the line is 0 or less, as for the cycle error, which
// belongs to no single line.
QString at(const QString& fileName, int line) {
    return line > 0 ? QStringLiteral("%1:%2: ").arg(fileName).arg(line)
                    : QStringLiteral("%1: ").arg(fileName);
}

}  // namespace

std::unique_ptr<Graph> Graph::load(const XMLNode& root, const QString& fileName,
                                   GlobalParameters& gp, const ActionFactory& factory,
                                   QString* error) {
    // Every error path returns through fail, which writes the message only when the caller passed
    // somewhere to put it.
    auto fail = [&](const QString& message) {
        if (error) *error = message;
        return std::unique_ptr<Graph>();
    };
    if (root.getName() != QLatin1String("Graph"))
        return fail(
            at(fileName, root.lineNumber()) +
            QStringLiteral("the root element must be <Graph>, not <%1>").arg(root.getName()));

    std::unique_ptr<Graph> graph(new Graph);
    QHash<QString, int> byId;
    // lines[i] is the source line of nodes_[i], so later phases can point at the element at fault.
    std::vector<int> lines;
    for (int i = 0; i < root.nChildNode(); ++i) {
        const XMLNode element = root.getChildNode(i);
        const QString type = element.getName();
        const int line = element.lineNumber();
        if (type == QLatin1String("Parameter")) {
            const QString name = element.getAttribute(QStringLiteral("name"));
            if (name.isEmpty())
                return fail(at(fileName, line) + QStringLiteral("a <Parameter> has no name"));
            const FileParameter p{name, element.getAttribute(QStringLiteral("value")),
                                  xmltob(element.getAttribute(QStringLiteral("text")), false)};
            graph->fileParameters_.push_back(p);
            // A parameter already in gp keeps its value, yet fileParameters_ still records the
            // file's own value, so save() writes it back unchanged.
            if (!gp.hasParameter(name)) gp.setParameter(name, p.value, p.isText);
            continue;
        }
        const QString id = element.getAttribute(QStringLiteral("id"));
        if (id.isEmpty())
            return fail(at(fileName, line) + QStringLiteral("the action <%1> has no id").arg(type));
        // The duplicate check runs before the factory call, so no action is built for a repeated
        // id.
        if (byId.contains(id))
            return fail(at(fileName, line) + QStringLiteral("the id '%1' is used twice").arg(id));
        std::unique_ptr<ActionItem> action = factory(type, element, &gp);
        if (!action)
            return fail(at(fileName, line) +
                        QStringLiteral("unknown action type '%1' (action '%2')").arg(type, id));
        action->setGlobalParameters(&gp);
        action->setHostAttributes(id, element.getAttribute(QStringLiteral("in")));
        byId.insert(id, static_cast<int>(graph->nodes_.size()));
        graph->nodes_.push_back(Node{id, std::move(action), {}});
        lines.push_back(line);
    }
    // resolveInputs must run first, because sorting and pin counting read the node.inputs it
    // fills.
    const QString inputError = graph->resolveInputs(fileName, lines);
    if (!inputError.isEmpty()) return fail(inputError);
    const QString cycleError = graph->sortTopologically();
    if (!cycleError.isEmpty()) return fail(at(fileName, 0) + cycleError);
    const QString pinError = graph->checkInputPinCounts(fileName, lines);
    if (!pinError.isEmpty()) return fail(pinError);
    return graph;
}

QString Graph::resolveInputs(const QString& fileName, const std::vector<int>& lines) {
    QHash<QString, int> byId;
    for (int i = 0; i < static_cast<int>(nodes_.size()); ++i) byId.insert(nodes_[i].id, i);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        Node& node = nodes_[i];
        const QString in = node.action->hostInputs().trimmed();
        if (in.isEmpty()) continue;
        // An empty entry, as from a trailing comma, reaches the lookup as an empty id and fails
        // there, since load rejects empty ids.
        for (const QString& rawRef : in.split(QLatin1Char(','))) {
            const QString ref = rawRef.trimmed();
            const qsizetype colon = ref.indexOf(QLatin1Char(':'));
            const QString producerId = colon < 0 ? ref : ref.left(colon).trimmed();
            int pin = 0;
            // 'src' means pin 0 of src and 'src:2' means pin 2; a pin that is not a non-negative
            // integer, such as 'src:x' or 'src:-1', is rejected.
            if (colon >= 0) {
                bool ok = false;
                pin = ref.mid(colon + 1).trimmed().toInt(&ok);
                if (!ok || pin < 0)
                    return at(fileName, lines[i]) +
                           QStringLiteral("action '%1': '%2' is not a valid input (ID or ID:PIN)")
                               .arg(node.id, ref);
            }
            const auto producer = byId.constFind(producerId);
            if (producer == byId.constEnd())
                return at(fileName, lines[i]) +
                       QStringLiteral("action '%1': input '%2' names no action").arg(node.id, ref);
            const int pins =
                nodes_[static_cast<std::size_t>(*producer)].action->numberOfOutputPins();
            // Pins count from 0, so a producer with 2 output pins accepts only 0 and 1.
            if (pin >= pins)
                return at(fileName, lines[i]) +
                       QStringLiteral("action '%1': input '%2' names no output pin ('%3' has %4)")
                           .arg(node.id, ref, producerId)
                           .arg(pins);
            node.inputs.push_back(Input{*producer, pin});
        }
    }
    return QString();
}

QString Graph::checkInputPinCounts(const QString& fileName, const std::vector<int>& lines) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node& node = nodes_[i];
        const ActionItem& action = *node.action;
        InputPinRange range{action.minInputPins(), action.maxInputPins()};
        // A negative max means the action declares no range, so the rule for its type is used
        // instead; when that is negative too, the action is not checked.
        if (range.max < 0) range = inputPinRangeForType(action.node().getName(), action.node());
        if (range.max < 0) continue;
        const int wired = static_cast<int>(node.inputs.size());
        const QString type = action.node().getName();
        const QString reads =
            range.min == range.max
                ? QStringLiteral("%1 input pin%2")
                      .arg(range.max)
                      .arg(range.max == 1 ? QString() : QStringLiteral("s"))
                : QStringLiteral("%1 to %2 input pins").arg(range.min).arg(range.max);
        if (wired > range.max) {
            // The first extra wire is the entry at index max in the 'in' list: with max 2 and
            // 'a,b,c' it names 'c'.
            const QString ref =
                action.hostInputs().split(QLatin1Char(',')).value(range.max).trimmed();
            return at(fileName, lines[i]) +
                   QStringLiteral("action '%1': input pin %2 ('%3') is never read (a %4 reads %5)")
                       .arg(node.id)
                       .arg(range.max)
                       .arg(ref, type, reads);
        }
        // The message names pin 'wired', the first unconnected one: with 1 pin wired and min 2 it
        // reports pin 1.
        if (wired < range.min)
            return at(fileName, lines[i]) +
                   QStringLiteral("action '%1': input pin %2 is not connected (a %3 reads %4)")
                       .arg(node.id)
                       .arg(wired)
                       .arg(type, reads);
    }
    return QString();
}

QString Graph::sortTopologically() {
    const std::size_t n = nodes_.size();
    // pending counts each node's unresolved input wires, and consumers lists a node once per wire,
    // so a producer wired twice is counted and decremented twice.
    std::vector<int> pending(n, 0);
    std::vector<std::vector<int>> consumers(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (const Input& input : nodes_[i].inputs) {
            consumers[static_cast<std::size_t>(input.producer)].push_back(static_cast<int>(i));
            ++pending[i];
        }
    }
    order_.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (pending[i] == 0) order_.push_back(static_cast<int>(i));
    // order_ grows while it is being scanned, so an index is used rather than an iterator; a node
    // is appended once its last input is resolved.
    for (std::size_t next = 0; next < order_.size(); ++next)
        for (int consumer : consumers[static_cast<std::size_t>(order_[next])])
            if (--pending[static_cast<std::size_t>(consumer)] == 0) order_.push_back(consumer);
    if (order_.size() == n) return QString();
    // Every action left has an input from another action left: walking those inputs back must
    // come round to an action seen before, and the walk from there on is a cycle.
    std::vector<int> walk;
    std::vector<int> seenAt(n, -1);
    int current = 0;
    while (pending[static_cast<std::size_t>(current)] == 0) ++current;
    while (seenAt[static_cast<std::size_t>(current)] < 0) {
        seenAt[static_cast<std::size_t>(current)] = static_cast<int>(walk.size());
        walk.push_back(current);
        // Follows the first input whose producer is also unplaced. One exists, because pending
        // above zero means some producer was never placed.
        for (const Input& input : nodes_[static_cast<std::size_t>(current)].inputs) {
            if (pending[static_cast<std::size_t>(input.producer)] > 0) {
                current = input.producer;
                break;
            }
        }
    }
    // The cycle is the walk from the first visit of the repeated node: walk 0,3,5 returning to 3
    // gives 3,5, since node 0 only leads into it. Sorting makes the message list ids in node
    // order.
    std::vector<int> cycle(walk.begin() + seenAt[static_cast<std::size_t>(current)], walk.end());
    std::sort(cycle.begin(), cycle.end());
    QStringList inCycle;
    for (int node : cycle) inCycle.append(nodes_[static_cast<std::size_t>(node)].id);
    return QStringLiteral("the inputs form a cycle through the actions %1")
        .arg(inCycle.join(QStringLiteral(", ")));
}

// Only the parameter attributes are escaped here; each action's XML comes from its own save().
QString Graph::save() const {
    const ToXMLStringTool escaper;
    QString xml;
    QTextStream out(&xml);
    out << "<Graph>\n";
    for (const FileParameter& p : fileParameters_) {
        out << "<Parameter name='" << escaper.toXML(p.name) << "' value='" << escaper.toXML(p.value)
            << '\'';
        if (p.isText) out << " text='1'";
        out << "/>\n";
    }
    for (const Node& node : nodes_) node.action->save(out);
    out << "</Graph>\n";
    out.flush();
    return xml;
}
