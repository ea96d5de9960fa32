// ReadColumnarGel in in-process graphs: tables written by writeColumnarGel read back whole
// and projected with every set layout and read-ahead depth; several files from a pattern or
// from input pin 0; the cross-file checks; waiting for a file; missing files; columns from
// input pin 1; corrupted tables; the XML written back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "ReadGraphRun.h"
#include "columnar/actions/ReadColumnarGel.h"

namespace {

// 40 rows: id ascending (or descending), k a key with missing values, x numbers with
// missing, NaN and infinities, t texts (missing, empty, long), city.
QByteArray sampleCsv(bool descending) {
    QByteArray csv = "id,k,x,t,city\n";
    for (int r = 0; r < 40; ++r) {
        // Ids step by 3, rising from 0 or falling from 1000, in line with the "id" or "-id" sort
        // given to the writer.
        const int id = descending ? 1000 - 3 * r : 3 * r;
        // The key is empty when r mod 7 is 3 (rows 3, 10, 17 and so on). Otherwise it is (r*7919)
        // mod 1000; for example, row 1 gives 919.
        const QByteArray k = r % 7 == 3 ? QByteArray() : QByteArray::number((r * 7919) % 1000);
        QByteArray x = QByteArray::number(r * 1.5 - 7);
        // Later assignments win. Row 19 is first set to nan (19 mod 13 is 6), then to inf (19 mod
        // 17 is 2, and 19 is odd). Row 2 becomes -inf.
        if (r % 11 == 4) x = "";
        if (r % 13 == 6) x = "nan";
        if (r % 17 == 2) x = r % 2 ? "inf" : "-inf";
        // Rows where r mod 5 is 0 leave the field empty, and rows where it is 1 write a quoted
        // empty string. Rows where r mod 9 is 8 then get 150 copies of one letter; row 8 gives 150
        // 'i's.
        QByteArray t = r % 5 == 0 ? "" : r % 5 == 1 ? "\"\"" : "text" + QByteArray::number(r);
        if (r % 9 == 8) t = QByteArray(150, char('a' + r % 26));
        csv += QByteArray::number(id) + ',' + k + ',' + x + ',' + t + ",city" +
               QByteArray::number(r % 4) + '\n';
    }
    return csv;
}

// The csv's columns in the order of `header` (a line of names).
QByteArray reorder(const QByteArray& csv, const QByteArray& header) {
    // Splitting leaves an empty item after the final newline; the loop below skips it.
    const QList<QByteArray> lines = csv.split('\n');
    const QList<QByteArray> from = lines[0].split(',');
    QList<int> order;
    // A name the csv lacks gets index -1, and fields.value(-1) returns an empty field, so that
    // column comes out empty.
    for (const QByteArray& name : header.split(',')) order.append(from.indexOf(name));
    QByteArray out;
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        // Splitting on commas is enough because no sample value contains a comma; the quoted empty
        // string stays as its two quote characters.
        const QList<QByteArray> fields = line.split(',');
        QList<QByteArray> picked;
        for (int i : order) picked.append(fields.value(i));
        out += picked.join(',') + '\n';
    }
    return out;
}

QString writerElement(const QString& id, const QString& in, const QString& file, int strategy = 0) {
    // Only strategy 2 lists a child element for every column; strategies 0 and 1 write none.
    const QString children = strategy == 2 ? QStringLiteral(
                                                 "<v n='x' i='1'/><v n='t' i='1'/><v n='id' i='0'/>"
                                                 "<v n='k' i='2'/><v n='city' i='0'/>")
                                           : QString();
    // Seven rows per block, so the 40 sample rows make five blocks of 7 and a last block of 5.
    return QStringLiteral(
               "<writeColumnarGel id='%1' in='%2' file='%3' nRowsInBlock='7' "
               "columnStrategy='%4'>%5</writeColumnarGel>")
        .arg(id, in, file)
        .arg(strategy)
        .arg(children);
}

