// Bad graphs and bad data files given to qrun: one clear error naming the file and the place
// at fault, the right exit status, and rows written before a failure kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseName.h"
#include "QrunSandbox.h"

namespace {

using ::testing::HasSubstr;

// Exit status for a graph that loads but whose run fails in an action. The test also uses it to
// expect the error line to start with "ERROR ".
constexpr int kRunFailed = 1;
// Exit status for a graph that qrun refuses before running anything. The test uses it to choose
// the "qrun: " prefix and to add the checks that stderr holds nothing else and that out.csv was
// never made.
constexpr int kUnreadableGraph = 2;

// Reads in.csv and writes out.csv, so the cases that break only the data file can share one graph.
// The writer's id is "w", which is the id in the "WARNING [w] " line that cases with kept output
// expect.
const char kCopyGraph[] =
    "<Graph>\n"
    "  <CsvRead id=\"a\" file=\"in.csv\"/>\n"
    "  <CsvWrite id=\"w\" in=\"a\" file=\"out.csv\"/>\n"
    "</Graph>\n";

// One row of the table. A null graph or csv means that file is not written at all, so
// "UnreadableGraphFile" and "UnreadableCsv" test a missing file rather than an empty one.
struct BadInputCase {
    const char* name;
    const char* graph;  // null: no graph file
    const char* csv;    // in.csv; null: no such file
    // Also chooses which error prefix the test filters stderr on, so a wrong value here makes the
    // single-line check fail rather than just the status check.
    int exitCode;
    // Parts of the one error line; "{dir}" stands for the sandbox folder.
    std::vector<const char*> parts;
    // The rows written before the failure, set aside in out.csv.incomplete, when not null.
    const char* output = nullptr;
};

const BadInputCase kBadInputCases[] = {
    {"UnreadableGraphFile", nullptr, "a\n1\n", kUnreadableGraph, {"'g.xml'"}},
    {"MalformedXml",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\">\n</Graph>\n",
     "a\n1\n",
     kUnreadableGraph,
     {"'g.xml'", "line 3"}},
    {"RootIsNotGraph", "<Graphs/>\n", "a\n1\n", kUnreadableGraph, {"g.xml:1", "<Graphs>"}},
    {"UnknownActionType",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n  <Bogus id=\"b\" in=\"a\"/>\n</Graph>\n",
     "a\n1\n",
     kUnreadableGraph,
     {"g.xml:3", "'Bogus'", "'b'"}},
    {"DuplicateId",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n  <CsvWrite id=\"a\" in=\"a\" file=\"-\"/>\n"
     "</Graph>\n",
     "a\n1\n",
     kUnreadableGraph,
     {"g.xml:3", "'a'"}},
    {"InputNamingNoAction",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n  <CsvWrite id=\"w\" in=\"zz\" file=\"-\"/>\n"
     "</Graph>\n",
     "a\n1\n",
     kUnreadableGraph,
     {"g.xml:3", "'w'", "'zz'"}},
    {"InputNamingNoPin",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n  <CsvWrite id=\"w\" in=\"a:1\" "
     "file=\"-\"/>\n"
     "</Graph>\n",
     "a\n1\n",
     kUnreadableGraph,
     {"g.xml:3", "'w'", "'a:1'"}},
    {"Cycle",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\" in=\"b\"/>\n"
     "  <CsvRead id=\"b\" file=\"in.csv\" in=\"a\"/>\n  <CsvWrite id=\"w\" in=\"b\" file=\"-\"/>\n"
     "</Graph>\n",
     "a\n1\n",
     kUnreadableGraph,
     {"g.xml", "cycle", "a, b"}},
    {"InputPinNeverRead",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n  <CsvWrite id=\"w\" in=\"a,a\" "
     "file=\"-\"/>\n</Graph>\n",
     "a\n1\n",
     kUnreadableGraph,
     {"g.xml:3", "'w'", "input pin 1 ('a') is never read"}},
    {"InputPinMissing",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n  <CsvWrite id=\"w\" file=\"-\"/>\n"
     "</Graph>\n",
     "a\n1\n",
     kUnreadableGraph,
     {"g.xml:3", "'w'", "input pin 0 is not connected"}},
    {"UnreadableCsv", kCopyGraph, nullptr, kRunFailed, {"ERROR [a] ", "'{dir}/in.csv'"}},
    {"WrongNumberOfFields",
     kCopyGraph,
     "a,b\n1,2\n3\n4,5\n",
     kRunFailed,
     {"ERROR [a] ", "'{dir}/in.csv'", "line 3", "expected 2 fields, found 1"},
     "a,b\n1,2\n"},
    {"UnterminatedQuote",
     kCopyGraph,
     "a,b\n1,2\n3,\"x\n4,5\n",
     kRunFailed,
     {"ERROR [a] ", "'{dir}/in.csv'", "line 3", "unterminated"},
     "a,b\n1,2\n"},
    {"TypesForAnotherColumnCount",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\" types=\"K\"/>\n"
     "  <CsvWrite id=\"w\" in=\"a\" file=\"-\"/>\n</Graph>\n",
     "a,b\n1,2\n",
     kRunFailed,
     {"ERROR [a] ", "'{dir}/in.csv'", "types='K'"}},
    {"RowBreaksAscendingSort",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\" types=\"K,F\" sort=\"a\"/>\n"
     "  <CsvWrite id=\"w\" in=\"a\" file=\"out.csv\"/>\n</Graph>\n",
     "a,b\n1,2\n3,1\n2,5\n",
     kRunFailed,
     {"ERROR [a] ", "'{dir}/in.csv'", "line 4", "column 'a'", "ascending"},
     "a,b\n1,2\n3,1\n"},
    {"RowBreaksDescendingSecondKey",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\" types=\"U,F\" sort=\"a,-b\"/>\n"
     "  <CsvWrite id=\"w\" in=\"a\" file=\"out.csv\"/>\n</Graph>\n",
     "a,b\nx,5\nx,4\ny,9\ny,9\ny,10\n",
     kRunFailed,
     {"ERROR [a] ", "'{dir}/in.csv'", "line 6", "column 'b'", "descending"},
     "a,b\nx,5\nx,4\ny,9\ny,9\n"},
    {"MissingKeyAfterAValueBreaksAscendingSort",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\" types=\"K,F\" sort=\"a\"/>\n"
     "  <CsvWrite id=\"w\" in=\"a\" file=\"out.csv\"/>\n</Graph>\n",
     "a,b\n,1\n1,2\n,3\n",
     kRunFailed,
     {"ERROR [a] ", "'{dir}/in.csv'", "line 4", "column 'a'", "ascending"},
     "a,b\n,1\n1,2\n"},
    {"MissingTextBeforeAValueBreaksDescendingSort",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\" sort=\"-a\"/>\n"
     "  <CsvWrite id=\"w\" in=\"a\" file=\"out.csv\"/>\n</Graph>\n",
     "a\nb\n\"\"\n\nx\n",
     kRunFailed,
     {"ERROR [a] ", "'{dir}/in.csv'", "line 5", "column 'a'", "descending"},
     "a\nb\n\"\"\n\n"},
    {"UnknownSortColumn",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\" sort=\"c\"/>\n"
     "  <CsvWrite id=\"w\" in=\"a\" file=\"-\"/>\n</Graph>\n",
     "a,b\n1,2\n",
     kRunFailed,
     {"ERROR [a] ", "'{dir}/in.csv'", "'c'"}},
    {"UnwritableOutput",
     "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n"
     "  <CsvWrite id=\"w\" in=\"a\" file=\"no/such/folder/out.csv\"/>\n</Graph>\n",
     "a\n1\n",
     kRunFailed,
     {"ERROR [w] ", "'{dir}/no/such/folder/out.csv'"}},
};

// Carries no state of its own; it exists only so TEST_P can take a BadInputCase per instance.
class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, GivesOneErrorNamingTheFault) {
    const BadInputCase& c = GetParam();
    QrunSandbox sandbox;
    // The sandbox folder must exist before any file is written into it or the run is started.
    ASSERT_TRUE(sandbox.isValid());
    if (c.graph) {
        ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"), c.graph));
    }
    if (c.csv) {
        ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), c.csv));
    }

    // Only the graph's name is given, so the error messages must name the files that qrun resolves
    // from it.
    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")});

    // A run that did not finish has no meaningful exit code or stderr, so stop here rather than
    // report misleading mismatches.
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
    // A graph that cannot be run is reported by qrun itself, a failed run by the action at fault.
    const QStringList errors = result.errLines(
        c.exitCode == kUnreadableGraph ? QStringLiteral("qrun: ") : QStringLiteral("ERROR "));
    // Exactly one matching line: a fault reported twice, or not at all, both fail here.
    ASSERT_EQ(errors.size(), 1) << result.err.toStdString();
    const std::string error = errors.front().toStdString();
    // Each part must appear in that one line. "{dir}" is replaced with the sandbox root because
    // action errors quote full paths; for example, "'{dir}/in.csv'" becomes the root followed by
    // "/in.csv".
    for (const char* part : c.parts)
        EXPECT_THAT(error, HasSubstr(QString::fromUtf8(part)
                                         .replace(QLatin1String("{dir}"), sandbox.root())
                                         .toStdString()));
    // A refused graph prints nothing besides its one error, and since no action ran, no writer
    // created out.csv.
    if (c.exitCode == kUnreadableGraph) {
        EXPECT_EQ(result.errLines().size(), 1) << result.err.toStdString();
        EXPECT_FALSE(sandbox.exists(QStringLiteral("out.csv")));
    }
    // When rows were written before the failure, they must sit under the .incomplete name, the
    // target name must not exist, and the writer must give exactly one warning about it.
    if (c.output) {
        EXPECT_EQ(sandbox.read(QStringLiteral("out.csv.incomplete")).toStdString(),
                  std::string(c.output));
        EXPECT_FALSE(sandbox.exists(QStringLiteral("out.csv"))) << "a failed run creates no target";
        EXPECT_EQ(result.errLines(QStringLiteral("WARNING [w] ")).size(), 1)
            << "the writer says its file is incomplete\n"
            << result.err.toStdString();
    }
}

