/*
 * Builds and queries an in-memory element tree. readElement walks a QXmlStreamReader recursively
 * into Data records of name, attributes, children, text and line, and parseString and parseFile
 * wrap it with error reporting. A node holds its Data through a shared pointer, so copies of a
 * node share one record and a change through any copy shows in all. A node without Data answers
 * every query with an empty value, and each mutator creates the Data first. The xmlto helpers turn
 * attribute strings into typed values with a fallback default.
 */
#include "host/XMLNode.h"

#include <QFile>
#include <QXmlStreamReader>

struct XMLNode::Data {
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<XMLNode> children;
    QString text;
    int line = 0;
};

XMLNode XMLNode::createElement(const QString& name) {
    auto data = std::make_shared<Data>();
    data->name = name;
    return XMLNode(std::move(data));
}

namespace {
// Deeper documents are refused rather than read with unbounded recursion.
constexpr int kMaxDepth = 256;
}  // namespace

// Reads the element whose start tag the reader is on, with everything inside it.
XMLNode XMLNode::readElement(QXmlStreamReader& reader, int depth) {
    // Past kMaxDepth the reader is put into error, which every caller up the recursion sees
    // through hasError and stops on.
    if (depth > kMaxDepth) {
        reader.raiseError(QStringLiteral("elements nested more than %1 deep").arg(kMaxDepth));
        return XMLNode();
    }
    XMLNode node = XMLNode::createElement(reader.name().toString());
    node.data_->line = static_cast<int>(reader.lineNumber());
    for (const QXmlStreamAttribute& a : reader.attributes())
        node.addAttribute(a.qualifiedName().toString(), a.value().toString());
    QString text;
    bool hasText = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                node.addChild(readElement(reader, depth + 1));
                // On a child's error the partial node goes back at once; parseString then discards
                // it.
                if (reader.hasError()) return node;
                break;
            case QXmlStreamReader::Characters:
                // Whitespace-only chunks before the first real text are dropped, but once text has
                // begun all later whitespace is kept, including chunks between child elements.
                if (!reader.isWhitespace() || hasText) {
                    text += reader.text();
                    hasText = true;
                }
                break;
            case QXmlStreamReader::EndElement:
                // An element with only whitespace inside keeps a null text, so getText tells it
                // apart from one with real text.
                if (hasText) node.setText(text);
                return node;
            default:
                break;
        }
    }
    return node;
}

XMLNode XMLNode::parseString(const QString& xml, QString* error) {
    QXmlStreamReader reader(xml);
    XMLNode root;
    while (!reader.atEnd()) {
        // Only the first element is read as root; anything before it that is not a start tag is
        // skipped.
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            root = readElement(reader, 0);
            break;
        }
    }
    // Read on to the end so that trailing garbage is reported too.
    while (!reader.atEnd() && !reader.hasError()) reader.readNext();
    // An input with no element at all gives an empty root, reported as no root element.
    if (reader.hasError() || root.isEmpty()) {
        if (error) {
            *error = reader.hasError() ? QStringLiteral("line %1: %2")
                                             .arg(reader.lineNumber())
                                             .arg(reader.errorString())
                                       : QStringLiteral("no root element");
        }
        return XMLNode();
    }
    return root;
}

XMLNode XMLNode::parseFile(const QString& fileName, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return XMLNode();
    }
    // The bytes are decoded as UTF-8 before parsing, whatever encoding the document declares.
    return parseString(QString::fromUtf8(file.readAll()), error);
}

QString XMLNode::getName() const {
    return data_ ? data_->name : QString();
}
int XMLNode::lineNumber() const {
    return data_ ? data_->line : 0;
}

QString XMLNode::getAttribute(const QString& name) const {
    if (!data_) return QString();
    for (const auto& a : data_->attributes)
        if (a.first == name) return a.second.isNull() ? QString(QLatin1String("")) : a.second;
    return QString();
}

bool XMLNode::isAttributeSet(const QString& name) const {
    return !getAttribute(name).isNull();
}
int XMLNode::nAttribute() const {
    return data_ ? static_cast<int>(data_->attributes.size()) : 0;
}