// Writes `csv` as the table `file`.
void writeTable(ReadGraphRun& run, const QString& file, const QByteArray& csv,
                const QString& types = QStringLiteral("K,K,F,U,U"), const QString& sort = QString(),
                int strategy = 0) {
    // in.csv is overwritten on each call, so tables are written one after another.
    ASSERT_TRUE(run.write(QStringLiteral("in.csv"), csv));
    // Creates the target's folder first, such as "d" for a file under d/.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(run.path(file)).absolutePath()));
    ASSERT_TRUE(run.run(
        QStringLiteral("<CsvRead id='src' file='in.csv' types='%1' sort='%2'/>").arg(types, sort) +
        writerElement(QStringLiteral("w"), QStringLiteral("src"), file, strategy)))
        << run.log.join('\n').toStdString();
}

QString readerGraph(const QString& attributes, const QString& children = QString()) {
    return QStringLiteral(
               "<ReadColumnarGel id='r' %1>%2</ReadColumnarGel>"
               "<CsvWrite id='o' in='r' file='out.csv'/>")
        .arg(attributes, children);
}

const OneRow& outputRow(const ReadGraphRun& run) {
    // The row that action r hands to pin 0; it is read after the run to check the sort
    // information.
    return *run.action(QStringLiteral("r"))->getOutputRowForOutputPin(0);
}

struct RoundTripCase {
    const char* name;
    int strategy;
    bool descending;
    bool projected;
    int nBlockForward;
};

class ReadRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ReadRoundTrip, GivesBackTheWrittenTable) {
    const RoundTripCase& c = GetParam();
    ReadGraphRun run;
    const QByteArray csv = sampleCsv(c.descending);
    writeTable(run, QStringLiteral("t.cgel_quindara"), csv, QStringLiteral("K,K,F,U,U"),
               c.descending ? QStringLiteral("-id") : QStringLiteral("id"), c.strategy);
    const QString columns =
        c.projected ? QStringLiteral("<ColumnsToRead><s>city</s><s>id</s><s>x</s></ColumnsToRead>")
                    : QString();
    ASSERT_TRUE(run.run(readerGraph(QStringLiteral("fileName='t.cgel_quindara' nBlockForward='%1' "
                                                   "columnSelection='%2'")
                                        .arg(c.nBlockForward)
                                        .arg(c.projected ? 1 : 0),
                                    columns)))
        << run.log.join('\n').toStdString();
    EXPECT_TRUE(run.log.isEmpty()) << run.log.join('\n').toStdString();
    const QByteArray out = run.read(QStringLiteral("out.csv"));
    const QByteArray header = out.left(out.indexOf('\n'));
    if (c.projected) {
        EXPECT_EQ(header, "city,id,x");
    }
    EXPECT_EQ(header.split(',').size(), c.projected ? 3 : 5);
    // Rebuilding the csv in the order of the output header checks both the values and the column
    // order.
    EXPECT_EQ(out, reorder(csv, header));

    const OneRow& row = outputRow(run);
    // The reader passes on the single sort on id, with the direction it was written in.
    ASSERT_EQ(row.sortInfos().size(), 1u);
    EXPECT_EQ(row.colName(row.sortInfos()[0].column), QStringLiteral("id"));
    EXPECT_EQ(row.sortInfos()[0].order,
              c.descending ? SortInfos::kDescending : SortInfos::kAscending);
}

