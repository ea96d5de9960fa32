// qrun's command line: --version, usage errors, --save, parameters and host variables in file
// names, and the JSON log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "CaseName.h"
#include "QrunSandbox.h"

namespace {

using ::testing::HasSubstr;

// --version runs no graph and needs no files in the sandbox. Everything it prints goes to standard
// output.
TEST(QrunVersion, PrintsThePluginsVerificationDataAndInterfaceVersion) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("--version")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const std::string out = result.out.toStdString();
    EXPECT_THAT(out, HasSubstr("libQuindaraCPluginMathParser.so\n"));
    // The surrounding line feeds make this match a whole line, not a piece of a longer one.
    EXPECT_THAT(out, HasSubstr("\npattern=QT_PLUGIN_VERIFICATION_DATA\n"));
    EXPECT_THAT(out, HasSubstr("\ninterface version: 4.11\n"));
    EXPECT_EQ(result.err, QByteArray());
}

TEST(QrunHelp, PrintsTheUsageOnStandardOutputAndRunsNothing) {
    QrunSandbox sandbox;
    // Both spellings must behave alike: status 0, the usage text on standard output, and nothing
    // on standard error.
    for (const char* option : {"--help", "-h"}) {
        const QrunSandbox::Result result = sandbox.run({QString::fromLatin1(option)});
        EXPECT_EQ(result.exitCode, 0) << option;
        EXPECT_THAT(result.out.toStdString(), ::testing::StartsWith("usage: qrun GRAPH.xml"));
        EXPECT_EQ(result.err, QByteArray());
    }
}

// The args are passed to qrun exactly as listed. The message only needs to appear somewhere in
// stderr, next to the usage text.
struct UsageCase {
    const char* name;
    QStringList args;
    const char* message;
};

// OnlyOptions shows that an option alone does not count as a graph. ParamAtTheEnd covers --param
// with no word after it. UnwritableJsonLog shows that a log file that cannot be opened is treated
// as bad usage, with status 2, rather than as a failed run.
const UsageCase kUsageCases[] = {
    {"UnknownOption", {"g.xml", "--bogus"}, "unknown option '--bogus'"},
    {"NoGraph", {}, "no graph file given"},
    {"OnlyOptions", {"--quiet"}, "no graph file given"},
    {"TwoGraphs", {"g.xml", "g.xml"}, "only one graph file"},
    {"ParamWithoutValue", {"g.xml", "--param", "limit"}, "--param needs NAME=VALUE"},
    {"ParamAtTheEnd", {"g.xml", "--param"}, "--param needs NAME=VALUE"},
    {"ZeroThreads", {"g.xml", "--threads", "0"}, "--threads"},
    {"MemoryNotANumber", {"g.xml", "--memory", "lots"}, "--memory"},
    {"UnwritableJsonLog", {"g.xml", "--log-json", "no/such/folder/log.json"}, "log.json"},
};

class QrunUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(QrunUsage, BadUsageExitsWithStatus2AndRunsNothing) {
    const UsageCase& c = GetParam();
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // A valid graph and input are in place, so status 2 can only come from the command line. The
    // missing out.csv then shows that the graph never ran.
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a\n1\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"),
                              "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n"
                              "  <CsvWrite id=\"w\" in=\"a\" file=\"out.csv\"/>\n</Graph>\n"));

    const QrunSandbox::Result result = sandbox.run(c.args);

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err.toStdString(), HasSubstr(c.message));
    EXPECT_THAT(result.err.toStdString(), HasSubstr("usage: qrun GRAPH.xml"));
    EXPECT_FALSE(sandbox.exists(QStringLiteral("out.csv")));
}

INSTANTIATE_TEST_SUITE_P(Cases, QrunUsage, ::testing::ValuesIn(kUsageCases), CaseName());

