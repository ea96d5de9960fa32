// The block filter on tables written block by block: which blocks a filter keeps (and that
// the rejected ones are never read), `_n_min` across meta chunks, both engines, text
// variables, NaN results, and the set-up errors that end a table without a row.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "TableFixture.h"
#include "columnar/actions/CFilterRows.h"
#include "columnar/reader/ColumnarHDReader.h"
#include "host/ActionItem.h"
#include "host/GlobalParameters.h"
#include "host/NumberFormat.h"

namespace {

using fixture::Table;

// Ten blocks of 4 rows in two sets. Block b: Sales 50b .. 50b+3; City "berlin" in even and
// "madrid" in odd blocks, one missing City in blocks 1 and 4; Score missing in blocks 0-4,
// 10 from block 5 on; a key column.
Table salesTable() {
    // Four rows per block. The test later sums each block's bytes over column sets 0 and 1.
    Table t;
    t.rowsPerBlock = 4;
    t.recordsPerChunk = 3;
    t.columns = {{QStringLiteral("Sales"), 'F', 0},
                 {QStringLiteral("City"), 'U', 1},
                 {QStringLiteral("Score"), 'F', 0},
                 {QStringLiteral("Id"), 'K', 1}};
    for (int r = 0; r < 40; ++r) {
        // Block index of row r. For example, row 9 is in block 2, with Sales 50*2 + 1 = 101.
        const int b = r / 4;
        fixture::Row row;
        row.emplace_back(double(50 * b + r % 4));
        std::optional<std::u16string> city = b % 2 ? u"madrid" : u"berlin";
        // Rows 6 and 18, the third rows of blocks 1 and 4, get a missing City.
        if ((b == 1 || b == 4) && r % 4 == 2) city.reset();
        row.emplace_back(city);
        // Score is missing in every row of blocks 0 to 4, so those blocks have no Score
        // statistics.
        row.emplace_back(b < 5 ? missingNumber() : 10.0);
        // Id equals the row number, stored as a key.
        row.emplace_back(std::uint32_t(r));
        t.rows.push_back(std::move(row));
    }
    return t;
}

CFilterRows filterFrom(const QString& xml) {
    QString error;
    // A parse failure marks the test as failed but still returns a filter built from the empty
    // node.
    const XMLNode node = XMLNode::parseString(xml, &error);
    EXPECT_FALSE(node.isEmpty()) << error.toStdString();
    CFilterRows filter;
    filter.readFromXml(node);
    return filter;
}

QString filterXml(const QString& expression, const QString& vars) {
    // The & is escaped first so that the & inside the "&lt;" added next is not escaped again. For
    // example, "a < 1 && b" becomes "a &lt; 1 &amp;&amp; b". The > character is left as is.
    QString escaped = expression;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return QStringLiteral(
               "<CFilterRows><Expression>%1</Expression><InputVars>%2</InputVars>"
               "</CFilterRows>")
        .arg(escaped, vars);
}

struct FilterCase {
    const char* name;
    const char* expression;
    const char* vars;
    std::vector<int> blocks;  // kept
};

class FilterTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    GlobalParameters gp;
    PinOutMetaData meta;
};

class BlockFilterCase : public FilterTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(BlockFilterCase, KeepsOnlyTheBlocksThatCanPass) {
    const FilterCase& c = GetParam();
    const Table table = salesTable();
    // `w` gives the main file, the set files and each set's block offsets.
    const fixture::Written w = fixture::writeTable(dir.filePath("s.cgel"), table);
    CFilterRows filter = filterFrom(filterXml(c.expression, c.vars));

    // Collects the log lines written while it exists; a passing case logs none.
    fixture::CapturedLog log;
    ColumnarHDReader reader(&meta);
    reader.open(&gp, w.mainFile, {}, &filter, 2, false, false);
    const fixture::ReadResult result = fixture::readAll(reader);
    EXPECT_EQ(reader.status(), 0);
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();

