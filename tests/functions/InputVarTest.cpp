// InputVar: the record made from a column, its XML element and the reading back.
#include <gtest/gtest.h>

#include <cmath>

#include "WrittenXml.h"
#include "functions/InputVar.h"

namespace {

using functionstest::writtenXml;

// The EXPECT only logs a parse failure; the empty node is still read, leaving the variable mostly
// at its defaults.
InputVar readBack(const QString& xml) {
    QString error;
    const XMLNode node = XMLNode::parseString(xml, &error);
    EXPECT_FALSE(node.isEmpty()) << error.toStdString();
    InputVar variable;
    variable.readFromXml(node);
    return variable;
}

// isNumber comes from the meta letter given to the constructor: 'F', 'K' and '1' make a number,
// 'U', 'D' and 'S' do not.
TEST(InputVar, NumericFromTheColumnMetaType) {
    for (const char meta : {'F', 'K', '1'})
        EXPECT_TRUE(
            InputVar({QStringLiteral("c")}, QStringLiteral("c"), QLatin1Char(meta)).isNumber);
    for (const char meta : {'U', 'D', 'S'})
        EXPECT_FALSE(
            InputVar({QStringLiteral("c")}, QStringLiteral("c"), QLatin1Char(meta)).isNumber);
}

// As these cases show, attributes that hold their read-back defaults are left out: a label equal
// to the column, isNumber true, meta 'U' and no value.
TEST(InputVar, WrittenElements) {
    InputVar plain({QStringLiteral("Sales")}, QStringLiteral("Sales"), QLatin1Char('U'));
    plain.isNumber = true;
    EXPECT_EQ(writtenXml(plain), QStringLiteral("    <InputVar column='Sales'/>\n"));

    // Meta 'U' makes isNumber false, so isNumber='0' is written, and the label 'n' differs from
    // the column so it appears.
    InputVar text({QStringLiteral("Name")}, QStringLiteral("n"), QLatin1Char('U'));
    EXPECT_EQ(writtenXml(text),
              QStringLiteral("    <InputVar column='Name' label='n' isNumber='0'/>\n"));

    // The attribute values are XML-escaped: '&' becomes &amp; and the apostrophe &apos;, since
    // values sit in single quotes.
    InputVar full({QStringLiteral("a&b")}, QStringLiteral("x"), QLatin1Char('F'));
    full.label2 = QStringLiteral("y'");
    full.numberValue = 0.1;
    EXPECT_EQ(writtenXml(full),
              QStringLiteral("    <InputVar column='a&amp;b' label='x' label2='y&apos;'"
                             " meta='F' value='0.1'/>\n"));

    // A text variable writes its textValue as value, escaped, instead of a number.
    InputVar textValue({QStringLiteral("c")}, QStringLiteral("c"), QLatin1Char('U'));
    textValue.textValue = QStringLiteral("<v>");
    EXPECT_EQ(writtenXml(textValue),
              QStringLiteral("    <InputVar column='c' isNumber='0' value='&lt;v&gt;'/>\n"));

    // With more than one column the column attribute is dropped and each column becomes a child
    // <s> element.
    InputVar vector({QStringLiteral("c1"), QStringLiteral("c2")}, QStringLiteral("v"),
                    QLatin1Char('K'));
    EXPECT_EQ(writtenXml(vector), QStringLiteral("    <InputVar label='v' meta='K'>\n"
                                                 "      <s>c1</s>\n"
                                                 "      <s>c2</s>\n"
                                                 "    </InputVar>\n"));
}

TEST(InputVar, ElementsReadBack) {
    InputVar full({QStringLiteral("a&b")}, QStringLiteral("x"), QLatin1Char('F'));
    full.label2 = QStringLiteral("second");
    // The read-back value must equal 1/3 exactly, so the written digits have to round-trip the
    // double.
    full.numberValue = 1.0 / 3.0;  // every digit survives
    const InputVar read = readBack(writtenXml(full));
    EXPECT_EQ(read.column, full.column);
    EXPECT_EQ(read.label, QStringLiteral("x"));
    EXPECT_EQ(read.label2, QStringLiteral("second"));
    EXPECT_EQ(read.meta, QLatin1Char('F'));
    EXPECT_TRUE(read.isNumber);
    EXPECT_EQ(read.numberValue, 1.0 / 3.0);

    InputVar vector({QStringLiteral("c1"), QStringLiteral("c2")}, QStringLiteral("v"),
                    QLatin1Char('K'));
    EXPECT_EQ(readBack(writtenXml(vector)).column, vector.column);

    InputVar text({QStringLiteral("Name")}, QStringLiteral("Name"), QLatin1Char('U'));
    text.textValue = QStringLiteral("hello");
    const InputVar readText = readBack(writtenXml(text));
    EXPECT_FALSE(readText.isNumber);
    EXPECT_EQ(readText.textValue, QStringLiteral("hello"));
    // A text variable's number reads back as 0 even though a value attribute was written.
    EXPECT_EQ(readText.numberValue, 0.0);
}

// Only the column is given: the label falls back to the column, isNumber to true and meta to 'U'.
TEST(InputVar, ReadingDefaults) {
    const InputVar read = readBack(QStringLiteral("<InputVar column='Sales'/>"));
    EXPECT_EQ(read.column, QStringList{QStringLiteral("Sales")});
    EXPECT_EQ(read.label, QStringLiteral("Sales"));
    EXPECT_TRUE(read.label2.isEmpty());
    EXPECT_TRUE(read.isNumber);
    EXPECT_EQ(read.meta, QLatin1Char('U'));
    EXPECT_EQ(read.numberValue, 0.0);

    // An empty label is treated like an absent one and also falls back to the column.
    const InputVar emptyLabel = readBack(QStringLiteral("<InputVar column='c' label=''/>"));
    EXPECT_EQ(emptyLabel.label, QStringLiteral("c"));

    const InputVar nan = readBack(QStringLiteral("<InputVar column='c' value='nan'/>"));
    EXPECT_TRUE(std::isnan(nan.numberValue));

    // Without a column the list stays empty and the label is kept as written.
    const InputVar noColumn = readBack(QStringLiteral("<InputVar label='x' isNumber='0'/>"));
    EXPECT_TRUE(noColumn.column.isEmpty());
    EXPECT_EQ(noColumn.label, QStringLiteral("x"));
}

// columnIndex and position are left out of the XML but carried by copying.
TEST(InputVar, BindingIsNotWrittenAndIsCopied) {
    InputVar variable({QStringLiteral("c")}, QStringLiteral("c"), QLatin1Char('F'));
    variable.columnIndex = 4;
    variable.position = 2;
    EXPECT_EQ(writtenXml(variable), QStringLiteral("    <InputVar column='c' meta='F'/>\n"));
    const InputVar copy = variable;
    EXPECT_EQ(copy.columnIndex, 4);
    EXPECT_EQ(copy.position, 2);
}

}  // namespace
