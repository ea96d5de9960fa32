// Runs whose output cannot be written (a full disk, a device that takes no bytes, a target
// another writer is writing) or that fail upstream: status 1 with an error naming the file and the
// system's reason, a CSV target never replaced by part of its rows (they stay beside it in
// `<file>.incomplete`, as many as the message says), a CGel table left marked incomplete, and no
// side file beside a device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

#include "CaseName.h"
#include "QrunSandbox.h"

namespace {

using ::testing::HasSubstr;

// A folder of the sandbox that holds only about `bytes` bytes: a tmpfs when the test may mount
// one (as root), else qrun gets a file-size limit, so its writes past it fail all the same.
class SmallDisk {
  public:
    SmallDisk(const QrunSandbox& sandbox, const QString& folder, qint64 bytes)
        : mountPoint_(QFile::encodeName(sandbox.path(folder))) {
        QDir().mkpath(sandbox.path(folder));
        const QByteArray size = "size=" + QByteArray::number(bytes);
        mounted_ = ::mount("tmpfs", mountPoint_.constData(), "tmpfs", 0, size.constData()) == 0;
        if (!mounted_) options_.maxFileBytes = bytes;
    }
    ~SmallDisk() {
        if (mounted_) ::umount(mountPoint_.constData());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const QrunSandbox::RunOptions& options() const { return options_; }
    std::string reason() const { return mounted_ ? "No space left on device" : "File too large"; }

  private:
    QByteArray mountPoint_;
    bool mounted_ = false;
    QrunSandbox::RunOptions options_;
};

// A CSV file of `rows` rows that CsvWrite writes back byte for byte (texts only).
QByteArray wideCsv(int rows) {
    QByteArray csv = "id,value,note\n";
    for (int i = 0; i < rows; ++i)
        csv += QByteArray::number(i) + ',' + QByteArray::number(i * 3.5) + ",row " +
               QByteArray::number(i) + " with some padding to make it longer\n";
    return csv;
}

QString graph(const QString& target) {
    return QStringLiteral(
               "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n"
               "  <CsvWrite id=\"w\" in=\"a\" file=\"%1\"/>\n</Graph>\n")
        .arg(target);
}

// The row count a CsvWrite message gives ("the N rows written").
int rowsNamed(const QString& line) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("the (\\d+) rows written")).match(line);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST(CsvWriteFailure, AFullDiskKeepsTheEarlierFileAndSetsTheWrittenRowsAside) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    SmallDisk disk(sandbox, QStringLiteral("disk"), 1500 * 1024);
    const QByteArray input = wideCsv(40000);  // about 2.7 MB
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), input));
    ASSERT_TRUE(sandbox.write(QStringLiteral("disk/out.csv"), "earlier\n"));
    ASSERT_TRUE(
        sandbox.write(QStringLiteral("g.xml"), graph(QStringLiteral("disk/out.csv")).toUtf8()));

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")}, disk.options());

    ASSERT_TRUE(result.finished) << "no hang";
    EXPECT_EQ(result.exitCode, 1);
    const QStringList errors = result.errLines(QStringLiteral("ERROR [w] "));
    ASSERT_EQ(errors.size(), 1) << result.err.toStdString();
    const std::string error = errors.front().toStdString();
    EXPECT_THAT(error,
                HasSubstr("'" + sandbox.path(QStringLiteral("disk/out.csv")).toStdString() + "'"));
    EXPECT_THAT(error, HasSubstr(disk.reason()));
    EXPECT_EQ(sandbox.read(QStringLiteral("disk/out.csv")), QByteArray("earlier\n"));
    // The side file holds whole rows, the first ones, as many as the message says.
    const QByteArray aside = sandbox.read(QStringLiteral("disk/out.csv.incomplete"));
    ASSERT_FALSE(aside.isEmpty()) << error;
    EXPECT_TRUE(aside.endsWith('\n'));
    EXPECT_EQ(input.left(aside.size()), aside);
    EXPECT_EQ(rowsNamed(errors.front()), aside.count('\n') - 1) << error;
}