// --explain-jit compiles with the actions' numeric function set and evaluates one row.
TEST(QrunExplainJit, ShowsWhetherAnExpressionCompilesAndItsValue) {
    QrunSandbox sandbox;
    // With x set to null, nvl picks 3, so the value is 3 * 2 + 1 = 7. The space after "7" in the
    // check keeps 70 or 7.5 from passing.
    const QrunSandbox::Result compiles =
        sandbox.run({QStringLiteral("--explain-jit"), QStringLiteral("nvl(x, 3) * 2 + p"),
                     QStringLiteral("--var"), QStringLiteral("x=null"), QStringLiteral("--param"),
                     QStringLiteral("p=1")});
    EXPECT_EQ(compiles.exitCode, 0) << compiles.err.toStdString();
    EXPECT_TRUE(compiles.out.contains("result: compiles")) << compiles.out.toStdString();
    EXPECT_TRUE(compiles.out.contains("value: 7 ")) << compiles.out.toStdString();

    // "+*" is a syntax error. It gives status 1, and the refusal is printed on standard output,
    // not standard error.
    const QrunSandbox::Result refused =
        sandbox.run({QStringLiteral("--explain-jit"), QStringLiteral("a +* 2"),
                     QStringLiteral("--var"), QStringLiteral("a")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains("does not compile")) << refused.out.toStdString();
}

// The compiler's page shows each option of --explain-jit as a code span (`--asm`, `--n ROW`,
// `--var NAME=VALUE`); qrun must take every one of them.
TEST(QrunExplainJit, TakesEveryOptionThatTheCompilersPageShows) {
    // DOCS_DIR comes from the build, so the test reads the page from the source tree.
    QFile page(QStringLiteral(DOCS_DIR "/exprjit.md"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    const qsizetype start = text.indexOf(QLatin1String("## Debugging an expression"));
    ASSERT_GE(start, 0);
    // The section runs from its heading to the next level-2 heading, so options shown elsewhere on
    // the page are not tested.
    const QString section = text.mid(start, text.indexOf(QLatin1String("\n## "), start) - start);
    // Captures the option and, if present, its argument text. For example, "`--var NAME=VALUE`"
    // gives "--var" and "NAME=VALUE", and "`--asm`" gives only "--asm".
    const QRegularExpression option(QStringLiteral("`(--[a-z0-9-]+)(?: ([^`]+))?`"));
    QrunSandbox sandbox;
    int shown = 0;
    for (auto it = option.globalMatch(section); it.hasNext(); ++shown) {
        const QRegularExpressionMatch match = it.next();
        QStringList args{QStringLiteral("--explain-jit"), QStringLiteral("1"), match.captured(1)};
        // An argument shown with "=" gets "v=1" and any other gets "1", so "`--n ROW`" runs
        // "--explain-jit 1 --n 1".
        if (match.hasCaptured(2))
            args.append(match.captured(2).contains(QLatin1Char('=')) ? QStringLiteral("v=1")
                                                                     : QStringLiteral("1"));
        const QrunSandbox::Result result = sandbox.run(args);
        EXPECT_EQ(result.exitCode, 0)
            << match.captured(0).toStdString() << ": " << result.err.toStdString();
    }
    // A floor on the count keeps the test from passing when the section is renamed or its spans
    // change form and nothing matches.
    EXPECT_GE(shown, 4);
}

TEST(QrunSave, PrintsTheGraphBackWithoutRunningItAndTheSavedGraphSavesTheSame) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // The data file name holds "&" and a space, and the graph reaches it through ${region}. This
    // checks both the escaping and that parameters still resolve after a save.
    ASSERT_TRUE(sandbox.write(QStringLiteral("data/a&b North.csv"), "k;v\n1;2\n"));
    ASSERT_TRUE(
        sandbox.write(QStringLiteral("g.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Graph>\n"
                      "  <Parameter name=\"region\" value=\"North\" text=\"1\"/>\n"
                      "  <Parameter name=\"note\" value=\"&lt;a &amp; &quot;b&quot; 'c'&gt;\"/>\n"
                      "  <CsvRead id=\"src\" file=\"data/a&amp;b ${region}.csv\" types=\"K,F\" "
                      "delimiter=\";\" sort=\"k,-v\"/>\n"
                      "  <!-- comments are not kept -->\n"
                      "  <CsvWrite in=\" src:0 \" id=\"out\" file=\"out.csv\"/>\n"
                      "</Graph>\n"));
    // The saved form drops the XML declaration, the comment and the indentation, and uses single
    // quotes. It writes ' as &apos; and leaves ${region} and the padded " src:0 " untouched. Each
    // action comes out as id, then in, then version='1', then its other attributes in source
    // order.
    const QByteArray expected =
        "<Graph>\n"
        "<Parameter name='region' value='North' text='1'/>\n"
        "<Parameter name='note' value='&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;'/>\n"
        "<CsvRead id='src' version='1' file='data/a&amp;b ${region}.csv' types='K,F' "
        "delimiter=';' sort='k,-v'/>\n"
        "<CsvWrite id='out' in=' src:0 ' version='1' file='out.csv'/>\n"
        "</Graph>\n";

    const QrunSandbox::Result first =
        sandbox.run({QStringLiteral("g.xml"), QStringLiteral("--save")});

    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out.toStdString(), expected.toStdString());
    EXPECT_EQ(first.err, QByteArray());
    // --save only prints: the CsvWrite target is not created.
    EXPECT_FALSE(sandbox.exists(QStringLiteral("out.csv")));

    // Saving the saved graph, and then saving that again, must give the same bytes. This makes the
    // saved form a fixed point.
    ASSERT_TRUE(sandbox.write(QStringLiteral("saved.xml"), first.out));
    const QrunSandbox::Result second =
        sandbox.run({QStringLiteral("saved.xml"), QStringLiteral("--save")});
    ASSERT_TRUE(sandbox.write(QStringLiteral("saved2.xml"), second.out));
    const QrunSandbox::Result third =
        sandbox.run({QStringLiteral("saved2.xml"), QStringLiteral("--save")});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out.toStdString(), first.out.toStdString());
    EXPECT_EQ(third.out.toStdString(), second.out.toStdString());

    // The saved graph still runs as the original.
    const QrunSandbox::Result run = sandbox.run({QStringLiteral("saved.xml")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The input used ";" but the output uses commas, because the delimiter attribute belongs to
    // CsvRead only.
    EXPECT_EQ(sandbox.read(QStringLiteral("out.csv")), QByteArray("k,v\n1,2\n"));
}

// Both file names depend on the parameter "input", whose default in the graph is "first".
const char kParameterGraph[] =
    "<Graph>\n"
    "  <Parameter name=\"input\" value=\"first\"/>\n"
    "  <CsvRead id=\"src\" file=\"${input}.csv\"/>\n"
    "  <CsvWrite id=\"out\" in=\"src\" file=\"out-${input}.csv\"/>\n"
    "</Graph>\n";

TEST(QrunParameters, TheGraphsParameterIsUsedUnlessTheCommandLineGivesOne) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("first.csv"), "a\n1\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("second.csv"), "a\n2\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"), kParameterGraph));

    const QrunSandbox::Result fromGraph = sandbox.run({QStringLiteral("g.xml")});
    // The second argument of run gives variables for qrun's environment. Here the environment says
    // "third" but the command line says "second", and out-second.csv shows that the command line
    // wins.
    const QrunSandbox::Result fromCommandLine = sandbox.run(
        {QStringLiteral("--param"), QStringLiteral("input=second"), QStringLiteral("g.xml")},
        {{QStringLiteral("input"), QStringLiteral("third")}});

    EXPECT_EQ(fromGraph.exitCode, 0) << fromGraph.err.toStdString();
    EXPECT_EQ(fromCommandLine.exitCode, 0) << fromCommandLine.err.toStdString();
    EXPECT_EQ(sandbox.read(QStringLiteral("out-first.csv")), QByteArray("a\n1\n"));
    EXPECT_EQ(sandbox.read(QStringLiteral("out-second.csv")), QByteArray("a\n2\n"));
}

TEST(QrunParameters, AnEnvironmentVariableIsUsedWhenNoParameterHasItsName) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("from-env.csv"), "a\n3\n"));
    // QRUN_E2E_OUT is both a graph parameter and an environment variable, QRUN_E2E_IN is only in
    // the environment, and QRUN_E2E_UNSET is in neither.
    ASSERT_TRUE(
        sandbox.write(QStringLiteral("g.xml"),
                      "<Graph>\n"
                      "  <Parameter name=\"QRUN_E2E_OUT\" value=\"from-parameter\"/>\n"
                      "  <CsvRead id=\"src\" file=\"${QRUN_E2E_IN}.csv\"/>\n"
                      "  <CsvWrite id=\"out\" in=\"src\" file=\"${QRUN_E2E_OUT}.csv\"/>\n"
                      "  <CsvWrite id=\"kept\" in=\"src\" file=\"${QRUN_E2E_UNSET}.csv\"/>\n"
                      "</Graph>\n"));

    const QrunSandbox::Result result = sandbox.run(
        {QStringLiteral("g.xml")}, {{QStringLiteral("QRUN_E2E_IN"), QStringLiteral("from-env")},
                                    {QStringLiteral("QRUN_E2E_OUT"), QStringLiteral("env-out")}});

    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The parameter beats the environment for QRUN_E2E_OUT, so env-out.csv must not exist.
    EXPECT_EQ(sandbox.read(QStringLiteral("from-parameter.csv")), QByteArray("a\n3\n"));
    EXPECT_FALSE(sandbox.exists(QStringLiteral("env-out.csv")));
    // An unknown name stays as written.
    EXPECT_EQ(sandbox.read(QStringLiteral("${QRUN_E2E_UNSET}.csv")), QByteArray("a\n3\n"));
}

