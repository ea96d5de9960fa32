// cgel: a command-line tool for CGel files and their parts.
//
//   cgel COMMAND [ARGS...]
//   cgel COMMAND --help
//   cgel help
//
// Commands live in a table; each is one function in its own file (see Command.h).
#include <QCoreApplication>
#include <exception>
#include <iostream>
#include <string>

#include "Command.h"

namespace {

using cgeltool::Command;

// Each entry holds the command's name, usage line, one-line summary, help text and run function.
// The usage listing follows this order, and main runs the first entry whose name matches exactly.
const Command kCommands[] = {
    {"info", "FILE [--blocks] [--json]",
     "the table's header and layout: rows, blocks, sort order, column sets and columns",
     "  --blocks   one line per block: its rows and each column's min, max and flags\n"
     "  --json     the same as one JSON object, for scripts\n"
     "Sizes are bytes on disk (checksums and compressed bodies); a ratio is the size of the\n"
     "values in rows (4 bytes a key, 8 a number, the texts' bytes) over the size on disk.\n",
     &cgeltool::runInfoCommand},
    {"verify", "FILE",
     "reads every chunk and block, checks every checksum and value, and the header's counts",
     "Reads each file of the table once, front to back. Prints one line per fault (the set,\n"
     "block and first row of a bad block, and what failed) and a summary.\n"
     "Exit status: 0 the table is sound, 1 something is wrong, 2 bad usage.\n",
     &cgeltool::runVerifyCommand},
    {"cat",
     "FILE [--columns a,b] [--where EXPR [--explain]] [--block-where EXPR] [--limit N] "
     "[--skip-corrupted] [--incomplete]",
     "the table's rows as CSV on standard output",
     "  --columns a,b       only these columns, in this order (default: all, in the table's\n"
     "                      original order)\n"
     "  --where EXPR        only the rows for which EXPR (over the column names, with &&, ||\n"
     "                      and !=) is true; blocks that cannot hold one are not read\n"
     "  --explain           with --where: print, per block, the value ranges from the block's\n"
     "                      statistics and whether the block is skipped, instead of the rows\n"
     "  --block-where EXPR  read only the blocks whose statistics may hold a wanted row:\n"
     "                      EXPR over COLUMN_min, COLUMN_max, COLUMN_hasNull, _n_min, _n_max;\n"
     "                      a kept block gives all its rows\n"
     "  --limit N           stop after N rows\n"
     "  --skip-corrupted    leave out damaged blocks with a warning instead of failing\n"
     "  --incomplete        read a table whose writer did not finish, up to its last whole block\n",
     &cgeltool::runCatCommand},
    {"from-csv",
     "IN.csv OUT [--types K,F,U...] [--sort id,-day] [--block-rows N] [--threads N] "
     "[--sets \"a,b;c\"]",
     "writes a CSV file (header line first) as a CGel table",
     "  --types K,F,U...   one type per column: K key, F number, U text (default: all U)\n"
     "  --sort id,-day     the input's order, checked as it is read ('-' descending)\n"
     "  --block-rows N     rows per block (default 5000)\n"
     "  --threads N        threads per column set\n"
     "  --sets \"a,b;c\"     column sets, ';' between sets; every column must be named\n"
     "IN.csv '-' reads standard input.\n",
     &cgeltool::runFromCsvCommand},
    {"to-csv", "FILE [OUT.csv|-]", "writes a table as CSV, in its original column order",
     "OUT.csv defaults to '-', standard output.\n", &cgeltool::runToCsvCommand},
    {"codec", "encode|decode --codec key|sorted IN OUT",
     "encode raw little-endian u32 integers with a key codec, or decode a codec stream",
     "  --codec key     the codec of unsorted key columns\n"
     "  --codec sorted  the codec of sorted key columns\n",
     &cgeltool::runCodecCommand},
};

// Goes to standard output when help is asked for and to standard error after a usage mistake.
void printUsage(std::ostream& os) {
    os << "usage: cgel COMMAND [ARGS...]\n       cgel COMMAND --help\n\ncommands:\n";
    for (const Command& c : kCommands) {
        os << "  cgel " << c.name << " " << c.usage << "\n      " << c.summary << "\n";
    }
    os << "\nExit status: 0 success, 1 the command failed, 2 bad usage.\n";
}

// Scans every argument after the command name. "-h" or "--help" anywhere, even in a place meant
// for a value, shows the help instead of running the command.
bool asksForHelp(const cgeltool::Arguments& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The graph-running commands use the host's Qt-based actions.
    QCoreApplication app(argc, argv);
    // With no command there is nothing to run: the usage goes to standard error with the bad-usage
    // status.
    if (argc < 2) {
        printUsage(std::cerr);
        return cgeltool::kExitUsage;
    }
    const std::string name = argv[1];
    // Help asked for in place of a command succeeds and goes to standard output.
    if (name == "help" || name == "--help" || name == "-h") {
        printUsage(std::cout);
        return cgeltool::kExitOk;
    }
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        // The command sees only the arguments after its name.
        const cgeltool::Arguments args(argv + 2, argv + argc);
        // Help is checked before the command runs, so its arguments are never parsed in that case.
        if (asksForHelp(args)) {
            std::cout << "usage: cgel " << c.name << " " << c.usage << "\n"
                      << c.summary << "\n\n"
                      << c.help;
            return cgeltool::kExitOk;
        }
        // Any std::exception a command lets escape becomes one "cgel NAME:" line and the failed
        // status, not an abnormal exit.
        try {
            return c.run(args, std::cout, std::cerr);
        } catch (const std::exception& e) {
            std::cerr << "cgel " << c.name << ": " << e.what() << "\n";
            return cgeltool::kExitFailed;
        }
    }
    // Reached only when no table entry matched the name.
    std::cerr << "cgel: unknown command '" << name << "'\n";
    printUsage(std::cerr);
    return cgeltool::kExitUsage;
}
