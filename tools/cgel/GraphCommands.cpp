// cgel cat, cgel to-csv and cgel from-csv: conversions between CGel tables and CSV, each run
// as a small graph of the module's ReadColumnarGel / writeColumnarGel and the host's CSV
// actions (see ToolGraph).
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <map>

#include "Arguments.h"
#include "Command.h"
#include "RowFilterExplain.h"
#include "TableScan.h"
#include "ToolGraph.h"
#include "columnar/format/FileNaming.h"

namespace cgeltool {

namespace {

// Resolves a name against the current folder before it goes into graph XML, but leaves "-" as is
// so it keeps meaning standard input or output.
QString absolute(const QString& file) {
    return file == QLatin1String("-") ? file : QFileInfo(file).absoluteFilePath();
}

// One table-to-CSV read, shared by cat and to-csv: out "-" is standard output, an empty columns
// list means every column, and limit counts only when limited is set, since 0 is itself a valid
// limit.
struct ReadRequest {
    std::string file;
    std::string out = "-";
    QStringList columns;
    QString blockWhere;
    QString where;
    bool limited = false;
    std::uint64_t limit = 0;
    bool skipCorrupted = false;
    bool incomplete = false;
};

// Every column of the table by its position: the table's original order.
bool tableColumns(const QString& file, const std::string& command, std::ostream& err,
                  QStringList& names, std::map<QString, char>& types) {
    TableScan scan;
    std::string error;
    if (!scan.open(file, error)) {
        err << "cgel " << command << ": " << error << "\n";
        return false;
    }
    // Filled by each entry's position, so a column lands at its original place whichever set
    // stores it; types keeps each name's type letter for the block filter's input variables.
    std::vector<QString> byPosition(scan.header().columnCount());
    for (const cgel::ColumnSet& set : scan.header().sets)
        for (const cgel::ColumnEntry& entry : set.columns) {
            byPosition[entry.position] = QString::fromStdU16String(entry.name);
            types[byPosition[entry.position]] = entry.meta.type;
        }
    for (const QString& name : byPosition) names.append(name);
    return true;
}

// The column names of a block filter expression: those of COLUMN_min, COLUMN_max and
// COLUMN_hasNull among its words.
QStringList filterColumns(const QString& expression, const QStringList& columns) {
    QSet<QString> words;
    // Words are identifier-like runs that may hold dots: in "a_min > 3 || b_hasNull" they are
    // a_min and b_hasNull, giving columns a and b.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_.]*"));
    for (auto it = word.globalMatch(expression); it.hasNext();) words.insert(it.next().captured());
    QStringList used;
    // Walking the table's columns rather than the words keeps table order and lists a column once
    // even when several of its suffixes appear.
    for (const QString& column : columns)
        for (const char* suffix : {"_min", "_max", "_hasNull"})
            if (words.contains(column + QLatin1String(suffix)) && !used.contains(column))
                used.append(column);
    return used;
}

// Builds the graph as XML text (ReadColumnarGel, then an optional RowLimit, then CsvWrite) and
// runs it; the result is the exit status, and a column the table lacks is a usage error.
int runRead(const ReadRequest& request, const std::string& command, std::ostream& err) {
    const QString file = absolute(QString::fromStdString(request.file));
    QStringList all;
    std::map<QString, char> types;
    if (!tableColumns(file, command, err, all, types)) return kExitFailed;
    QStringList columns = request.columns.isEmpty() ? all : request.columns;
    for (const QString& column : columns)
        if (!all.contains(column)) {
            err << "cgel " << command << ": the table has no column '" << column.toStdString()
                << "' (it has " << all.join(QLatin1String(", ")).toStdString() << ")\n";
            return kExitUsage;
        }

    QString xml = QStringLiteral("<Graph>\n  <ReadColumnarGel id=\"read\" columnSelection=\"1\"");
    if (request.skipCorrupted) xml += QStringLiteral(" skipCorruptedBlocks=\"1\"");
    if (request.incomplete) xml += QStringLiteral(" readIncompleteFile=\"1\"");
    if (!request.blockWhere.isEmpty()) xml += QStringLiteral(" filterRows=\"1\"");
    // Every file name, column name and expression is passed through xmlEscaped before it goes into
    // an attribute or element.
    xml += QStringLiteral(" fileName=\"%1\">\n    <ColumnsToRead>").arg(xmlEscaped(file));
    for (const QString& column : columns)
        xml += QStringLiteral("<s>%1</s>").arg(xmlEscaped(column));
    xml += QStringLiteral("</ColumnsToRead>\n");
    if (!request.blockWhere.isEmpty()) {
        xml += QStringLiteral(
                   "    <CFilterRows>\n      <Expression>%1</Expression>\n      <InputVars>\n")
                   .arg(xmlEscaped(request.blockWhere));
        // Variables come from all of the table's columns, not only the selected ones, so a block
        // filter may test columns it does not print; F and K columns go in as numbers, any other
        // type not.
        for (const QString& column : filterColumns(request.blockWhere, all)) {
            const char type = types[column];
            xml +=
                QStringLiteral("        <CInputVar column=\"%1\" isNumber=\"%2\" meta=\"%3\"/>\n")
                    .arg(xmlEscaped(column), type == 'F' || type == 'K' ? "1" : "0",
                         QString(QLatin1Char(type)));
        }
        xml += QStringLiteral("      </InputVars>\n    </CFilterRows>\n");
    }
    if (!request.where.isEmpty())
        xml += QStringLiteral("    <RowFilter>%1</RowFilter>\n").arg(xmlEscaped(request.where));
    xml += QStringLiteral("  </ReadColumnarGel>\n");
    QString last = QStringLiteral("read");
    // With --limit the CSV writer reads from the RowLimit node instead of the reader; the count
    // itself travels in ToolGraphRun::limit, not in the XML.
    if (request.limited) {
        xml += QStringLiteral("  <RowLimit id=\"limit\" in=\"read\"/>\n");
        last = QStringLiteral("limit");
    }
    xml += QStringLiteral("  <CsvWrite id=\"out\" in=\"%1\" file=\"%2\"/>\n</Graph>\n")
               .arg(last, xmlEscaped(absolute(QString::fromStdString(request.out))));
    ToolGraphRun run;
    run.command = QString::fromStdString(command);
    run.xml = xml;
    run.limit = request.limit;
    return runToolGraph(run, err);
}

}  // namespace

// With --explain, cat only reports which blocks the --where expression lets the reader skip and
// runs no read, so --limit, --columns and the other options are then ignored.
int runCatCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
    ParsedArguments parsed;
    if (!parseArguments("cat", args, {"--skip-corrupted", "--incomplete", "--explain"},
                        {"--columns", "--block-where", "--where", "--limit"}, 1, 1,
                        "one table file", parsed, err))
        return kExitUsage;
    ReadRequest request;
    request.file = parsed.files[0];
    // Names are split on commas with no trimming, so "a, b" asks for a column named " b".
    if (const std::string* columns = parsed.value("--columns"))
        request.columns = QString::fromStdString(*columns).split(QLatin1Char(','));
    if (const std::string* where = parsed.value("--block-where"))
        request.blockWhere = QString::fromStdString(*where);
    if (const std::string* where = parsed.value("--where"))
        request.where = QString::fromStdString(*where);
    if (parsed.has("--explain")) {
        if (request.where.isEmpty()) {
            err << "cgel cat: --explain shows the blocks a --where expression skips: give one\n";
            return kExitUsage;
        }
        return explainRowFilter(absolute(QString::fromStdString(request.file)), request.where, out,
                                err);
    }
    if (const std::string* limit = parsed.value("--limit")) {
        // A minimum of 0 lets --limit 0 through.
        if (!parseCount(*limit, 0, request.limit)) {
            err << "cgel cat: --limit needs a whole number of rows, not '" << *limit << "'\n";
            return kExitUsage;
        }
        request.limited = true;
    }
    request.skipCorrupted = parsed.has("--skip-corrupted");
    request.incomplete = parsed.has("--incomplete");
    return runRead(request, "cat", err);
}