TEST(CsvWriteFailure, AnUpstreamFailureKeepsTheEarlierFileAndSetsTheRowsAside) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a,b\n1,2\n3,4\n5,6\n7\n8,9\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("out.csv"), "earlier\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"), graph(QStringLiteral("out.csv")).toUtf8()));

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errLines(QStringLiteral("ERROR [a] ")).size(), 1) << result.err.toStdString();
    const QStringList warnings = result.errLines(QStringLiteral("WARNING [w] "));
    ASSERT_EQ(warnings.size(), 1) << result.err.toStdString();
    EXPECT_EQ(rowsNamed(warnings.front()), 3) << warnings.front().toStdString();
    EXPECT_EQ(sandbox.read(QStringLiteral("out.csv")), QByteArray("earlier\n"));
    EXPECT_EQ(sandbox.read(QStringLiteral("out.csv.incomplete")),
              QByteArray("a,b\n1,2\n3,4\n5,6\n"));
}

// Two writers of one target, spelled two ways, in one run: the second cannot open it, so the
// run fails before any row and the earlier file stays whole. (Sharing one side file, both
// wrote into it and the first to finish put the mix in place of the target.)
TEST(CsvWriteFailure, TwoWritersOfOneFileFailTheRunAndKeepTheEarlierFile) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), wideCsv(2000)));
    ASSERT_TRUE(sandbox.write(QStringLiteral("out.csv"), "earlier\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"),
                              "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n"
                              "  <CsvWrite id=\"w1\" in=\"a\" file=\"out.csv\"/>\n"
                              "  <CsvWrite id=\"w2\" in=\"a\" file=\"./out.csv\"/>\n</Graph>\n"));

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    const QStringList errors = result.errLines(QStringLiteral("ERROR [w"));
    ASSERT_EQ(errors.size(), 1) << result.err.toStdString();
    EXPECT_THAT(errors.front().toStdString(), HasSubstr("another writer is writing it"));
    EXPECT_EQ(sandbox.read(QStringLiteral("out.csv")), QByteArray("earlier\n"));
    EXPECT_FALSE(sandbox.exists(QStringLiteral("out.csv.incomplete")));
}

// The side file of a writer in another process is left alone; once that writer is gone, a
// run empties the stale side file before writing its own rows.
TEST(CsvWriteFailure, ASideFileAnotherProcessWritesIsLeftAlone) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a,b\n1,2\n"));
    const QByteArray other(10000, 'x');
    ASSERT_TRUE(sandbox.write(QStringLiteral("out.csv.incomplete"), other));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"), graph(QStringLiteral("out.csv")).toUtf8()));
    const int otherWriter =
        ::open(QFile::encodeName(sandbox.path(QStringLiteral("out.csv.incomplete"))).constData(),
               O_WRONLY | O_CLOEXEC);
    ASSERT_GE(otherWriter, 0);
    ASSERT_EQ(::flock(otherWriter, LOCK_EX), 0);

    const QrunSandbox::Result whileLocked = sandbox.run({QStringLiteral("g.xml")});

    ASSERT_TRUE(whileLocked.finished);
    EXPECT_EQ(whileLocked.exitCode, 1);
    const QStringList errors = whileLocked.errLines(QStringLiteral("ERROR [w] "));
    ASSERT_EQ(errors.size(), 1) << whileLocked.err.toStdString();
    EXPECT_THAT(errors.front().toStdString(), HasSubstr("another writer is writing it"));
    EXPECT_EQ(sandbox.read(QStringLiteral("out.csv.incomplete")), other);
    EXPECT_FALSE(sandbox.exists(QStringLiteral("out.csv")));

    ::close(otherWriter);
    const QrunSandbox::Result afterwards = sandbox.run({QStringLiteral("g.xml")});

    ASSERT_TRUE(afterwards.finished);
    EXPECT_EQ(afterwards.exitCode, 0) << afterwards.err.toStdString();
    EXPECT_EQ(sandbox.read(QStringLiteral("out.csv")), QByteArray("a,b\n1,2\n"));
    EXPECT_FALSE(sandbox.exists(QStringLiteral("out.csv.incomplete")));
}

struct DeviceCase {
    const char* name;
    const char* file;        // CsvWrite's target
    const char* stdoutFile;  // where qrun's standard output goes
};