std::pair<QString, QString> XMLNode::getAttribute(int i) const {
    if (!data_ || i < 0 || i >= nAttribute()) return {};
    return data_->attributes[static_cast<std::size_t>(i)];
}

void XMLNode::addAttribute(const QString& name, const QString& value) {
    if (!data_) data_ = std::make_shared<Data>();
    data_->attributes.emplace_back(name, value);
}

int XMLNode::nChildNode() const {
    return data_ ? static_cast<int>(data_->children.size()) : 0;
}

int XMLNode::nChildNode(const QString& name) const {
    int n = 0;
    for (int i = 0; i < nChildNode(); ++i)
        if (data_->children[static_cast<std::size_t>(i)].getName() == name) ++n;
    return n;
}

XMLNode XMLNode::getChildNode(int i) const {
    if (!data_ || i < 0 || i >= nChildNode()) return XMLNode();
    return data_->children[static_cast<std::size_t>(i)];
}

XMLNode XMLNode::getChildNode(const QString& name, int i) const {
    for (int c = 0; c < nChildNode(); ++c) {
        const XMLNode& child = data_->children[static_cast<std::size_t>(c)];
        // i counts only children of that name: getChildNode("s", 1) is the second s child, with
        // other names in between skipped.
        if (child.getName() == name && i-- == 0) return child;
    }
    return XMLNode();
}

void XMLNode::addChild(const XMLNode& child) {
    if (!data_) data_ = std::make_shared<Data>();
    data_->children.push_back(child);
}

QString XMLNode::getText() const {
    return data_ ? data_->text : QString();
}

void XMLNode::setText(const QString& text) {
    if (!data_) data_ = std::make_shared<Data>();
    data_->text = text;
}

int xmltoi(const QString& text, int defaultValue) {
    if (text.isNull()) return defaultValue;
    bool ok = false;
    // Surrounding spaces are trimmed first; text that does not parse wholly, e.g. "12px", gives
    // the default.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

bool xmltob(const QString& text, bool defaultValue) {
    if (text.isNull()) return defaultValue;
    const QString t = text.trimmed().toLower();
    // Words are matched case-blind after trimming; otherwise an integer decides, e.g. " 2 " gives
    // true and "maybe" gives the default.
    if (t == QLatin1String("true") || t == QLatin1String("yes")) return true;
    if (t == QLatin1String("false") || t == QLatin1String("no")) return false;
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v != 0 : defaultValue;
}

char xmltoc(const QString& text, char defaultValue) {
    if (text.isEmpty()) return defaultValue;
    // A character beyond Latin-1 comes back as 0 from toLatin1, not as the default.
    return text.at(0).toLatin1();
}

QString xmltoa(const QString& text, const QString& defaultValue) {
    return text.isNull() ? defaultValue : text;
}

double xmltof(const QString& text, double defaultValue) {
    if (text.isNull()) return defaultValue;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : defaultValue;
}

QString ToXMLStringTool::toXML(const QString& text) const {
    QString out;
    out.reserve(text.size());
    // All five XML special characters are escaped, so the result holds both as element text and
    // inside single- or double-quoted attributes.
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '\'':
                out += QLatin1String("&apos;");
                break;
            case '"':
                out += QLatin1String("&quot;");
                break;
            // Attribute values lose raw white space to normalisation: keep it as references.
            case '\t':
                out += QLatin1String("&#9;");
                break;
            case '\n':
                out += QLatin1String("&#10;");
                break;
            case '\r':
                out += QLatin1String("&#13;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

QString toXML(const QStringList& list, const QString& indent) {
    const ToXMLStringTool escaper;
    QString out;
    for (const QString& item : list)
        out += indent + QLatin1String("<s>") + escaper.toXML(item) + QLatin1String("</s>\n");
    return out;
}

QStringList fromXMLSL(const XMLNode& node) {
    QStringList list;
    for (int i = 0; i < node.nChildNode(); ++i) {
        // Every child counts whatever its name, and a child without text adds an empty string, so
        // the list is as long as the child count.
        const QString text = node.getChildNode(i).getText();
        list.append(text.isNull() ? QString(QLatin1String("")) : text);
    }
    return list;
}
