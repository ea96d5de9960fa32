// load(filename): reading the number of a small file, the byte-order marks, missing files, the
// owner's file expansion and the muparserx cache.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "EngineHarness.h"
#include "functions/LoadFunction.h"

namespace functionstest {
namespace {

class Load : public ::testing::Test {
  protected:
    // Creates or overwrites the file in the temporary directory and returns its full path; a
    // failed open only logs.
    QString write(const char* name, const QByteArray& bytes) {
        const QString path = directory_.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The path is placed between double quotes as the single argument of load.
    std::string quoted(const QString& path) { return "load(\"" + path.toStdString() + "\")"; }
    QTemporaryDir directory_;
};

// A little-endian byte-order mark, then each ASCII character followed by a zero byte; only ASCII
// input gives valid UTF-16 this way.
QByteArray utf16Little(const char* ascii) {
    QByteArray bytes("\xFF\xFE", 2);
    for (const char* c = ascii; *c; ++c) {
        bytes.append(*c);
        bytes.append('\0');
    }
    return bytes;
}

TEST_F(Load, FileContents) {
    // Leading blanks are skipped and text after the number ignored; a file without a number gives
    // 0. In "long", 38 blanks plus "123456" are cut at 40 bytes, leaving "12"; in "nul" reading
    // stops at the zero byte, giving 4.
    const struct {
        const char* name;
        QByteArray bytes;
        double expected;
    } cases[] = {
        {"line", QByteArray("12.5\n"), 12.5},
        {"blanks", QByteArray("  \t-3e2 rest"), -300},
        {"utf8",
         QByteArray("\xEF\xBB\xBF"
                    "7.25"),
         7.25},
        {"utf16", utf16Little(" 3.5\r\n"), 3.5},
        {"utf16text", utf16Little("abc"), 0},
        {"text", QByteArray("abc"), 0},
        {"empty", QByteArray(), 0},
        {"long", QByteArray(38, ' ') + QByteArray("123456"), 12},  // only 40 bytes are read
        {"nul",
         QByteArray("4\0"
                    "5",
                    3),
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadfunction::readNumberFile(write(c.name, c.bytes)), c.expected);
    }
    // A missing file and an empty path both give -1, unlike a readable file without a number,
    // which gives 0.
    EXPECT_EQ(loadfunction::readNumberFile(directory_.filePath(QStringLiteral("absent"))), -1.0);
    EXPECT_EQ(loadfunction::readNumberFile(QString()), -1.0);
}

TEST_F(Load, BothEnginesExpandTheNameWithTheOwner) {
    write("n.txt", "41.5");
    EngineHarness engines;
    // The relative name "n.txt" is looked up beside this graph file, which the owner action
    // reaches through the parameters.
    engines.parameters.setGraphFile(directory_.filePath(QStringLiteral("graph.xml")));
    EXPECT_EQ(engines.mixed("load(\"n.txt\")").number, 41.5);
    EXPECT_EQ(engines.numeric("load(\"n.txt\")").number, 41.5);
    EXPECT_EQ(engines.mixed("load(\"absent.txt\")").number, -1);
    EXPECT_EQ(engines.numeric("load(\"absent.txt\")").number, -1);
    // A null text argument counts like a missing file.
    EXPECT_EQ(engines.mixed("load(_nullS)").number, -1);
}

TEST_F(Load, MixedEngineReadsAFileOncePerEnvironment) {
    const QString path = write("n.txt", "1");
    const QString later = directory_.filePath(QStringLiteral("later.txt"));
    EngineHarness engines;
    mup::ParserX& parser = engines.mixedParser();
    parser.SetExpr(quoted(path) + " + " + quoted(later));
    // n.txt holds 1 and later.txt does not exist yet, so the sum is 1 + -1.
    EXPECT_EQ(parser.Eval().GetFloat(), 0.0);  // 1 + -1

    write("n.txt", "5");
    write("later.txt", "7");
    // Both files changed, but the values read at the first Eval are kept, so the sum is still 0.
    EXPECT_EQ(parser.Eval().GetFloat(), 0.0);
    // The clones made for another expression of the same environment share the cache.
    parser.SetExpr(quoted(later));
    EXPECT_EQ(parser.Eval().GetFloat(), -1.0);

    EngineHarness fresh;
    // A new harness has its own environment and cache, so it reads the file's current 5.
    EXPECT_EQ(fresh.mixed(quoted(path)).number, 5.0);
}

}  // namespace
}  // namespace functionstest
