// CsvRead -> CsvWrite through qrun: what a CSV file holds comes out byte for byte in the
// writer's form (missing and empty values, special numbers, keys, quoting, delimiters,
// encodings, line ends).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseName.h"
#include "QrunSandbox.h"

namespace {

using ::testing::HasSubstr;

// Puts the types attribute on the reader only and the delimiter on both actions, so the writer
// separates fields the way the reader split them. For example, types "K,F" with delimiter ";" give
// types="K,F" delimiter=";" on CsvRead and delimiter=";" on CsvWrite. The delimiter is pasted in
// as XML text, so "&#9;" reaches the graph file as a character reference.
QByteArray copyGraph(const QString& types, const QString& delimiter, const QString& output) {
    QString readAttributes;
    if (!types.isEmpty()) readAttributes += QStringLiteral(" types=\"%1\"").arg(types);
    QString writeAttributes;
    if (!delimiter.isEmpty()) {
        readAttributes += QStringLiteral(" delimiter=\"%1\"").arg(delimiter);
        writeAttributes = QStringLiteral(" delimiter=\"%1\"").arg(delimiter);
    }
    return QStringLiteral(
               "<Graph>\n"
               "  <CsvRead id=\"src\" file=\"in.csv\"%1/>\n"
               "  <CsvWrite id=\"out\" in=\"src\" file=\"%2\"%3/>\n"
               "</Graph>\n")
        .arg(readAttributes, output, writeAttributes)
        .toUtf8();
}

struct RoundTripCase {
    const char* name;
    const char* types;      // the CsvRead types attribute; empty: all texts
    const char* delimiter;  // the delimiter attribute of both actions, as XML text; empty: ","
    // Bytes written to in.csv as they stand.
    const char* input;
    // Bytes out.csv must hold exactly.
    const char* expected;
};

// Expected output shows the writer's forms. 2.5E-3 becomes 0.0025, 1e21 becomes 1e+21 and 0007
// becomes 7. 9007199254740993, which is 2^53+1, comes back as the nearest double 9007199254740992,
// and a lone "." reads as nan. A quoted empty text stays quoted, an unquoted one stays bare, and a
// quoted space is written bare. CRLF row ends become LF, while a CR inside quotes is kept.
const RoundTripCase kRoundTripCases[] = {
    {"MissingAndEmptyTexts", "U,U,U", "",
     "a,b,c\n"
     ",\"\",x\n"
     "\"\",,\" \"\n",
     "a,b,c\n"
     ",\"\",x\n"
     "\"\",, \n"},
    {"NaNAndInfinities", "F", "", "x\nnan\ninf\n-inf\nNaN\nINF\n-Inf\n\n",
     "x\nnan\ninf\n-inf\nnan\ninf\n-inf\n\n"},
    {"NumbersInShortestExactForm", "F,F", "",
     "x,y\n"
     "1.0,0.10\n"
     "-0,100\n"
     "1e300,5e-324\n"
     "3.0000000000000004,2.5E-3\n"
     "-12.5,1e21\n",
     "x,y\n"
     "1,0.1\n"
     "-0,100\n"
     "1e+300,5e-324\n"
     "3.0000000000000004,0.0025\n"
     "-12.5,1e+21\n"},
    {"ShortAndLongDecimalsCorrectlyRounded", "F,F,F", "",
     "a,b,c\n"
     "5.,.5,-.5\n"
     "0.000000000000001,123456789012345,9007199254740993\n"
     "0.30000000000000004,99999999999999.9,0.1234567890123\n"
     "-0.0,.,00012.50\n",
     "a,b,c\n"
     "5,0.5,-0.5\n"
     "1e-15,123456789012345,9007199254740992\n"
     "0.30000000000000004,99999999999999.9,0.1234567890123\n"
     "-0,nan,12.5\n"},
    {"Keys", "K,F", "", "k,v\n0,1\n42,\n4294967293,2\n0007,3\n,4\n",
     "k,v\n0,1\n42,\n4294967293,2\n7,3\n,4\n"},
    {"QuotesDelimitersAndLineBreaksInsideFields", "U,U", "",
     "t,u\n"
     "\"a,b\",\"say \"\"hi\"\"\"\n"
     "\"l1\nl2\",\"cr\r\nlf\"\n"
     "plain,\"\"\"\"\n",
     "t,u\n"
     "\"a,b\",\"say \"\"hi\"\"\"\n"
     "\"l1\nl2\",\"cr\r\nlf\"\n"
     "plain,\"\"\"\"\n"},
    {"QuotedColumnNames", "", "", "\"a,1\",\"b \"\"q\"\"\"\nx,y\n",
     "\"a,1\",\"b \"\"q\"\"\"\nx,y\n"},
    {"SemicolonDelimiter", "U,F", ";", "a;b\n\"x;y\";1.5\nu,v;2\n", "a;b\n\"x;y\";1.5\nu,v;2\n"},
    {"TabDelimiter", "U,U", "&#9;", "a\tb\nx y\t\"p\tq\"\n", "a\tb\nx y\t\"p\tq\"\n"},
    {"NonAsciiText", "U,U", "",
     "ville,zeichen\nK\xC3\xB6ln,\xE6\x97\xA5\xE6\x9C\xAC\n\xC3\xA9t\xC3\xA9,\xF0\x9F\x98\x80x\n",
     "ville,zeichen\nK\xC3\xB6ln,\xE6\x97\xA5\xE6\x9C\xAC\n\xC3\xA9t\xC3\xA9,\xF0\x9F\x98\x80x\n"},
    {"NonAsciiColumnName", "", "", "\xC3\xB1\x61me,\xF0\x9F\x98\x80\nx,y\n",
     "\xC3\xB1\x61me,\xF0\x9F\x98\x80\nx,y\n"},
    {"CrlfLineEnds", "K,U", "", "a,b\r\n1,x\r\n2,\r\n3,\"\"\r\n", "a,b\n1,x\n2,\n3,\"\"\n"},
    {"LastLineWithoutLineEnd", "K,U", "", "a,b\n1,x\n2,y", "a,b\n1,x\n2,y\n"},
};

class CsvRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CsvRoundTrip, WritesWhatItReads) {
    const RoundTripCase& c = GetParam();
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), c.input));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"),
                              copyGraph(QString::fromUtf8(c.types), QString::fromUtf8(c.delimiter),
                                        QStringLiteral("out.csv"))));

    // Every run must end with status 0 and print nothing at all to standard error.
    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")});

    // A timeout or crash stops the case here, before its output is compared.
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, QByteArray());
    EXPECT_EQ(sandbox.read(QStringLiteral("out.csv")).toStdString(), std::string(c.expected));
}