    std::vector<fixture::Row> expected;
    // Every table row projected onto the columns the reader put out, in the reader's order, so
    // that rows can be compared directly.
    const std::vector<fixture::Row> all = fixture::project(table, result.names);
    std::uint64_t bytes = 0;
    for (int b : c.blocks) {
        for (int r = 4 * b; r < 4 * b + 4; ++r) expected.push_back(all[std::size_t(r)]);
        // In each of the two sets, a block spans from its offset to the next block's offset. The
        // last block ends at the size of the set file.
        for (int s = 0; s < 2; ++s) {
            const auto& offsets = w.blockOffsets[std::size_t(s)];
            const std::uint64_t end = std::size_t(b) + 1 < offsets.size()
                                          ? offsets[std::size_t(b) + 1]
                                          : std::uint64_t(fixture::readFile(w.setFiles[s]).size());
            bytes += end - offsets[std::size_t(b)];
        }
    }
    EXPECT_TRUE(fixture::sameRows(result.rows, expected)) << result.rows.size() << " rows";
    // Rejected blocks are never read.
    EXPECT_EQ(reader.bytesRead(), bytes);
}

// Sales tops out at 50b+3, so Sales_max > 100 keeps blocks 2 onward. `_n` counts rows from 0, so
// blocks 2 (rows 8 to 11) to 4 (rows 16 to 19) pass, while block 5 (rows 20 to 23) fails. City has
// missing values only in blocks 1 and 4, and "madrid" only in odd blocks. Sales is never missing,
// so nulls == 0 holds everywhere and lo >= 200 keeps blocks 4 onward. Id_max as text "7" matches
// only block 1. Blocks whose Score is all missing fail Score_max > 5. A NaN result keeps every
// block; a text result keeps none.
INSTANTIATE_TEST_SUITE_P(
    Filter, BlockFilterCase,
    ::testing::Values(
        FilterCase{"NumberMaximum",
                   "Sales_max > 100",
                   "<CInputVar column='Sales'/>",
                   {2, 3, 4, 5, 6, 7, 8, 9}},
        FilterCase{"RowNumbers", "_n_min >= 8 && _n_max <= 20", "", {2, 3, 4}},
        FilterCase{"HasNullNumericEngine",
                   "City_hasNull == 0",
                   "<CInputVar column='City'/>",
                   {0, 2, 3, 5, 6, 7, 8, 9}},
        FilterCase{"HasNullMixedEngine",
                   "City_hasNull == 0 && City_max != \"x\"",
                   "<CInputVar column='City' isNumber='0'/>",
                   {0, 2, 3, 5, 6, 7, 8, 9}},
        FilterCase{"TextVariable",
                   "City_min == \"madrid\"",
                   "<CInputVar column='City' isNumber='0'/>",
                   {1, 3, 5, 7, 9}},
        FilterCase{"RenamedVariables",
                   "lo >= 200 && nulls == 0",
                   "<CInputVar column='Sales' varNameMin='lo' varNameHasNull='nulls'/>",
                   {4, 5, 6, 7, 8, 9}},
        FilterCase{"KeyAsText", "Id_max == \"7\"", "<CInputVar column='Id' isNumber='0'/>", {1}},
        FilterCase{"AllMissingStatistics",
                   "Score_max > 5",
                   "<CInputVar column='Score'/>",
                   {5, 6, 7, 8, 9}},
        FilterCase{"NaNKeeps", "0/0", "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        FilterCase{"TextResultSkips", "\"yes\"", "", {}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// 20000 rows in blocks of 500 give 40 blocks, with 3 records per chunk. `_n_min` must keep
// counting rows through every chunk, so that exactly the first 20 blocks pass, ending with row
// 9999.
TEST(BlockFilter, RowNumbersCountAcrossMetaChunks) {
    QTemporaryDir dir;
    GlobalParameters gp;
    PinOutMetaData meta;
    Table t;
    t.rowsPerBlock = 500;
    t.recordsPerChunk = 3;
    t.columns = {{QStringLiteral("x"), 'F', 0}};
    for (int r = 0; r < 20000; ++r) t.rows.push_back({double(r)});
    const fixture::Written w = fixture::writeTable(dir.filePath("n.cgel"), t);
    CFilterRows filter = filterFrom(filterXml("_n_min < 10000", ""));
    ColumnarHDReader reader(&meta);
    reader.open(&gp, w.mainFile, {}, &filter, 2, false, false);
    const fixture::ReadResult result = fixture::readAll(reader);
    ASSERT_EQ(result.rows.size(), 10000u);
    EXPECT_TRUE(fixture::sameValue(result.rows.back()[0], fixture::Value(9999.0)));
}

struct SetUpErrorCase {
    const char* name;
    const char* expression;
    const char* vars;
    const char* message;  // the start of the one logged line
};

TEST_F(FilterTest, SetUpErrorsEndTheTableWithoutARow) {
    // One filter names a column the table lacks; the other expression does not parse. Each must
    // log one line starting with the given text.
    const SetUpErrorCase cases[] = {
        {"MissingColumn", "Nope_max > 1 && Sales_max > 1",
         "<CInputVar column='Nope'/><CInputVar column='Sales'/>",
         "1 ERROR: column 'Nope' in expression is missing."},
        {"BadExpression", "Sales_max > ", "<CInputVar column='Sales'/>",
         "1 Error in expression:\n"},
    };
    const fixture::Written w = fixture::writeTable(dir.filePath("s.cgel"), salesTable());
    for (const SetUpErrorCase& c : cases) {
        CFilterRows filter = filterFrom(filterXml(c.expression, c.vars));
        fixture::CapturedLog log;
        ColumnarHDReader reader(&meta);
        reader.open(&gp, w.mainFile, {}, &filter, 2, false, false);
        // The first nextRow already returns null, so the table ends without any row.
        EXPECT_EQ(reader.nextRow(), nullptr) << c.name;
        // The status must exceed 2; the successful reads end with 0.
        EXPECT_GT(reader.status(), 2) << c.name;
        ASSERT_EQ(log.lines.size(), 1) << c.name;
        EXPECT_TRUE(log.lines[0].startsWith(QString::fromUtf8(c.message)))
            << log.lines[0].toStdString();
        // No bytes of the column sets are read once setup has failed.
        EXPECT_EQ(reader.bytesRead(), 0u);
    }
}

TEST(BlockFilter, XmlIsWrittenBackExactly) {
    CFilterRows filter = filterFrom(QStringLiteral(
        "<CFilterRows truncate='1' addN='0' comments='a&amp;b'>"
        "<Expression>Sales_max &gt; 1 &amp;&amp; City_min &lt; \"m\"</Expression><InputVars>"
        "<CInputVar column='Sales' valueMax='2.5'/>"
        "<CInputVar column='City' varNameMin='c' isNumber='0' meta='U' valueMin='x&lt;'/>"
        "<CInputVar column='Id' varNameMax='Id_max' varNameHasNull='n' meta='K' valueMin='-3'/>"
        "</InputVars></CFilterRows>"));
    QString text;
    QTextStream out(&text);
    filter.writeToXml(out);
    out.flush();
    // The output reproduces the leading space and the double space after the tag name. It writes >
    // unescaped while keeping & and < escaped. It drops City's meta='U' and Id's
    // varNameMax='Id_max' but keeps Id's meta='K'.
    EXPECT_EQ(text.toStdString(),
              " <CFilterRows  truncate='1' addN='0' comments='a&amp;b'>\n"
              "  <Expression>Sales_max > 1 &amp;&amp; City_min &lt; \"m\"</Expression>\n"
              "  <InputVars>\n"
              "    <CInputVar column='Sales' valueMax='2.5'/>\n"
              "    <CInputVar column='City' varNameMin='c' isNumber='0' valueMin='x&lt;'/>\n"
              "    <CInputVar column='Id' varNameHasNull='n' meta='K' valueMin='-3'/>\n"
              "  </InputVars>\n"
              " </CFilterRows>\n");
}

}  // namespace