class CsvWriteToFullDevice : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(CsvWriteToFullDevice, FailsWithTheReasonAndLeavesNoSideFile) {
    const DeviceCase& c = GetParam();
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a,b\n1,2\n"));  // far below any buffer
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"), graph(c.file).toUtf8()));
    QrunSandbox::RunOptions options;
    options.stdoutFile = c.stdoutFile;

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")}, options);

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    const QStringList errors = result.errLines(QStringLiteral("ERROR [w] "));
    ASSERT_EQ(errors.size(), 1) << result.err.toStdString();
    EXPECT_THAT(errors.front().toStdString(), HasSubstr("No space left on device"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/full.incomplete")));
    EXPECT_FALSE(sandbox.exists(QStringLiteral("-.incomplete")));
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvWriteToFullDevice,
                         ::testing::Values(DeviceCase{"FullDevice", "/dev/full", ""},
                                           DeviceCase{"StandardOutputOnFullDevice", "-",
                                                      "/dev/full"}),
                         CaseName());

// The writer deletes an earlier table of the same name first; on a full disk what it leaves
// is marked incomplete: refused by a plain read, a prefix of the rows with readIncompleteFile.
TEST(CgelWriteFailure, AFullDiskLeavesAnIncompleteTableThatReadsAsAPrefix) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    SmallDisk disk(sandbox, QStringLiteral("disk"), 256 * 1024);
    const QByteArray input = wideCsv(40000);
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), input));
    ASSERT_TRUE(sandbox.write(QStringLiteral("disk/t.cgel"), "an earlier table\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("write.xml"),
                              "<Graph>\n  <CsvRead id=\"a\" file=\"in.csv\"/>\n"
                              "  <writeColumnarGel id=\"w\" in=\"a\" file=\"disk/t.cgel\" "
                              "nRowsInBlock=\"10\"/>\n</Graph>\n"));
    const QString read = QStringLiteral(
        "<Graph>\n  <ReadColumnarGel id=\"r\" fileName=\"disk/t.cgel\" "
        "readIncompleteFile=\"%1\"/>\n  <CsvWrite id=\"o\" in=\"r\" file=\"out.csv\"/>\n"
        "</Graph>\n");
    ASSERT_TRUE(sandbox.write(QStringLiteral("plain.xml"), read.arg(0).toUtf8()));
    ASSERT_TRUE(sandbox.write(QStringLiteral("incomplete.xml"), read.arg(1).toUtf8()));

    // Small blocks and a small memory budget: block records reach the main file in several
    // chunks while the column-set file fills the disk.
    const QrunSandbox::Result written =
        sandbox.run({QStringLiteral("write.xml"), QStringLiteral("--memory"), QStringLiteral("1")},
                    disk.options());

    ASSERT_TRUE(written.finished) << "no hang";
    EXPECT_EQ(written.exitCode, 1);
    const QStringList errors = written.errLines(QStringLiteral("ERROR [w] "));
    ASSERT_GE(errors.size(), 1) << written.err.toStdString();
    EXPECT_THAT(written.err.toStdString(), HasSubstr(disk.reason()));
    EXPECT_THAT(errors.front().toStdString(),
                HasSubstr(sandbox.path(QStringLiteral("disk/t.")).toStdString()));
    const QByteArray head = sandbox.read(QStringLiteral("disk/t.cgel")).left(5);
    ASSERT_EQ(head.size(), 5);
    EXPECT_EQ(head[4], 0) << "complete flag";

    const QrunSandbox::Result plain = sandbox.run({QStringLiteral("plain.xml")});
    ASSERT_TRUE(plain.finished);
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.errLines(QStringLiteral("ERROR [r] ")).size(), 1) << plain.err.toStdString();

    const QrunSandbox::Result prefix = sandbox.run({QStringLiteral("incomplete.xml")});
    ASSERT_TRUE(prefix.finished);
    EXPECT_EQ(prefix.exitCode, 0) << prefix.err.toStdString();
    const QByteArray rows = sandbox.read(QStringLiteral("out.csv"));
    EXPECT_EQ(input.left(rows.size()), rows) << prefix.err.toStdString();
    std::printf("rows delivered from the incomplete table: %lld of 40000\n",
                static_cast<long long>(rows.count('\n') - 1));
}

}  // namespace