TEST(QrunParameters, RelativeFilesResolveAgainstTheGraphsFolder) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("project/data/in.csv"), "a\n4\n"));
    // A decoy with different contents: reading data/in.csv from the working directory instead of
    // the graph's folder would copy "wrong".
    ASSERT_TRUE(sandbox.write(QStringLiteral("elsewhere/data/in.csv"), "a\nwrong\n"));
    ASSERT_TRUE(
        sandbox.write(QStringLiteral("project/g.xml"),
                      QStringLiteral("<Graph>\n"
                                     "  <CsvRead id=\"src\" file=\"data/in.csv\"/>\n"
                                     "  <CsvWrite id=\"rel\" in=\"src\" file=\"${name}.csv\"/>\n"
                                     "  <CsvWrite id=\"abs\" in=\"src\" file=\"%1\"/>\n"
                                     "</Graph>\n")
                          .arg(sandbox.path(QStringLiteral("absolute.csv")))
                          .toUtf8()));

    // The fourth argument is the working directory inside the sandbox. Running from "elsewhere",
    // with the graph given both by a relative path and by an absolute one, must resolve files
    // against project/ both times.
    const QrunSandbox::Result relative =
        sandbox.run({QStringLiteral("../project/g.xml"), QStringLiteral("--param"),
                     QStringLiteral("name=result")},
                    {}, QStringLiteral("elsewhere"));
    const QrunSandbox::Result absolute =
        sandbox.run({sandbox.path(QStringLiteral("project/g.xml")), QStringLiteral("--param"),
                     QStringLiteral("name=second")},
                    {}, QStringLiteral("elsewhere"));

    EXPECT_EQ(relative.exitCode, 0) << relative.err.toStdString();
    EXPECT_EQ(absolute.exitCode, 0) << absolute.err.toStdString();
    EXPECT_EQ(sandbox.read(QStringLiteral("project/result.csv")), QByteArray("a\n4\n"));
    EXPECT_EQ(sandbox.read(QStringLiteral("project/second.csv")), QByteArray("a\n4\n"));
    // An absolute target is used as given, whatever the graph's folder.
    EXPECT_EQ(sandbox.read(QStringLiteral("absolute.csv")), QByteArray("a\n4\n"));
    EXPECT_FALSE(sandbox.exists(QStringLiteral("elsewhere/second.csv")));
}