INSTANTIATE_TEST_SUITE_P(
    ReadColumnarGel, ReadRoundTrip,
    ::testing::Values(RoundTripCase{"OneSetAhead1", 0, false, false, 1},
                      RoundTripCase{"OneSetDescendingAhead2", 0, true, false, 2},
                      RoundTripCase{"SetPerColumnAhead8", 1, false, false, 8},
                      RoundTripCase{"ListedSetsDescendingAhead1", 2, true, false, 1},
                      RoundTripCase{"OneSetProjectedAhead8", 0, false, true, 8},
                      RoundTripCase{"SetPerColumnProjectedAhead1", 1, true, true, 1},
                      RoundTripCase{"ListedSetsProjectedAhead2", 2, false, true, 2}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(ReadColumnarGel, PatternReadsTheMatchingFilesInNameOrderAsOneTable) {
    ReadGraphRun run;
    // The b file is written before the a file, yet the reader reads them in name order.
    writeTable(run, QStringLiteral("d/b.cgel_quindara"), "k,x\n3,3.5\n4,4.5\n", "K,F", "k");
    writeTable(run, QStringLiteral("d/a.cgel_quindara"), "k,x\n1,1.5\n2,2.5\n", "K,F", "k");
    // This file does not match the pattern. The folder made next does match it, yet it adds no
    // rows and no log line.
    writeTable(run, QStringLiteral("d/c.other"), "k,x\n9,9\n", "K,F");
    ASSERT_TRUE(QDir().mkpath(run.path(QStringLiteral("d/z.cgel_quindara"))));  // a folder
    ASSERT_TRUE(run.run(readerGraph(QStringLiteral("fileName='d/*.cgel_quindara'"))))
        << run.log.join('\n').toStdString();
    EXPECT_EQ(run.read(QStringLiteral("out.csv")), "k,x\n1,1.5\n2,2.5\n3,3.5\n4,4.5\n");
    // Each file is sorted by k, but no sort is passed on for the combined table.
    EXPECT_TRUE(outputRow(run).sortInfos().empty());
    EXPECT_TRUE(run.log.isEmpty()) << run.log.join('\n').toStdString();
}

TEST(ReadColumnarGel, PatternMatchingNothingIsAMissingFile) {
    ReadGraphRun run;
    EXPECT_FALSE(run.run(readerGraph(QStringLiteral("fileName='none/*.cgel'"))));
    EXPECT_EQ(run.log, QStringList("1 Error: The Columnar file '" + run.path("none/*.cgel") +
                                   "' does not exists"));
}

struct MismatchCase {
    const char* name;
    QByteArray firstCsv;
    const char* firstTypes;
    QByteArray csv;
    const char* types;
    QString message;  // %1 the second file
};

class ReadMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(ReadMismatch, EndsTheRun) {
    ReadGraphRun run;
    const MismatchCase& c = GetParam();
    writeTable(run, QStringLiteral("a.cgel"), c.firstCsv, c.firstTypes);
    writeTable(run, QStringLiteral("b.cgel"), c.csv, c.types);
    EXPECT_FALSE(run.run(readerGraph(QStringLiteral("fileName='*.cgel'"))));
    // The log holds exactly this one level-1 line, naming the second file.
    EXPECT_EQ(run.log, QStringList("1 " + c.message.arg(run.path("b.cgel"))));
    // The first file's rows were handed on before the error (the sink keeps the rows of a
    // failed run aside, or in place).
    const QByteArray aside = run.read(QStringLiteral("out.csv.incomplete"));
    // The sink may keep a failed run's rows under an .incomplete name; either way, the kept rows
    // must equal the first file.
    EXPECT_EQ(aside.isEmpty() ? run.read(QStringLiteral("out.csv")) : aside, c.firstCsv);
}

INSTANTIATE_TEST_SUITE_P(
    ReadColumnarGel, ReadMismatch,
    ::testing::Values(
        MismatchCase{"ColumnCount", "x,y,t\n1,2,a\n", "F,F,U", "x,y,t,u\n1,2,a,b\n", "F,F,U,U",
                     "Error: The HD cache file '%1' does not have the right number of columns "
                     "(4!=3)"},
        MismatchCase{"ColumnOrder", "x,y,t\n1,2,a\n", "F,F,U", "y,x,t\n1,2,a\n", "F,F,U",
                     "An error occurred while initializing the 'ReadGel' Action \nThe name of "
                     "the column 1 do not match in first file and file '%1' ('y'!='x'"},
        MismatchCase{"MetaType", "t\na\n", "U", "t\n3\n", "K",
                     "An error occurred while initializing the 'ReadGel' Action \nThe Meta-type "
                     "of the column 't' do not match in first file and file '%1' (type: K!=U)"}),
    [](const ::testing::TestParamInfo<MismatchCase>& info) { return info.param.name; });

TEST(ReadColumnarGel, NamesFromPinZero) {
    // Runs with and without the accurate progress bar; the output and the log must be the same.
    for (const bool accurate : {true, false}) {
        ReadGraphRun run;
        writeTable(run, QStringLiteral("one.cgel"), "k\n1\n2\n", "K");
        writeTable(run, QStringLiteral("two.cgel"), "k\n3\n", "K");
        ASSERT_TRUE(
            run.write(QStringLiteral("names.csv"), "file\ntwo.cgel\nmissing.cgel\none.cgel\n"));
        ASSERT_TRUE(run.run(QStringLiteral("<CsvRead id='names' file='names.csv'/>") +
                            QStringLiteral("<ReadColumnarGel id='r' in='names' fileNameFromPin='1' "
                                           "abortIfMissing='0' accurateProgressBar='%1'/>"
                                           "<CsvWrite id='o' in='r' file='out.csv'/>")
                                .arg(accurate ? 1 : 0)))
            << run.log.join('\n').toStdString();
        // Rows follow the order of the names on pin 0: the two file, then the one file. The
        // missing name costs only a warning because abortIfMissing is 0.
        EXPECT_EQ(run.read(QStringLiteral("out.csv")), "k\n3\n1\n2\n") << accurate;
        EXPECT_EQ(run.log, QStringList("2 Warning: The Columnar file '" + run.path("missing.cgel") +
                                       "' does not exists"));
        EXPECT_TRUE(run.action(QStringLiteral("r"))->warningFlag);
    }
}

TEST(ReadColumnarGel, ColumnsFromPinOne) {
    ReadGraphRun run;
    writeTable(run, QStringLiteral("t.cgel"), sampleCsv(false));
    ASSERT_TRUE(run.write(QStringLiteral("cols.csv"), "name\nx\nid\n"));
    ASSERT_TRUE(run.write(QStringLiteral("empty.csv"), "name\n"));
    // Pin 1 lists the column names, and columnSelection='2' reads them from there.
    const QString graph = QStringLiteral(
        "<CsvRead id='cols' file='%1'/><CsvRead id='files' file='files.csv'/>"
        "<ReadColumnarGel id='r' in='files,cols' fileNameFromPin='1' columnSelection='2'/>"
        "<CsvWrite id='o' in='r' file='out.csv'/>");
    ASSERT_TRUE(run.write(QStringLiteral("files.csv"), "f\nt.cgel\n"));
    ASSERT_TRUE(run.run(graph.arg(QStringLiteral("cols.csv")))) << run.log.join('\n').toStdString();
    // The columns come out as x, then id, in the order pin 1 lists them.
    EXPECT_EQ(run.read(QStringLiteral("out.csv")), reorder(sampleCsv(false), "x,id"));
    // With an empty column list, the same graph fails with one error.
    EXPECT_FALSE(run.run(graph.arg(QStringLiteral("empty.csv"))));
    EXPECT_EQ(run.log, QStringList("1 ERROR: No column to read on input pin 1??"));
}

TEST(ReadColumnarGel, WaitsForAFileThatAppears) {
    ReadGraphRun run;
    writeTable(run, QStringLiteral("stage/late.cgel_quindara"), "k\n5\n6\n", "K");
    // Moves the files into place after 2 seconds, within the reader's 3-second timeOut.
    std::thread mover([&run] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // The column-set file first, so that the main file is whole when it appears.
        QFile::rename(run.path("stage/late.000.cs_quindara"), run.path("late.000.cs_quindara"));
        QFile::rename(run.path("stage/late.cgel_quindara"), run.path("late.cgel_quindara"));
    });
    const bool ok =
        run.run(readerGraph(QStringLiteral("fileName='late.cgel_quindara' timeOut='3'")));
    // The thread is joined before any check, so it never outlives `run`.
    mover.join();
    EXPECT_TRUE(ok) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.read(QStringLiteral("out.csv")), "k\n5\n6\n");
    EXPECT_EQ(run.log, QStringList("2 Warning: cannot read Columnar file '" +
                                   run.path("late.cgel_quindara") + "': Waiting for the file..."));
}

