// The subcommands of the cgel tool. Each takes the arguments after its own name, writes
// results and errors to the given streams, and returns the process exit status:
// 0 success, 1 the operation failed (unreadable or corrupted input, unwritable output),
// 2 bad usage.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cgeltool {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

using Arguments = std::vector<std::string>;

struct Command {
    const char* name;
    const char* usage;    // argument synopsis, after "cgel NAME"
    const char* summary;  // one line
    const char* help;     // what --help adds: options and results, one per line
    int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
};

int runCodecCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int runInfoCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int runVerifyCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int runCatCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int runToCsvCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int runFromCsvCommand(const Arguments& args, std::ostream& out, std::ostream& err);

}  // namespace cgeltool
