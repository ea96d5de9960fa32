// The command line of one cgel subcommand split into its file arguments, its flags and its
// options with a value, with a usage message for an unknown option or a missing value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace cgeltool {

struct ParsedArguments {
    std::vector<std::string> files;
    std::set<std::string> flags;
    std::map<std::string, std::string> values;

    bool has(const std::string& flag) const { return flags.count(flag) != 0; }
    const std::string* value(const std::string& option) const {
        const auto it = values.find(option);
        return it == values.end() ? nullptr : &it->second;
    }
};

// Splits `args`; false after writing "cgel COMMAND: ..." to err when an option is unknown,
// lacks its (non-empty) value, or when the number of files is outside [minFiles, maxFiles].
bool parseArguments(const char* command, const std::vector<std::string>& args,
                    std::initializer_list<const char*> flags,
                    std::initializer_list<const char*> valued, std::size_t minFiles,
                    std::size_t maxFiles, const char* filesWanted, ParsedArguments& parsed,
                    std::ostream& err);

// A whole decimal number (at most 18 digits) of at least `minimum`.
bool parseCount(const std::string& text, std::uint64_t minimum, std::uint64_t& value);

}  // namespace cgeltool
