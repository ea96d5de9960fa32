/*
 * Splits a subcommand's arguments in one left-to-right pass. Each word is checked against the
 * flags first, then against the valued options, which take the next word as their value. A word
 * starting with '-' that matches neither is refused as an unknown option; any other word is kept
 * as a file, in order. The file count is checked only after the whole pass.
 */
#include "Arguments.h"

#include <algorithm>
#include <cstring>

namespace cgeltool {

namespace {

bool listed(std::initializer_list<const char*> names, const std::string& arg) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return arg == name; });
}

}  // namespace

bool parseArguments(const char* command, const std::vector<std::string>& args,
                    std::initializer_list<const char*> flags,
                    std::initializer_list<const char*> valued, std::size_t minFiles,
                    std::size_t maxFiles, const char* filesWanted, ParsedArguments& parsed,
                    std::ostream& err) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (listed(flags, arg)) {
            parsed.flags.insert(arg);
        } else if (listed(valued, arg)) {
            if (i + 1 == args.size() || args[i + 1].empty()) {
                err << "cgel " << command << ": " << arg << " needs a value\n";
                return false;
            }
            parsed.values[arg] = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            err << "cgel " << command << ": unknown option '" << arg << "'\n";
            return false;
        } else {
            parsed.files.push_back(arg);
        }
    }
    if (parsed.files.size() < minFiles || parsed.files.size() > maxFiles) {
        err << "cgel " << command << ": expected " << filesWanted << ", got " << parsed.files.size()
            << " file argument(s)\n";
        return false;
    }
    return true;
}

bool parseCount(const std::string& text, std::uint64_t minimum, std::uint64_t& value) {
    // Up to 18 digits keep the value under 10^18, so stoull neither overflows nor throws; signs,
    // spaces and empty text are refused.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return value >= minimum;
}

}  // namespace cgeltool