TEST(ReadColumnarGel, MissingFileWithAbortIfMissing) {
    ReadGraphRun run;
    ASSERT_TRUE(run.write(QStringLiteral("names.csv"), "file\nmissing.cgel\n"));
    // Without abortIfMissing='0', the missing name is an error that fails the run.
    EXPECT_FALSE(
        run.run(QStringLiteral("<CsvRead id='names' file='names.csv'/>"
                               "<ReadColumnarGel id='r' in='names' fileNameFromPin='1'/>"
                               "<CsvWrite id='o' in='r' file='out.csv'/>")));
    EXPECT_EQ(run.log, QStringList("1 Error: The Columnar file '" + run.path("missing.cgel") +
                                   "' does not exists"));
    EXPECT_TRUE(run.action(QStringLiteral("r"))->errorFlag);
}

TEST(ReadColumnarGel, CorruptedBlocksFailTheRunUnlessSkipped) {
    ReadGraphRun run;
    writeTable(run, QStringLiteral("t.cgel"), sampleCsv(false));
    QByteArray set = run.read(QStringLiteral("t.000.cs"));
    // With the default strategy of one set, the first block holds rows 0 to 6.
    set[20] = char(set[20] ^ 0x40);  // inside the first block
    ASSERT_TRUE(run.write(QStringLiteral("t.000.cs"), set));

    EXPECT_FALSE(run.run(readerGraph(QStringLiteral("fileName='t.cgel'"))));
    EXPECT_EQ(run.log.size(), 1);
    EXPECT_TRUE(run.action(QStringLiteral("r"))->errorFlag);

    // The same file read with skipCorruptedBlocks succeeds, warning once about rows 0 to 6.
    EXPECT_TRUE(run.run(readerGraph(QStringLiteral("fileName='t.cgel' skipCorruptedBlocks='1'"))));
    EXPECT_EQ(run.log, QStringList("1 Warning: file '" + run.path("t.000.cs") +
                                   "' is corrupted - skipping rows 0 to 6"));
    EXPECT_TRUE(run.action(QStringLiteral("r"))->warningFlag);
    EXPECT_FALSE(run.action(QStringLiteral("r"))->errorFlag);
    const QByteArray csv = sampleCsv(false);
    const QByteArray out = run.read(QStringLiteral("out.csv"));
    // The header plus 33 rows: the 40 rows minus the 7 of the skipped block.
    EXPECT_EQ(out.count('\n'), 1 + 40 - 7);
}

