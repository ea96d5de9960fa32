/*
 * Unit tests for the host's building blocks, each standing alone with its own inputs: XML parsing
 * and attribute conversions, parameter and path expansion in GlobalParameters, the text and number
 * encodings of RowBuffer, plain-decimal reading checked against std::from_chars, the length prefix
 * of text values, and trimming. Every test compares what a helper returns with literal
 * expectations or with a reference reader, so a change in any of these formats shows up here
 * first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/ActionItem.h"
#include "host/NumberFormat.h"
#include "host/RowBuffer.h"
#include "host/XMLNode.h"

namespace {

// The root has three children, two of them named B; getChildNode by name and index counts only
// same-named children, so ("B", 1) is the second B and ("B", 2) runs past the end and gives an
// empty node.
TEST(XMLNodeTest, ReadsElementsAttributesAndText) {
    QString error;
    const XMLNode root = XMLNode::parseString(
        QStringLiteral("<A x='1' y=\"a &amp; b\">\n  <B>t &lt; 3</B>\n  <C/>\n  <B n='2'/>\n</A>"),
        &error);
    ASSERT_FALSE(root.isEmpty()) << error.toStdString();
    EXPECT_EQ(root.getName(), QStringLiteral("A"));
    EXPECT_EQ(root.getAttribute(QStringLiteral("y")), QStringLiteral("a & b"));
    // An absent attribute gives a null QString, which the xmlto* conversions tested below treat as
    // the signal to use their default.
    EXPECT_TRUE(root.getAttribute(QStringLiteral("missing")).isNull());
    EXPECT_EQ(root.nChildNode(), 3);
    EXPECT_EQ(root.nChildNode(QStringLiteral("B")), 2);
    EXPECT_EQ(root.getChildNode(QStringLiteral("B")).getText(), QStringLiteral("t < 3"));
    EXPECT_EQ(root.getChildNode(QStringLiteral("B"), 1).getAttribute(QStringLiteral("n")),
              QStringLiteral("2"));
    EXPECT_TRUE(root.getChildNode(QStringLiteral("B"), 2).isEmpty());
    // C is self-closing, so its text is null rather than an empty string.
    EXPECT_TRUE(root.getChildNode(QStringLiteral("C")).getText().isNull());
    EXPECT_EQ(root.getChildNode(2).lineNumber(), 4);
}

TEST(XMLNodeTest, MalformedDocumentsReportTheLine) {
    // Each text is broken a different way: an unclosed element, no content at all, an unterminated
    // attribute quote, and two root elements.
    for (const char* xml : {"<A>\n<B>\n</A>", "", "<A x='1></A>", "<A/>\n<B/>"}) {
        QString error;
        EXPECT_TRUE(XMLNode::parseString(QString::fromLatin1(xml), &error).isEmpty()) << xml;
        EXPECT_FALSE(error.isEmpty()) << xml;
    }
    QString error;
    XMLNode::parseString(QStringLiteral("<A>\n<B>\n</A>"), &error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("line 3"))) << error.toStdString();
}

// Only a null string falls back to the default: xmltoa of an empty string keeps the empty string
// rather than "d".
TEST(XMLNodeTest, AttributeConversionsUseDefaultsOnlyWhenAbsent) {
    EXPECT_EQ(xmltoi(QString(), 7), 7);
    EXPECT_EQ(xmltoi(QStringLiteral("-3"), 7), -3);
    EXPECT_TRUE(xmltob(QString(), true));
    EXPECT_FALSE(xmltob(QStringLiteral("0"), true));
    EXPECT_TRUE(xmltob(QStringLiteral("1"), false));
    EXPECT_TRUE(xmltob(QStringLiteral("true"), false));
    EXPECT_EQ(xmltoc(QStringLiteral("K"), 'F'), 'K');
    EXPECT_EQ(xmltoc(QString(), 'F'), 'F');
    EXPECT_EQ(xmltoa(QString(), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(xmltoa(QStringLiteral(""), QStringLiteral("d")), QStringLiteral(""));
    EXPECT_EQ(xmltof(QStringLiteral("2.5"), 1.0), 2.5);
}

TEST(XMLNodeTest, EscapingAndStringListsRoundTrip) {
    const ToXMLStringTool escaper;
    // All five XML special characters become entities; the list below holds an empty entry, which
    // must survive the round trip rather than be dropped.
    EXPECT_EQ(escaper.toXML(QStringLiteral("a<b>&'\"c")),
              QStringLiteral("a&lt;b&gt;&amp;&apos;&quot;c"));
    const QStringList list{QStringLiteral("x"), QStringLiteral(""), QStringLiteral("a<&>b")};
    QString error;
    const XMLNode node = XMLNode::parseString(
        QStringLiteral("<L>\n") + toXML(list, QStringLiteral("  ")) + QStringLiteral("</L>"),
        &error);
    EXPECT_EQ(fromXMLSL(node), list) << error.toStdString();
}

TEST(GlobalParametersTest, ExpandsParametersThenEnvironmentAndResolvesFiles) {
    qputenv("QUINDARA_TEST_ENV", "fromenv");
    GlobalParameters gp;
    gp.setGraphFile(QStringLiteral("/data/graphs/g.xml"));
    gp.setParameter(QStringLiteral("dir"), QStringLiteral("out"), true);
    gp.setParameter(QStringLiteral("QUINDARA_TEST_ENV"), QStringLiteral("param"), true);
    // A parameter wins over an environment variable of the same name, giving "param"; an unknown
    // name and an unterminated "${" stay as written. Only noParams, with no such parameter, falls
    // through to the environment.
    EXPECT_EQ(gp.expandString(QStringLiteral("${dir}/${QUINDARA_TEST_ENV}/${nope}/${")),
              QStringLiteral("out/param/${nope}/${"));
    GlobalParameters noParams;
    EXPECT_EQ(noParams.expandString(QStringLiteral("${QUINDARA_TEST_ENV}")),
              QStringLiteral("fromenv"));

    // Relative names resolve against the graph file's directory; absolute paths and "-" pass
    // unchanged, and contractFile shortens only paths under that directory.
    EXPECT_EQ(gp.expandFile(QStringLiteral("${dir}/a.csv")),
              QStringLiteral("/data/graphs/out/a.csv"));
    EXPECT_EQ(gp.expandFile(QStringLiteral("/abs/a.csv")), QStringLiteral("/abs/a.csv"));
    EXPECT_EQ(gp.expandFile(QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(gp.contractFile(QStringLiteral("/data/graphs/out/a.csv")),
              QStringLiteral("out/a.csv"));
    EXPECT_EQ(gp.contractFile(QStringLiteral("/elsewhere/a.csv")),
              QStringLiteral("/elsewhere/a.csv"));

    struct Case {
        const char* file;
        const char* expected;
    };
    // The split id replaces ${SPLIT} when present, else goes before the extension; in "/o.d/part"
    // the dot belongs to a directory, so the id is appended at the end.
    for (const Case& c : {Case{"/o/part_${SPLIT}.cgel", "/o/part_7.cgel"},
                          Case{"/o/part.cgel", "/o/part7.cgel"}, Case{"/o.d/part", "/o.d/part7"}}) {
        EXPECT_EQ(gp.expandOutputFile(QString::fromLatin1(c.file), QStringLiteral("7")),
                  QString::fromLatin1(c.expected));
    }
}

TEST(RowBufferTest, TextsKeepNullEmptyAndUnitsAligned) {
    RowBuffer buffer;
    const QString samples[] = {QString(), QStringLiteral(""), QStringLiteral("é"),
                               QString(200, QLatin1Char('x')), QString(20000, QLatin1Char('y'))};
    for (int pass = 0; pass < 2; ++pass) {
        buffer.reset();
        // Each pass resets the buffer and starts at an odd offset, so the 2-alignment checked
        // below shows bytesFromQString aligns UTF-16 units itself; the samples cover null versus
        // empty, a non-ASCII character and lengths of 200 and 20000.
        buffer.allocate(1);  // an odd start must not misalign the units
        for (const QString& s : samples) {
            const textvalue::View view = textvalue::view(buffer.bytesFromQString(s));
            EXPECT_EQ(view.missing, s.isNull());
            EXPECT_EQ(view.count, static_cast<std::uint32_t>(s.size()));
            if (!view.missing) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(view.units) % 2, 0u);
                EXPECT_EQ(QString(reinterpret_cast<const QChar*>(view.units), view.count), s);
            }
        }
    }
}

TEST(RowBufferTest, NumbersAsTextUseTheShortestExactForm) {
    RowBuffer buffer;
    auto text = [&](double v) {
        const textvalue::View view = textvalue::view(buffer.bytesFromDouble(v));
        return view.missing ? QStringLiteral("<missing>")
                            : QString(reinterpret_cast<const QChar*>(view.units), view.count);
    };
    // Doubles become their shortest exact text; NaN and infinities become words, while
    // missingNumber() yields a missing text rather than "nan".
    EXPECT_EQ(text(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(text(1e300), QStringLiteral("1e+300"));
    EXPECT_EQ(text(-2.5), QStringLiteral("-2.5"));
    EXPECT_EQ(text(nanNumber()), QStringLiteral("nan"));
    EXPECT_EQ(text(-1.0 / 0.0), QStringLiteral("-inf"));
    EXPECT_EQ(text(missingNumber()), QStringLiteral("<missing>"));
}

// readPlainDecimal reads what std::from_chars reads, bit for bit, but leaves the words it knows
// (inf, nan) and anything else that is not a plain decimal to a more lenient reader.
TEST(NumberFormatTest, PlainDecimalsReadAsStdFromCharsReadsThem) {
    // The fixed cases include signed zero, digits on only one side of the point, and long integers
    // and fractions whose rounding to the nearest double is decided in the last digits.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "5.",
                                      ".5",
                                      "-.5",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "18446744073709551615",
                                      "99999999999999999999",
                                      "0.8508295701706067",
                                      "63.188457091531006",
                                      "1e-7",
                                      "1.5E+300",
                                      "12345678901234567890.5"};
    std::mt19937_64 random(20261213);
    std::uniform_int_distribution<int> length(1, 22);
    for (int i = 0; i < 300000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        const int digits = length(random);
        // point ranges from -1 to digits, and only values inside 0..digits-1 insert a point: with
        // 3 digits, 0 gives ".xyz" while -1 or 3 gives a plain integer.
        const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 2)) - 1;
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            // Leading zeros now and then, else any digit.
            text += char('0' + (d < 3 && random() % 3 == 0 ? 0 : random() % 10));
        }
        texts.push_back(text);
        // The shortest form of a random double reads back to it.
        char shortest[kShortestDoubleChars];
        const double v = doubleFromBits(random());
        // Random bits can form NaN or an infinity, which are not plain decimals, so only finite
        // values are added.
        if (std::isfinite(v)) texts.emplace_back(shortest, formatShortestDouble(v, shortest));
    }
    // Texts both readers must reject, or where they differ: a lone sign or point, two points, a
    // leading plus, spaces, words, a bare exponent and a doubled sign.
    for (const std::string& text :
         {std::string("."), std::string("-"), std::string(""), std::string("1.2.3"),
          std::string("+1"), std::string(" 1"), std::string("1 "), std::string("inf"),
          std::string("nan"), std::string("1e"), std::string("--1")})
        texts.push_back(text);
    for (const std::string& text : texts) {
        double expected = 0;
        const std::from_chars_result result =
            std::from_chars(text.data(), text.data() + text.size(), expected);
        // std::from_chars also reads "inf" and "nan", which readPlainDecimal leaves to others.
        const std::size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
        // The reference verdict needs from_chars to consume the whole text and the text to start,
        // after an optional minus, with a digit or point; "1 " fails because ptr stops before the
        // space, and "inf" fails the numeral check.
        const bool numeral =
            first < text.size() && (std::isdigit(text[first]) || text[first] == '.');
        const bool reads =
            numeral && result.ec == std::errc() && result.ptr == text.data() + text.size();
        double value = 0;
        ASSERT_EQ(readPlainDecimal(text.data(), text.size(), value), reads) << text;
        if (reads) {
            // Comparing bit patterns rather than values tells -0 from 0, which == would treat as
            // equal.
            ASSERT_EQ(doubleBits(value), doubleBits(expected)) << text;
        }
    }
}

TEST(TextValueTest, PrefixLengthsAtTheirBoundaries) {
    std::uint8_t bytes[8];
    // The values sit on either side of 128, 16384 and 2^21, so each change in prefix size is
    // crossed; writePrefix's count must match prefixSize and readPrefix must give back both count
    // and value.
    for (std::uint32_t value :
         {0u, 1u, 127u, 128u, 16383u, 16384u, (1u << 21) - 1, 1u << 21, (1u << 28) - 1}) {
        const std::size_t n = textvalue::writePrefix(bytes, value);
        EXPECT_EQ(n, textvalue::prefixSize(value));
        std::uint32_t read = 99;
        EXPECT_EQ(textvalue::readPrefix(bytes, sizeof bytes, read), n);
        EXPECT_EQ(read, value);
    }
    std::uint8_t unterminated[4] = {1, 2, 3, 4};
    std::uint32_t read = 0;
    // readPrefix returns 0 when the bytes run out before the prefix ends, whether the limit is the
    // array's full 4 bytes or a shorter 2.
    EXPECT_EQ(textvalue::readPrefix(unterminated, 4, read), 0u);
    EXPECT_EQ(textvalue::readPrefix(unterminated, 2, read), 0u);
}

TEST(TrimTest, TrimsWhiteSpaceOnTheAskedSides) {
    // Spaces, tabs and newlines count as white space; the one-sided forms leave the other end and
    // the inner space untouched.
    const QString s = QStringLiteral(" \t a b \n");
    EXPECT_EQ(myTrim(s), QStringLiteral("a b"));
    EXPECT_EQ(myTrimLeft(s), QStringLiteral("a b \n"));
    EXPECT_EQ(myTrimRight(s), QStringLiteral(" \t a b"));
}

}  // namespace