// One test per array entry; CaseName() supplies the instance names.
INSTANTIATE_TEST_SUITE_P(Cases, CsvRoundTrip, ::testing::ValuesIn(kRoundTripCases), CaseName());

// A value that is not a key reads as the missing key; each column reports only its first such
// value, naming the file, the line and the column.
TEST(CsvKeys, ValuesThatAreNotKeysAreMissingWithOneWarningPerColumn) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"),
                              "a,b,c\n"
                              "1,2,3\n"
                              "abc,5,6\n"
                              "4294967295,4294967294,9\n"
                              "-1, 8,\"\"\n"
                              "7,x,99999999999\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"), copyGraph(QStringLiteral("K,K,K"), QString(),
                                                                 QStringLiteral("out.csv"))));

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(sandbox.read(QStringLiteral("out.csv")).toStdString(),
              "a,b,c\n1,2,3\n,5,6\n,,9\n,,\n7,,\n");
    const QStringList warnings = result.errLines(QStringLiteral("WARNING [src] "));
    ASSERT_EQ(warnings.size(), 3) << result.err.toStdString();
    // The three warnings must be the only lines on standard error.
    EXPECT_EQ(result.errLines().size(), 3) << result.err.toStdString();
    const QString file = sandbox.path(QStringLiteral("in.csv"));
    const char* const expected[][3] = {{"line 3", "column 'a'", "'abc'"},
                                       {"line 4", "column 'b'", "'4294967294'"},
                                       {"line 5", "column 'c'", "''"}};
    // Each warning names the absolute path from sandbox.path along with the line, the column and
    // the quoted value.
    for (int i = 0; i < 3; ++i) {
        const std::string warning = warnings[i].toStdString();
        EXPECT_THAT(warning, HasSubstr(file.toStdString()));
        for (const char* part : expected[i]) EXPECT_THAT(warning, HasSubstr(part));
    }
}

// One source feeding two writers: both get every row, in order, whether the row is handed on
// or copied because the other writer still holds it.
TEST(CsvFanOut, TwoWritersOfOneReaderWriteTheSameRows) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    QByteArray csv = "id,value,label\n";
    // Row i holds id i, i*0.25 and a label that is empty for every seventh row and otherwise "t,"
    // plus i%50 x's in quotes. For i=3 that gives 3,0.75,"t,xxx". The largest value, 4999.75, has
    // six significant digits, so QByteArray::number's default form already matches the writer's.
    for (int i = 0; i < 20000; ++i) {
        csv += QByteArray::number(i) + ',' + QByteArray::number(i * 0.25) + ',';
        csv += i % 7 == 0 ? QByteArray() : "\"t," + QByteArray(i % 50, 'x') + '"';
        csv += '\n';
    }
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), csv));
    // Both writers take their rows from src; "two" writes to standard output ("-"), which is
    // compared as result.out.
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"),
                              "<Graph>\n"
                              "  <CsvRead id=\"src\" file=\"in.csv\" types=\"K,F,U\"/>\n"
                              "  <CsvWrite id=\"one\" in=\"src\" file=\"one.csv\"/>\n"
                              "  <CsvWrite id=\"two\" in=\"src:0\" file=\"-\"/>\n"
                              "</Graph>\n"));

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(sandbox.read(QStringLiteral("one.csv")) == csv);
    EXPECT_TRUE(result.out == csv);
}

}  // namespace
