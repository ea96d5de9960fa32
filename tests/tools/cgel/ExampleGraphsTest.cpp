// The orders example graphs that the README walks through, run with the built qrun, and the
// README's qrun and cgel examples.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "QrunSandbox.h"

namespace {

QByteArray fileBytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the built qrun in the sandbox; its standard output, or "exit N: error" on a failure.
std::string runQrun(const QrunSandbox& sandbox, const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory(sandbox.root());
    process.start(QStringLiteral(QRUN_BINARY), args);
    if (!process.waitForFinished(60000)) return "did not finish";
    if (process.exitCode() != 0)
        return "exit " + std::to_string(process.exitCode()) + ": " +
               process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

TEST(ExampleGraphs, OrdersAreWrittenThenReadBackThroughTheBlockFilter) {
    QrunSandbox sandbox;
    const QString examples = QStringLiteral(SOURCE_DIR "/examples/");
    for (const char* name : {"orders_cgel.xml", "orders_read.xml", "data/orders.csv"})
        ASSERT_TRUE(sandbox.write(name, fileBytes(examples + name))) << name;

    EXPECT_EQ(runQrun(sandbox, {"orders_cgel.xml"}),
              "id,day,city,quantity,price,total\n"
              "1,20240101,Lyon,2,12.5,25\n"
              "3,20240101,Nantes,10,19.9,199\n"
              "6,20240102,Paris,40,7.25,290\n"
              "8,20240103,Lyon,6,4,24\n"
              "9,20240103,Paris,2,150,300\n"
              "11,20240104,Lyon,12,3.5,42\n");
    EXPECT_EQ(runQrun(sandbox, {"orders_read.xml"}),
              "day,id,quantity,price,total,city\n"
              "20240102,6,40,7.25,290,Paris\n"
              "20240103,8,6,4,24,Lyon\n"
              "20240103,9,2,150,300,Paris\n"
              "20240104,11,12,3.5,42,Lyon\n");

    const QrunSandbox::Result cat =
        sandbox.run({"cat", "out/orders.cgel_quindara", "--columns", "id,city,total",
                     "--block-where", "total_min >= 40"});
    EXPECT_EQ(cat.exitCode, 0) << cat.err.toStdString();
    EXPECT_EQ(cat.out.toStdString(), "id,city,total\n9,Paris,300\n11,Lyon,42\n");

    // The README's qrun example: a parameter from the command line.
    EXPECT_EQ(runQrun(sandbox, {"orders_cgel.xml", "--param", "minTotal=250", "--quiet"}),
              "id,day,city,quantity,price,total\n"
              "6,20240102,Paris,40,7.25,290\n"
              "9,20240103,Paris,2,150,300\n");
}

}  // namespace
