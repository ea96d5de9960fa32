// Saving writeColumnarGel: each setting that differs from its default is written back in its
// fixed place and form, the file name last and relative to the graph's folder when inside it.
#include <gtest/gtest.h>

#include <QTextStream>

#include "CaseName.h"
#include "QrunSandbox.h"
#include "columnar/actions/WriteColumnarGel.h"

namespace {

// Each case pairs one graph element with the exact text save() must produce for it, spaces,
// attribute order and the final line end included.
struct SaveCase {
    const char* name;
    const char* element;
    const char* saved;
};

// The element's attributes may come in any order, but the saved text keeps one order: id and in,
// then version, then the settings, with file last. segmentSize='12.9' is saved as '12',
// writeAllRows='no' as '0' and advancedNaming='true' as '1'. Entities stay escaped, and a <v>
// without i is saved with i='0'. A '/graphs/...' file becomes relative because the test puts the
// graph at /graphs/g.xml.
const SaveCase kSaveCases[] = {
    {"DefaultsWriteOnlyTheFile", "<writeColumnarGel file='t.cgel'/>",
     "<writeColumnarGel version='3.19' file='t.cgel'/>\n"},
    {"DefaultValuesWrittenOutAreDropped",
     "<writeColumnarGel id='w' in='src:0' nThread='-1' nRowsInBlock='5000' columnStrategy='0' "
     "checkNameCollision='1' alwaysDelete='0' createDir='0' split='0' advancedNaming='0' "
     "segmentSize='100' splitVar='' writeAllRows='1' testCol='' testValue='' deleteTimeOut='1' "
     "file=''/>",
     "<writeColumnarGel id='w' in='src:0' version='3.19' file=''/>\n"},
    {"EverySettingInItsPlace",
     "<writeColumnarGel deleteTimeOut='0' testValue='v&apos;&lt;' testCol='t' writeAllRows='no' "
     "splitVar='k&amp;' segmentSize='12.9' advancedNaming='true' split='2' createDir='1' "
     "alwaysDelete='1' checkNameCollision='0' columnStrategy='2' nRowsInBlock='100' "
     "nThread='3' file='/abs/o&amp;.cgel'><v n='a&apos;' i='1'/><v n='b'/></writeColumnarGel>",
     "<writeColumnarGel version='3.19' nThread='3' nRowsInBlock='100' columnStrategy='2' "
     "checkNameCollision='0' alwaysDelete='1' createDir='1' split='2' advancedNaming='1' "
     "segmentSize='12' splitVar='k&amp;' writeAllRows='0' testCol='t' testValue='v&apos;&lt;' "
     "deleteTimeOut='0' file='/abs/o&amp;.cgel'>\n"
     "  <v n='a&apos;' i='1'/>\n"
     "  <v n='b' i='0'/>\n"
     "</writeColumnarGel>\n"},
    {"NonPositiveThreadCountIsNotWritten", "<writeColumnarGel nThread='0' split='1' file='t'/>",
     "<writeColumnarGel version='3.19' split='1' file='t'/>\n"},
    {"FileInsideTheGraphsFolderBecomesRelative",
     "<writeColumnarGel file='/graphs/out/t.cgel_quindara'/>",
     "<writeColumnarGel version='3.19' file='out/t.cgel_quindara'/>\n"},
};

class WriteSave : public ::testing::TestWithParam<SaveCase> {};

// The graph file /graphs/g.xml sets the folder that the FileInsideTheGraphsFolderBecomesRelative
// case needs.
TEST_P(WriteSave, WritesTheElementBackExactly) {
    const SaveCase& c = GetParam();
    GlobalParameters gp;
    gp.setGraphFile(QStringLiteral("/graphs/g.xml"));
    QString error;
    // If parsing fails the node is empty, and the parser's message is printed with the failed
    // assertion.
    const XMLNode node = XMLNode::parseString(QString::fromUtf8(c.element), &error);
    ASSERT_FALSE(node.isEmpty()) << error.toStdString();
    WriteColumnarGel action(node, &gp);
    // The stream lives in its own block so that it is destroyed, and so flushed into saved, before
    // the comparison.
    QString saved;
    {
        QTextStream out(&saved);
        action.save(out);
    }
    EXPECT_EQ(saved.toStdString(), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteSave, ::testing::ValuesIn(kSaveCases), CaseName());

// qrun builds the action from its graph element through the plug-in, and a saved graph saves the
// same.
TEST(WriteSaveThroughQrun, SavedGraphSavesTheSame) {
    // The sandbox runs the qrun program itself, so the action is built through the plug-in and not
    // constructed directly as in WriteSave.
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"),
                              "<Graph>\n  <CsvRead id='src' file='in.csv' types='K,U'/>\n"
                              "  <writeColumnarGel id='out' in='src' file='t.cgel' split='2' "
                              "splitVar='k' nRowsInBlock='10'>\n"
                              "    <v n='k' i='0'/>\n  </writeColumnarGel>\n</Graph>\n"));
    // With --save, qrun prints the graph to standard output, and the test expects exit status 0.
    const QrunSandbox::Result saved =
        sandbox.run({QStringLiteral("g.xml"), QStringLiteral("--save")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    // The graph's indentation is dropped, CsvRead gains version='1', and the writer's attributes
    // are reordered: nRowsInBlock comes before split, and file moves from third to last.
    EXPECT_EQ(saved.out.toStdString(),
              "<Graph>\n"
              "<CsvRead id='src' version='1' file='in.csv' types='K,U'/>\n"
              "<writeColumnarGel id='out' in='src' version='3.19' nRowsInBlock='10' split='2' "
              "splitVar='k' file='t.cgel'>\n"
              "  <v n='k' i='0'/>\n"
              "</writeColumnarGel>\n"
              "</Graph>\n");
    // Running the printed graph through --save again must give the same text, so saved output is a
    // fixed point.
    ASSERT_TRUE(sandbox.write(QStringLiteral("saved.xml"), saved.out));
    const QrunSandbox::Result resaved =
        sandbox.run({QStringLiteral("saved.xml"), QStringLiteral("--save")});
    EXPECT_EQ(resaved.out.toStdString(), saved.out.toStdString());
}

}  // namespace
