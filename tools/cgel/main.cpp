// cgel: a command-line tool for CGel files and their parts.
//
//   cgel COMMAND [ARGS...]
//   cgel help
//
// Commands live in a table; each is one function in its own file (see Command.h).
#include <iostream>
#include <string>

#include "Command.h"

namespace {

using cgeltool::Command;

const Command kCommands[] = {
    {"codec", "encode|decode --codec key|sorted IN OUT",
     "encode raw little-endian u32 integers with a key codec, or decode a codec stream",
     &cgeltool::runCodecCommand},
};

void printUsage(std::ostream& os) {
    os << "usage: cgel COMMAND [ARGS...]\n\ncommands:\n";
    for (const Command& c : kCommands) {
        os << "  cgel " << c.name << " " << c.usage << "\n      " << c.summary << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(std::cerr);
        return cgeltool::kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        printUsage(std::cout);
        return cgeltool::kExitOk;
    }
    for (const Command& c : kCommands) {
        if (name == c.name)
            return c.run(cgeltool::Arguments(argv + 2, argv + argc), std::cout, std::cerr);
    }
    std::cerr << "cgel: unknown command '" << name << "'\n";
    printUsage(std::cerr);
    return cgeltool::kExitUsage;
}