// Each message becomes one JSON object on its own line, appended to what the file holds; the
// text is the one shown on standard error, verbatim.
TEST(QrunJsonLog, AppendsOneObjectPerMessageWithLevelActionAndText) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // A line already in the log must survive, which shows that the log is appended to and not
    // truncated.
    ASSERT_TRUE(sandbox.write(QStringLiteral("log.json"), "{\"earlier\":true}\n"));
    ASSERT_TRUE(
        sandbox.write(QStringLiteral("in.csv"), "k,t\n1,a\n\"x\"\"\\\xC3\xA9\",b\n3\n4,d\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"),
                              "<Graph>\n  <CsvRead id=\"src\" file=\"in.csv\" types=\"K,U\"/>\n"
                              "  <CsvWrite id=\"out\" in=\"src\" file=\"out.csv\"/>\n</Graph>\n"));
    const QStringList args{QStringLiteral("g.xml"), QStringLiteral("--log-json"),
                           QStringLiteral("log.json")};

    const QrunSandbox::Result first = sandbox.run(args);
    // The same command with --quiet appends to the same log file, so the file ends up holding both
    // runs.
    const QrunSandbox::Result quiet = sandbox.run(args + QStringList{QStringLiteral("--quiet")});

    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_EQ(quiet.exitCode, 1);
    const QStringList shown = first.errLines();
    ASSERT_EQ(shown.size(), 3) << first.err.toStdString();
    // The value is quoted with the CSV quoting undone: the doubled quote becomes one, and the
    // backslash stays.
    EXPECT_THAT(shown[0].toStdString(), HasSubstr("'x\"\\\xC3\xA9'"));
    // Of the three lines the first run shows (warning, error, the writer's warning), --quiet keeps
    // only the error on stderr.
    EXPECT_EQ(quiet.errLines(), QStringList{shown[1]}) << "--quiet keeps errors only";

    const QList<QByteArray> lines = sandbox.read(QStringLiteral("log.json")).split('\n');
    // The earlier line; per run three messages and one line of figures per action; the end.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], QByteArray("{\"earlier\":true}"));
    EXPECT_EQ(lines[11], QByteArray());
    // Level 2 is a warning and 1 is an error, matching levelNames. Level 3 marks the lines of
    // figures, which never reach stderr.
    const int levels[] = {2, 1, 2, 3, 3};
    const char* const actions[] = {"src", "src", "out", "src", "out"};
    const char* const levelNames[] = {"", "ERROR", "WARNING"};
    const QRegularExpression figures(
        QStringLiteral("^rows in (\\d+), rows out (\\d+), \\d+\\.\\d{3} s from init to close$"));
    for (int i = 1; i <= 10; ++i) {
        // Each run adds five lines in a fixed order. i = 6 starts the quiet run back at m = 0, so
        // its log matches the first run's even though its stderr is shorter.
        const int m = (i - 1) % 5;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(lines[i], &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        const QJsonObject object = document.object();
        // QJsonObject::keys() is sorted, so this requires exactly these three keys and no others.
        EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("action"), QStringLiteral("level"),
                                              QStringLiteral("text")}));
        EXPECT_EQ(object.value(QStringLiteral("level")).toInt(), levels[m]);
        EXPECT_EQ(object.value(QStringLiteral("action")).toString(), QString::fromUtf8(actions[m]));
        const QString text = object.value(QStringLiteral("text")).toString();
        if (levels[m] == 3) {
            // Figures are for the JSON log only: src reads nothing, out reads what src wrote.
            const QRegularExpressionMatch match = figures.match(text);
            ASSERT_TRUE(match.hasMatch()) << text.toStdString();
            // Each figures line is checked against its neighbour: src at m = 3 with the out line
            // after it, and out at m = 4 with the src line before it.
            const QString other = QJsonDocument::fromJson(lines[m == 3 ? i + 1 : i - 1])
                                      .object()
                                      .value(QStringLiteral("text"))
                                      .toString();
            const QRegularExpressionMatch otherMatch = figures.match(other);
            ASSERT_TRUE(otherMatch.hasMatch()) << other.toStdString();
            if (m == 3) {
                EXPECT_EQ(match.captured(1), QStringLiteral("0"));
                EXPECT_EQ(match.captured(2), otherMatch.captured(1)) << "rows src passed to out";
            } else {
                EXPECT_EQ(match.captured(2), QStringLiteral("0"));
            }
            continue;
        }
        // Rebuilding "LEVEL [action] text" must give the stderr line exactly. For the quiet run
        // this compares against the first run's lines, which shows that --quiet does not change
        // what the log holds.
        EXPECT_EQ(
            QStringLiteral("%1 [%2] %3")
                .arg(QString::fromUtf8(levelNames[levels[m]]), QString::fromUtf8(actions[m]), text),
            shown[m]);
    }
}