// CaseName uses each case's name as the test name, so names must be unique and consist only of
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(kBadInputCases), CaseName());

// Messages quote file and column names as written, even when they look like the placeholders
// the messages are built with.
TEST(BadInputNames, PercentSignsInFileAndColumnNamesStayAsWritten) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in%2%1.csv"), "k%4,b\nabc,1\n2\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"),
                              "<Graph>\n  <CsvRead id=\"a\" file=\"in%2%1.csv\" types=\"K,F\"/>\n"
                              "  <CsvWrite id=\"w\" in=\"a\" file=\"-\"/>\n</Graph>\n"));

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, kRunFailed) << result.err.toStdString();
    // Messages quote the file by its full path inside the sandbox, not as written in the graph.
    const std::string file = "'" + sandbox.path(QStringLiteral("in%2%1.csv")).toStdString() + "'";
    const QStringList warnings = result.errLines(QStringLiteral("WARNING [a] "));
    ASSERT_EQ(warnings.size(), 1) << result.err.toStdString();
    EXPECT_THAT(warnings.front().toStdString(),
                HasSubstr(file + " line 2, column 'k%4': 'abc' is not a key"));
    const QStringList errors = result.errLines(QStringLiteral("ERROR [a] "));
    ASSERT_EQ(errors.size(), 1) << result.err.toStdString();
    EXPECT_THAT(errors.front().toStdString(),
                HasSubstr(file + " line 3: expected 2 fields, found 1."));
}

}  // namespace
