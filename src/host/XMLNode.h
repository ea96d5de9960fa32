// XMLNode: an element of a parsed XML document (name, attributes in document order, child
// elements, text).
//
// Nodes share their content: copying an XMLNode is cheap and copies see the same element.
// A node built by emptyNode() (or a lookup that finds nothing) is empty: isEmpty() is true,
// it has no name, no attributes and no children. Reading is thread-safe; building is not.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class QXmlStreamReader;

class XMLNode {
  public:
    XMLNode() = default;
    static XMLNode emptyNode() { return XMLNode(); }
    // A new element with that name and nothing in it.
    static XMLNode createElement(const QString& name);

    // Parses a whole document and gives its root element. On failure the result is empty and
    // `error` holds the reason with its line number.
    static XMLNode parseString(const QString& xml, QString* error);
    static XMLNode parseFile(const QString& fileName, QString* error);

    bool isEmpty() const { return !data_; }
    QString getName() const;
    // Line of the element's start tag in the parsed document (0 when built in memory).
    int lineNumber() const;

    // The attribute's value, or the null QString when the attribute is absent.
    QString getAttribute(const QString& name) const;
    bool isAttributeSet(const QString& name) const;
    int nAttribute() const;
    // The i-th attribute (name, value) in document order.
    std::pair<QString, QString> getAttribute(int i) const;
    void addAttribute(const QString& name, const QString& value);

    int nChildNode() const;
    int nChildNode(const QString& name) const;
    XMLNode getChildNode(int i) const;
    // The i-th child with that name, or an empty node.
    XMLNode getChildNode(const QString& name, int i = 0) const;
    void addChild(const XMLNode& child);

    // The element's own text (its character data, concatenated), null when it has none.
    QString getText() const;
    void setText(const QString& text);

  private:
    struct Data;
    static XMLNode readElement(QXmlStreamReader& reader, int depth);
    explicit XMLNode(std::shared_ptr<Data> data) : data_(std::move(data)) {}
    std::shared_ptr<Data> data_;
};

// Attribute readers with a default for an absent (null) attribute text.
int xmltoi(const QString& text, int defaultValue);
// "1", "true", "yes" (any case) read as true; other present texts as their integer value != 0.
bool xmltob(const QString& text, bool defaultValue);
// The first character.
char xmltoc(const QString& text, char defaultValue);
QString xmltoa(const QString& text, const QString& defaultValue);
double xmltof(const QString& text, double defaultValue);

// Escapes a text for an XML attribute value or element text: & < > ' " become entities, and
// tab, line feed and carriage return character references (so they survive in attributes).
class ToXMLStringTool {
  public:
    QString toXML(const QString& text) const;
};

// The host's XML form of a text list: one "<s>item</s>" line per item, each line starting with
// `indent`; fromXMLSL() reads the text of every child element of a node back into a list.
QString toXML(const QStringList& list, const QString& indent);
QStringList fromXMLSL(const XMLNode& node);
