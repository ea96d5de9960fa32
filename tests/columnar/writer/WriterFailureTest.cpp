// ColumnarHDWriter failures: a write that fails midway (I/O error or full disk, on a column-set
// file or on the main file) and an exception on a worker thread all end in one clear error,
// no hang, complete flag 0, and a file whose blocks up to the last record on disk read back.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>

#include "CgelTestReader.h"
#include "WriterTestTable.h"

namespace cgeltest {
namespace {

struct FailureCase {
    const char* name;
    const char* faultSuffix;  // "" for none
    std::int64_t faultAfterBytes;
    int faultErrno;
    std::int64_t throwAtBlock;
    const char* message;
    // Blocks written whole before the failure: each keeps its record, also those still in
    // the record buffers when the run stopped.
    std::size_t minBlocksOnDisk;
};

class WriterFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriterFailure, StopsWithAClearErrorAndAnIncompleteFile) {
    const FailureCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("t.cgel");
    const TestTable table = sampleTable(20000, SortInfos::kAscending);
    WriteOptions options;
    options.blockSize = 1;  // a record per row, a chunk per 1000 rows
    options.memoryMiB = 0;
    options.threads = 2;
    options.hooks.faultFileSuffix = c.faultSuffix;
    options.hooks.faultAfterBytes = c.faultAfterBytes;
    options.hooks.faultErrno = c.faultErrno;
    options.hooks.throwAtBlock = c.throwAtBlock;
    CapturedLog log;
    const WriteResult r = writeTable(table, file, options);
    ASSERT_TRUE(r.opened);
    EXPECT_LT(r.rowsAccepted, table.rows());
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(log.all().contains(c.message)) << log.all().toStdString();
    EXPECT_TRUE(log.all().contains(dir.path())) << log.all().toStdString();

    ReadTable t;
    if (c.faultAfterBytes >= 0 && c.faultAfterBytes < 29 && QString(c.faultSuffix) == "t.cgel") {
        // The header itself did not fit: nothing there reads as a table.
        EXPECT_EQ(QFileInfo(file).size(), c.faultAfterBytes);
        EXPECT_NE(readTable(file, t, true), "");
        return;
    }
    ASSERT_EQ(readTable(file, t, true), "");
    EXPECT_FALSE(t.complete);
    EXPECT_FALSE(t.endMarker);
    EXPECT_GE(t.blocks, c.minBlocksOnDisk);
    // What was read is the table's first rows.
    const std::vector<ColumnValues> expected = expectedColumns(table, {});
    for (std::size_t col = 0; col < expected.size(); ++col) {
        const ColumnValues& got = t.columns[col];
        const std::size_t n = got.type == 'U' ? got.texts.size() : got.words.size();
        EXPECT_EQ(n, t.blocks);
        if (got.type == 'U') {
            EXPECT_TRUE(
                std::equal(got.texts.begin(), got.texts.end(), expected[col].texts.begin()));
        } else {
            EXPECT_TRUE(
                std::equal(got.words.begin(), got.words.end(), expected[col].words.begin()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriterFailure,
    ::testing::Values(
        FailureCase{"IoErrorOnColumnSetFile", ".000.cs", 150000, EIO, -1, "Input/output error",
                    1000},
        FailureCase{"DiskFullOnColumnSetFile", ".000.cs", 150000, ENOSPC, -1,
                    "No space left on device", 1000},
        FailureCase{"IoErrorOnMainFileChunk", "t.cgel", 9000, EIO, -1, "Input/output error", 0},
        FailureCase{"DiskFullOnMainFileHeader", "t.cgel", 10, ENOSPC, -1, "Out of disk space", 0},
        FailureCase{"ExceptionOnWorker", "", -1, 0, 2500, "out of memory while compressing", 2000}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A real full disk: a small tmpfs (needs the right to mount, else skipped).
TEST(WriterDiskFull, SmallTmpfsFillsUp) {
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const QString file = dir.filePath("full.cgel");
    WriteOptions options;
    options.blockSize = 200;
    CapturedLog log;
    const WriteResult r = writeTable(sampleTable(40000, 0), file, options);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(5);
    f.close();
    ::umount(mountPoint.constData());
    EXPECT_TRUE(r.failed);
    EXPECT_LT(r.rowsAccepted, 40000u);
    EXPECT_TRUE(log.all().contains("No space left on device")) << log.all().toStdString();
    ASSERT_EQ(head.size(), 5);
    EXPECT_EQ(head[4], 0);  // complete flag
}

}  // namespace
}  // namespace cgeltest
