// The example session of docs/row-filter.md, run with the built cgel: the page's input file is
// written, every "$ cgel ..." line is run and its standard output must be the lines that follow
// it on the page, so the page cannot drift from the program.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "QrunSandbox.h"

namespace {

// The fenced block that follows the line "<!-- MARK -->" in the page.
QString pageBlock(const QString& page, const QString& mark) {
    const QRegularExpression block(
        QStringLiteral("<!-- %1 -->\\n```text\\n(.*?)```").arg(QRegularExpression::escape(mark)),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = block.match(page);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A command line split at blanks, "double-quoted" words kept whole.
QStringList words(const QString& line) {
    QStringList out;
    static const QRegularExpression word(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    for (auto it = word.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append(m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
    }
    return out;
}

TEST(RowFilterPage, TheSessionShowsWhatCgelPrints) {
    QFile pageFile(QStringLiteral(DOCS_DIR "/row-filter.md"));
    ASSERT_TRUE(pageFile.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(pageFile.readAll());
    QrunSandbox sandbox;
    const QString csv = pageBlock(page, QStringLiteral("file sales.csv"));
    ASSERT_FALSE(csv.isEmpty());
    ASSERT_TRUE(sandbox.write(QStringLiteral("sales.csv"), csv.toUtf8()));

    const QString session = pageBlock(page, QStringLiteral("session"));
    QStringList lines = session.split(QLatin1Char('\n'));
    lines.removeLast();  // after the last line feed
    int commands = 0;
    for (int i = 0; i < lines.size();) {
        ASSERT_TRUE(lines[i].startsWith(QLatin1String("$ cgel "))) << lines[i].toStdString();
        const QStringList args = words(lines[i].mid(7));
        QString expected;
        for (++i; i < lines.size() && !lines[i].startsWith(QLatin1String("$ ")); ++i)
            expected += lines[i] + QLatin1Char('\n');
        const QrunSandbox::Result r = sandbox.run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out).toStdString(), expected.toStdString())
            << args.join(' ').toStdString();
        ++commands;
    }
    EXPECT_EQ(commands, 6);
}

}  // namespace

namespace {

TEST(RowFilterPage, RefusedExpressionsAndExplainWithoutWhere) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.write(QStringLiteral("t.csv"), "id,x\n1,2\n2,3\n"));
    ASSERT_EQ(sandbox.run({"from-csv", "t.csv", "t.cgel", "--types", "K,F"}).exitCode, 0);
    for (const char* option : {"--explain", ""}) {
        QStringList args{"cat", "t.cgel", "--where", "x > 1 && y < 2"};
        if (*option) args.append(QString::fromLatin1(option));
        const QrunSandbox::Result r = sandbox.run(args);
        EXPECT_EQ(r.exitCode, 1) << option;
        EXPECT_EQ(r.err.toStdString(), "cgel cat: the row filter does not compile for file '" +
                                           sandbox.path("t.cgel").toStdString() +
                                           "': Unresolved symbol y. At line 1, column 10.\n")
            << option;
        EXPECT_EQ(r.out.toStdString(), "") << option;
    }
    const QrunSandbox::Result usage = sandbox.run({"cat", "t.cgel", "--explain"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.err.toStdString(),
              "cgel cat: --explain shows the blocks a --where expression skips: give one\n");
}

}  // namespace