// to-csv is a plain read of every column, to the second file or, without one, to standard output.
int runToCsvCommand(const Arguments& args, std::ostream&, std::ostream& err) {
    ParsedArguments parsed;
    if (!parseArguments("to-csv", args, {}, {}, 1, 2, "a table and at most one output file", parsed,
                        err))
        return kExitUsage;
    ReadRequest request;
    request.file = parsed.files[0];
    if (parsed.files.size() == 2) request.out = parsed.files[1];
    return runRead(request, "to-csv", err);
}

// Converts a CSV file to a table with a CsvRead then writeColumnarGel graph, then checks the
// result: no output file means the input had no rows, and with --sets the written table is removed
// unless the sets name the input's columns exactly.
int runFromCsvCommand(const Arguments& args, std::ostream&, std::ostream& err) {
    ParsedArguments parsed;
    if (!parseArguments("from-csv", args, {},
                        {"--types", "--sort", "--sets", "--block-rows", "--threads"}, 2, 2,
                        "an input CSV file and an output table", parsed, err))
        return kExitUsage;
    const std::vector<std::string>& files = parsed.files;
    const auto text = [&](const char* option) {
        const std::string* value = parsed.value(option);
        return value ? QString::fromStdString(*value) : QString();
    };
    const QString types = text("--types"), sort = text("--sort"), sets = text("--sets");
    std::uint64_t blockRows = 5000, threads = 0;
    for (const char* option : {"--block-rows", "--threads"}) {
        const std::string* value = parsed.value(option);
        // option[2] tells the two apart: 'b' in --block-rows, 't' in --threads; both must lie in
        // 1..0x7FFFFFFF, and threads stays 0 when not given so no nThread is written.
        std::uint64_t& count = option[2] == 'b' ? blockRows : threads;
        if (value && (!parseCount(*value, 1, count) || count > 0x7FFFFFFF)) {
            err << "cgel from-csv: " << option << " needs a whole number of at least 1, not '"
                << *value << "'\n";
            return kExitUsage;
        }
    }
    const QString output = absolute(QString::fromStdString(files[1]));
    // absolute leaves "-" unchanged, so this still catches standard output given as the table.
    if (output == QLatin1String("-")) {
        err << "cgel from-csv: a table cannot go to standard output\n";
        return kExitUsage;
    }

    // Column sets: "a,b;c" puts a and b in set 0 and c in set 1.
    QStringList setColumns;
    QString setEntries;
    const QStringList groups = sets.split(QLatin1Char(';'));
    // An empty --sets still splits into one empty group, which the guard skips; an empty name, as
    // in "a,,b" or a trailing ';', or a repeated one is a usage error.
    for (int g = 0; !sets.isEmpty() && g < groups.size(); ++g)
        for (const QString& name : groups[g].split(QLatin1Char(','))) {
            if (name.isEmpty() || setColumns.contains(name)) {
                err << "cgel from-csv: --sets names "
                    << (name.isEmpty() ? std::string("an empty column")
                                       : "'" + name.toStdString() + "' twice")
                    << "\n";
                return kExitUsage;
            }
            setColumns.append(name);
            // The entries are placed inside the writeColumnarGel element below, and their presence
            // also turns on columnStrategy 2.
            setEntries +=
                QStringLiteral("    <v n=\"%1\" i=\"%2\"/>\n").arg(xmlEscaped(name)).arg(g);
        }

    QString xml = QStringLiteral("<Graph>\n  <CsvRead id=\"src\" file=\"%1\"")
                      .arg(xmlEscaped(absolute(QString::fromStdString(files[0]))));
    if (!types.isEmpty()) xml += QStringLiteral(" types=\"%1\"").arg(xmlEscaped(types));
    if (!sort.isEmpty()) xml += QStringLiteral(" sort=\"%1\"").arg(xmlEscaped(sort));
    // alwaysDelete: an input without rows leaves no earlier table behind under OUT's name.
    xml += QStringLiteral(
               "/>\n  <writeColumnarGel id=\"write\" in=\"src\" alwaysDelete=\"1\""
               " nRowsInBlock=\"%1\"")
               .arg(blockRows);
    if (threads > 0) xml += QStringLiteral(" nThread=\"%1\"").arg(threads);
    if (!setEntries.isEmpty()) xml += QStringLiteral(" columnStrategy=\"2\"");
    xml += QStringLiteral(" file=\"%1\">\n%2  </writeColumnarGel>\n</Graph>\n")
               .arg(xmlEscaped(output), setEntries);

    ToolGraphRun run;
    run.command = QStringLiteral("from-csv");
    run.xml = xml;
    QStringList columns;
    // columns is read afterwards as the CSV input's column names for the --sets check.
    run.sourceColumns = &columns;
    const int status = runToolGraph(run, err);
    if (status != kExitOk) return status;
    if (!QFile::exists(output)) {
        // A table is written from its first row on: without rows there is none.
        err << "cgel from-csv: '" << files[0] << "' has no rows: no table was written\n";
        return kExitFailed;
    }
    if (!setEntries.isEmpty()) {
        QStringList left;
        // Compares both ways: input columns no set names, and set names the input lacks; e.g.
        // input a,b,c with --sets "a;b" leaves c unnamed.
        for (const QString& column : columns)
            if (!setColumns.contains(column)) left.append(column);
        QStringList unknown;
        for (const QString& column : setColumns)
            if (!columns.contains(column)) unknown.append(column);
        if (!left.isEmpty() || !unknown.isEmpty()) {
            // A table without some of the input's columns is no conversion: remove it.
            QFile::remove(output);
            // Removes the main file and the set file for each --sets group index g.
            for (int g = 0; g < groups.size(); ++g)
                QFile::remove(cgel::columnSetFileName(output, g));
            err << "cgel from-csv: --sets must name every column of the input exactly once"
                << (left.isEmpty() ? ""
                                   : "; not named: " + left.join(QLatin1String(", ")).toStdString())
                << (unknown.isEmpty()
                        ? ""
                        : "; not in the input: " + unknown.join(QLatin1String(", ")).toStdString())
                << "\n";
            // Exit 2 as for other --sets mistakes, though here the mistake shows only after the
            // conversion ran.
            return kExitUsage;
        }
    }
    return kExitOk;
}

}  // namespace cgeltool
