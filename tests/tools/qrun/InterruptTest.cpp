// An interrupt (SIGINT) stops a running graph cleanly: every action is closed, the CGel table
// being written is left marked incomplete, qrun warns and ends with status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include "QrunSandbox.h"
#include "TestThreads.h"

using ::testing::HasSubstr;

namespace {

constexpr int kRowsPerFeed = 50000;

QByteArray csvRows(int first, int count) {
    QByteArray text;
    for (int i = first; i < first + count; ++i)
        text += QByteArray::number(i) + ',' + QByteArray::number(i * 0.25) + '\n';
    return text;
}

TEST(QrunInterrupt, StopsTheRunAndLeavesTheTableBeingWrittenIncomplete) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(
        sandbox.write(QStringLiteral("run.xml"),
                      "<Graph>\n  <CsvRead id=\"a\" file=\"-\"/>\n"
                      "  <writeColumnarGel id=\"w\" in=\"a\" file=\"t.cgel\"/>\n</Graph>\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QRUN_PLUGIN"));
    QProcess qrun;
    qrun.setProcessEnvironment(env);
    qrun.setWorkingDirectory(sandbox.root());
    // On the harness's thread count, like every run through the sandbox: with more than one,
    // the reader and the writer run on threads of their own and both must stop.
    qrun.start(QStringLiteral(QRUN_PATH),
               {QStringLiteral("run.xml"), QStringLiteral("--log-json"), QStringLiteral("log.json"),
                QStringLiteral("--threads"), QString::number(testsupport::testThreadCount())});
    ASSERT_TRUE(qrun.waitForStarted());

    // Standard input never ends, so the run can only stop on the interrupt. Rows keep coming
    // after it so that qrun is reading, not waiting, when it notices.
    int next = 0;
    auto feed = [&] {
        qrun.write(csvRows(next, kRowsPerFeed));
        next += kRowsPerFeed;
        return qrun.waitForBytesWritten(10000);
    };
    qrun.write("id,x\n");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(feed()) << qrun.readAllStandardError().toStdString();
    // The pipe holds far less than what was written: qrun is running the graph.
    ASSERT_EQ(::kill(static_cast<pid_t>(qrun.processId()), SIGINT), 0);
    for (int i = 0; i < 600 && !qrun.waitForFinished(50); ++i) feed();
    ASSERT_EQ(qrun.state(), QProcess::NotRunning) << "no hang";

    EXPECT_EQ(qrun.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qrun.exitCode(), 1);
    const std::string err = qrun.readAllStandardError().toStdString();
    EXPECT_THAT(err, HasSubstr("WARNING [] the run was interrupted: files being written are left "
                               "incomplete"));
    EXPECT_THAT(err, ::testing::Not(HasSubstr("ERROR"))) << "a stop is not a failure";
    const QByteArray head = sandbox.read(QStringLiteral("t.cgel")).left(5);
    ASSERT_EQ(head.size(), 5);
    EXPECT_EQ(head[4], 0) << "complete flag";

    // Both actions were closed and said what they did.
    QStringList actions;
    for (const QByteArray& line : sandbox.read(QStringLiteral("log.json")).split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(QStringLiteral("level")).toInt() == 3)
            actions << object.value(QStringLiteral("action")).toString();
    }
    EXPECT_EQ(actions, (QStringList{QStringLiteral("a"), QStringLiteral("w")}));
}

}  // namespace
