// Removing an earlier output file: a locked file (here a non-empty folder, which no one can
// remove as a file) is retried after each wait, at most deleteTimeOut times, and given up at
// once when the run is stopped. The waits are simulated.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "WriteGraphRun.h"
#include "columnar/actions/PreviousFileRemover.h"
#include "host/ActionItem.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives the remover an owner with an errorFlag and the global parameters; its other members do
// nothing.
class Owner : public ActionItem {
  public:
    explicit Owner(GlobalParameters* gp) : ActionItem(XMLNode::emptyNode(), gp) {}
    QString getTypeName() const override { return QStringLiteral("Owner"); }
    void save(QTextStream&) override {}
    void start() override {}
    ActionItem* newInstance(XMLNode, GlobalParameters*) const override { return nullptr; }
};

class PreviousFileRemoverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Starts each test in the running state, so the remover does not see a stopped run from
        // the first check.
        gp_.setRunningState(GlobalParameters::Running);
    }

    QString name() const { return dir_.filePath(QStringLiteral("t.cgel")); }
    // Turns the target into a folder that holds a file, so removing it as a file fails until
    // unlock deletes the folder.
    void lock() const {
        ASSERT_TRUE(QDir().mkpath(name()));
        QFile keep(name() + QStringLiteral("/keep"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    }
    void unlock() const { QDir(name()).removeRecursively(); }
    LoggedMessage warning() const {
        return {2, QStringLiteral("Warning: File '%1' is locked. Waiting for the file to unlock...")
                       .arg(name())};
    }
    LoggedMessage error() const {
        return {1, QStringLiteral("Error: Cannot delete previous file '%1'.").arg(name())};
    }

    QTemporaryDir dir_;
    GlobalParameters gp_;
    Owner owner_{&gp_};
    LogCapture sink_;
    int waits_ = 0;
};

TEST_F(PreviousFileRemoverTest, RemovesAnUnlockedFileWithoutWaiting) {
    QFile file(name());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (int pass = 0; pass < 2; ++pass) {  // the second time there is nothing to remove
        // On the second pass no file exists; remove still returns true, and nothing waits or logs.
        EXPECT_TRUE(PreviousFileRemover(owner_, 3, [&] { ++waits_; }).remove(name()));
        EXPECT_FALSE(QFile::exists(name()));
    }
    EXPECT_EQ(waits_, 0);
    EXPECT_THAT(sink_.log, IsEmpty());
}

TEST_F(PreviousFileRemoverTest, WaitsEachSecondUpToTheTimeOutThenFailsTheRun) {
    lock();
    // Time-outs of 0 and -1 give no waits (std::max with 0), and 3 gives three. The state and flag
    // are reset before each time-out because the previous failure left them set.
    for (const int timeOut : {0, -1, 3}) {
        SCOPED_TRACE(timeOut);
        sink_.log.clear();
        waits_ = 0;
        gp_.setRunningState(GlobalParameters::Running);
        owner_.errorFlag = false;
        EXPECT_FALSE(PreviousFileRemover(owner_, timeOut, [&] { ++waits_; }).remove(name()));
        EXPECT_EQ(waits_, std::max(timeOut, 0));
        EXPECT_THAT(sink_.log, ElementsAre(warning(), error()));
        EXPECT_EQ(gp_.runningState(), GlobalParameters::Failed);
        EXPECT_TRUE(owner_.errorFlag);
    }
}

TEST_F(PreviousFileRemoverTest, AFileUnlockedDuringTheWaitsIsRemoved) {
    lock();
    auto wait = [&] {
        // Unlocks on the second wait. The retry after that wait succeeds and logs the level-3
        // note.
        if (++waits_ == 2) unlock();
    };
    EXPECT_TRUE(PreviousFileRemover(owner_, 5, wait).remove(name()));
    EXPECT_EQ(waits_, 2);
    EXPECT_THAT(sink_.log, ElementsAre(warning(), LoggedMessage{3, "File is unlocked!"}));
    EXPECT_EQ(gp_.runningState(), GlobalParameters::Running);
}

TEST_F(PreviousFileRemoverTest, AStoppedRunGivesUpWithoutAnError) {
    lock();
    auto wait = [&] {
        ++waits_;
        // The run turns to stopping during the first wait. The remover then returns false after
        // that single wait, logs no error and leaves errorFlag unset.
        gp_.setRunningState(GlobalParameters::Stopping);
    };
    EXPECT_FALSE(PreviousFileRemover(owner_, 5, wait).remove(name()));
    EXPECT_EQ(waits_, 1);
    EXPECT_THAT(sink_.log, ElementsAre(warning()));
    EXPECT_FALSE(owner_.errorFlag);
}

}  // namespace
