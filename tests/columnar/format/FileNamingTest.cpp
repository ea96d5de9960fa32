// Column-set file names and the "_quindara" retry names.
#include <gtest/gtest.h>

#include "columnar/format/FileNaming.h"

namespace cgel {
namespace {

// A trailing "_quindara", matched case-sensitively, moves onto the set file name. The last dot of
// the final path part is replaced by a number of at least three digits plus ".cs"; without such a
// dot the suffix is appended.
TEST(FileNaming, ColumnSetFileNames) {
    struct Row {
        const char* main;
        int set;
        const char* expected;
    };
    const Row rows[] = {
        {"sales.cgel_quindara", 0, "sales.000.cs_quindara"},
        {"sales.cgel_quindara", 1, "sales.001.cs_quindara"},
        {"sales.cgel", 2, "sales.002.cs"},
        {"sales.cgel", 1000, "sales.1000.cs"},
        {"dir.v2/sales", 0, "dir.v2/sales.000.cs"},  // the dot is in a folder name
        {"dir.v2\\sales", 0, "dir.v2\\sales.000.cs"},
        {"/data/a.b.cgel", 7, "/data/a.b.007.cs"},              // cut at the last dot only
        {"tablequindara", 0, "tablequindara.000.cs_quindara"},  // ends with "quindara", no dot
        {"sales.cgel_QUINDARA", 0, "sales.000.cs"},             // case-sensitive
    };
    for (const Row& row : rows) {
        EXPECT_EQ(columnSetFileName(QString::fromUtf8(row.main), row.set),
                  QString::fromUtf8(row.expected))
            << row.main << " set " << row.set;
    }
}

// For a main file the retry name adds or removes "_quindara". For a set file it only removes it,
// and gives a null QString if the suffix is absent.
TEST(FileNaming, RetryNames) {
    const QString main = QStringLiteral("out/sales.cgel");
    EXPECT_EQ(retryFileName(main, CgelFileRole::kMainFile), main + "_quindara");
    EXPECT_EQ(retryFileName(main + "_quindara", CgelFileRole::kMainFile), main);
    EXPECT_EQ(
        retryFileName(QStringLiteral("out/sales.000.cs_quindara"), CgelFileRole::kColumnSetFile),
        QStringLiteral("out/sales.000.cs"));
    EXPECT_TRUE(
        retryFileName(QStringLiteral("out/sales.000.cs"), CgelFileRole::kColumnSetFile).isNull());
    EXPECT_EQ(retryFileName(QStringLiteral("x_QUINDARA"), CgelFileRole::kMainFile),
              QStringLiteral("x_QUINDARA_quindara"));
}

}  // namespace
}  // namespace cgel
