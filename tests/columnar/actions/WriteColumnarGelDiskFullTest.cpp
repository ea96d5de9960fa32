// A full disk under qrun: the run fails with an error naming the file and exit status 1, ends
// (no endless retry), and the main file keeps complete flag 0. Needs the right to mount a small
// tmpfs, else skipped.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>

#include "CaseName.h"
#include "QrunSandbox.h"

namespace {

constexpr int kRunFailed = 1;

// Unmounts the tmpfs when the test ends, however it ends.
class TmpfsMount {
  public:
    explicit TmpfsMount(const QString& folder, const char* options)
        : point_(QFile::encodeName(folder)) {
        mounted_ = ::mount("tmpfs", point_.constData(), "tmpfs", 0, options) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount(point_.constData());
    }
    bool mounted() const { return mounted_; }

  private:
    QByteArray point_;
    bool mounted_ = false;
};

struct DiskFullCase {
    const char* name;
    const char* rowsPerBlock;
    const char* message;  // the action's message, "{file}" the main file; null: any naming it
};

// With blocks larger than the input the only block is written while the table is closed.
const DiskFullCase kDiskFullCases[] = {
    {"WhileWritingRows", "1000", nullptr},
    {"WhileClosing", "100000", "ERROR [out] Writing file '{file}' failed: it is left incomplete."},
};

class WriteDiskFull : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(WriteDiskFull, FailsTheRunWithExitStatus1AndLeavesTheFileIncomplete) {
    const DiskFullCase& c = GetParam();
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.write(QStringLiteral("full/.keep"), ""));
    TmpfsMount tmpfs(sandbox.path(QStringLiteral("full")), "size=256k");
    if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";

    // Random numbers do not compress: 40000 of them cannot fit in 256 KiB.
    QByteArray csv = "id,x\n";
    QRandomGenerator random(7);
    for (int i = 0; i < 40000; ++i)
        csv += QByteArray::number(i) + ',' + QByteArray::number(random.generateDouble(), 'g', 17) +
               '\n';
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), csv));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"),
                              "<Graph>\n  <CsvRead id='src' file='in.csv' types='K,F'/>\n"
                              "  <writeColumnarGel id='out' in='src' file='full/t.cgel' "
                              "nThread='2' nRowsInBlock='" +
                                  QByteArray(c.rowsPerBlock) + "'/>\n</Graph>\n"));

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")});

    ASSERT_TRUE(result.finished) << "qrun did not end";
    EXPECT_EQ(result.exitCode, kRunFailed) << result.err.toStdString();
    const QString mainFile = sandbox.path(QStringLiteral("full/t.cgel"));
    // The action names the table that failed, whether the writer failed on a row or at close.
    const QStringList errors = result.errLines(QStringLiteral("ERROR [out] "));
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const QString& line) {
        return line.contains(QStringLiteral("'%1'").arg(mainFile));
    })) << result.err.toStdString();
    if (c.message) {
        EXPECT_TRUE(errors.contains(QString::fromLatin1(c.message).replace("{file}", mainFile)))
            << result.err.toStdString();
    }
    EXPECT_TRUE(result.err.contains("No space left on device") ||
                result.err.contains("Out of disk space"))
        << result.err.toStdString();
    const QByteArray head = sandbox.read(QStringLiteral("full/t.cgel")).left(5);
    ASSERT_EQ(head.size(), 5);
    EXPECT_EQ(head[4], 0);  // complete flag
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteDiskFull, ::testing::ValuesIn(kDiskFullCases), CaseName());

}  // namespace
