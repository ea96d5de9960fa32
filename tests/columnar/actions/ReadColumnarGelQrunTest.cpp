// ReadColumnarGel through qrun and the plug-in: the example graphs, and the exit status of a
// read that meets a corrupted block with and without skipCorruptedBlocks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "QrunSandbox.h"

namespace {

QByteArray fileBytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ReadColumnarGelQrun, ExampleReadsTheVisitsBackThroughItsFilter) {
    QrunSandbox sandbox;
    const QString examples = QStringLiteral(QUINDARA_SOURCE_DIR "/examples/");
    for (const char* name : {"visits_cgel.xml", "visits_read.xml", "data/visits.csv"}) {
        ASSERT_TRUE(sandbox.write(QString::fromLatin1(name), fileBytes(examples + name)));
    }
    ASSERT_EQ(sandbox.run({QStringLiteral("visits_cgel.xml")}).exitCode, 0);
    const QrunSandbox::Result result = sandbox.run({QStringLiteral("visits_read.xml")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The blocks whose largest visit count is 10 or less (or missing) are left out.
    EXPECT_EQ(result.out,
              "day,city,visits,spent\n"
              "20240101,Lyon,12,340.5\n20240101,Nantes,7,120\n20240101,Paris,31,\n"
              "20240102,Lille,4,88.25\n20240102,Lyon,15,402\n"
              "20240103,Nantes,9,150.75\n20240103,Paris,28,990\n");
}

TEST(ReadColumnarGelQrun, ExitStatusFollowsTheRunNotTheLogLevel) {
    QrunSandbox sandbox;
    QByteArray csv = "k,x\n";
    for (int r = 0; r < 30; ++r)
        csv += QByteArray::number(r) + ',' + QByteArray::number(r * 2) + '\n';
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), csv));
    ASSERT_TRUE(sandbox.write(
        QStringLiteral("w.xml"),
        "<Graph><CsvRead id='src' file='in.csv' types='K,F'/>"
        "<writeColumnarGel id='w' in='src' file='t.cgel' nRowsInBlock='10'/></Graph>"));
    ASSERT_EQ(sandbox.run({QStringLiteral("w.xml")}).exitCode, 0);
    QByteArray set = sandbox.read(QStringLiteral("t.000.cs"));
    set[12] = char(set[12] ^ 0x08);
    ASSERT_TRUE(sandbox.write(QStringLiteral("t.000.cs"), set));

    for (const bool skip : {true, false}) {
        ASSERT_TRUE(sandbox.write(
            QStringLiteral("r.xml"),
            QStringLiteral("<Graph><ReadColumnarGel id='r' fileName='t.cgel' "
                           "skipCorruptedBlocks='%1'/><CsvWrite id='o' in='r' file='-'/></Graph>")
                .arg(skip ? 1 : 0)
                .toUtf8()));
        const QrunSandbox::Result result = sandbox.run({QStringLiteral("r.xml")});
        EXPECT_EQ(result.exitCode, skip ? 0 : 1) << result.err.toStdString();
        EXPECT_EQ(result.errLines(QStringLiteral("ERROR ")).size(), 1) << result.err.toStdString();
        // The first block is corrupted: skipped, the other 20 rows and the header come out.
        EXPECT_EQ(result.out.count('\n'), skip ? 21 : 0);
    }
}

}  // namespace