TEST(ReadColumnarGel, SavesItsElementExactly) {
    const QString xml = QStringLiteral(
        "<ReadColumnarGel id='r' fileName='data/t.cgel' readAllColumns='0' timeOut='5' "
        "skipCorruptedBlocks='1' nBlockForward='8' filterRows='1' abortIfMissing='0'>"
        "<ColumnsToRead><s>a&amp;b</s><s>c</s></ColumnsToRead>"
        "<CFilterRows><Expression>x_max &gt; 1</Expression><InputVars><CInputVar column='x'/>"
        "</InputVars></CFilterRows></ReadColumnarGel>");
    QString error;
    const XMLNode node = XMLNode::parseString(xml, &error);
    // No global parameters are given; the action is only saved.
    ReadColumnarGel action(node, nullptr);
    action.setHostAttributes(QStringLiteral("r"), QString());
    QString text;
    QTextStream out(&text);
    action.save(out);
    out.flush();
    // The output adds version, writes readAllColumns='0' as columnSelection='1', and puts the
    // attributes in its own order. In the expression, > is unescaped, while &amp; stays in the
    // column name.
    EXPECT_EQ(text.toStdString(),
              "<ReadColumnarGel id='r' version='2.3' skipCorruptedBlocks='1' nBlockForward='8' "
              "filterRows='1' columnSelection='1' abortIfMissing='0' timeOut='5' "
              "fileName='data/t.cgel'>\n"
              " <ColumnsToRead>\n  <s>a&amp;b</s>\n  <s>c</s>\n </ColumnsToRead>\n"
              " <CFilterRows >\n  <Expression>x_max > 1</Expression>\n  <InputVars>\n"
              "    <CInputVar column='x'/>\n  </InputVars>\n </CFilterRows>\n"
              "</ReadColumnarGel>\n");
}

TEST(ReadColumnarGel, CompletionIsUnknownWhileNamesComeOneAtATime) {
    QString error;
    for (const bool accurate : {false, true}) {
        const XMLNode node = XMLNode::parseString(
            QStringLiteral("<ReadColumnarGel fileNameFromPin='1' accurateProgressBar='%1'/>")
                .arg(accurate ? 1 : 0),
            &error);
        ReadColumnarGel action(node, nullptr);
        action.init();
        // With names arriving from a pin, completion is -1 (unknown) without the accurate bar and
        // 0 with it. After close, it is 1 either way.
        EXPECT_EQ(action.computeCompletion(), accurate ? 0.0f : -1.0f);
        action.close();
        EXPECT_EQ(action.computeCompletion(), 1.0f);
    }
}

}  // namespace