// A run that succeeds but whose log lines cannot be stored fails, and says so on stderr.
TEST(QrunJsonLog, ALogThatCannotBeWrittenFailsTheRun) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // The run succeeds with one warning (a value that is not a key).
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "k\n1\nx\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"),
                              "<Graph>\n  <CsvRead id=\"src\" file=\"in.csv\" types=\"K\"/>\n"
                              "  <CsvWrite id=\"out\" in=\"src\" file=\"out.csv\"/>\n</Graph>\n"));

    // The plain run exits with 0 and gives one warning, so in the run with --log-json any failure
    // can only come from the log.
    const QrunSandbox::Result plain = sandbox.run({QStringLiteral("g.xml")});
    // Writing to /dev/full on Linux fails with "No space left on device". The expected message
    // quotes that system error text.
    const QrunSandbox::Result full = sandbox.run(
        {QStringLiteral("g.xml"), QStringLiteral("--log-json"), QStringLiteral("/dev/full")});

    ASSERT_TRUE(plain.finished);
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.errLines(QStringLiteral("WARNING [src] ")).size(), 1);
    ASSERT_TRUE(full.finished);
    // The log write failure alone turns an otherwise successful run into status 1.
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_THAT(
        full.err.toStdString(),
        HasSubstr("qrun: writing the log file '/dev/full' failed: No space left on device"));
}

}  // namespace
