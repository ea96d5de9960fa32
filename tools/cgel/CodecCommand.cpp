// cgel codec encode|decode --codec key|sorted IN OUT
#include <algorithm>
#include <memory>

#include "Command.h"
#include "RawWords.h"
#include "columnar/format/IntegerCodec.h"

namespace cgeltool {
namespace {

// The most integers one decode may produce (1 GiB of output): the rows of the largest block a
// writer makes, and a bound on what a hostile stream can make the tool allocate.
constexpr std::uint64_t kMaxDecodedIntegers = std::uint64_t(1) << 28;

}  // namespace

int runCodecCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
    std::string action;
    std::string codecName;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--codec") {
            if (i + 1 == args.size()) {
                err << "cgel codec: --codec needs a value (key or sorted)\n";
                return kExitUsage;
            }
            codecName = args[++i];
        } else if (action.empty()) {
            action = args[i];
        } else {
            files.push_back(args[i]);
        }
    }
    if (action != "encode" && action != "decode") {
        err << "cgel codec: the first argument must be encode or decode"
            << (action.empty() ? std::string() : ", not '" + action + "'") << "\n";
        return kExitUsage;
    }
    if (codecName != "key" && codecName != "sorted") {
        err << "cgel codec: --codec must be key or sorted"
            << (codecName.empty() ? std::string() : ", not '" + codecName + "'") << "\n";
        return kExitUsage;
    }
    if (files.size() != 2) {
        err << "cgel codec: expected an input and an output file, got " << files.size()
            << " file argument(s)\n";
        return kExitUsage;
    }

    RawWords input;
    std::string error;
    if (!readRawWords(files[0], input, error)) {
        err << "cgel codec: " << error << "\n";
        return kExitFailed;
    }
    const std::unique_ptr<cgel::IntegerCodec> codec = cgel::makeIntegerCodec(
        codecName == "key" ? int(cgel::CodecType::kKey) : int(cgel::CodecType::kSortedKey));
    cgel::AlignedBuffer<std::uint32_t> result;
    std::size_t count = 0;
    cgel::CodecStatus status;
    if (action == "encode") {
        count = cgel::maxEncodedWords(input.count);
        if (!result.resize(count)) {
            err << "cgel codec: not enough memory\n";
            return kExitFailed;
        }
        status = codec->encode(input.words.data(), input.count, result.data(), count);
    } else {
        // Size the output from what the stream can hold, before allocating anything: word 0
        // announces the block part's integers, a multiple of 128 that needs at least one
        // word per 256 (key) or 512 (sorted) integers, and the variable-byte tail holds at most
        // 4 integers per word. Garbage usually fails these checks at once; what passes them
        // is decoded only up to a cap, so no input makes the tool allocate gigabytes.
        const std::uint64_t announced = input.count == 0 ? 0 : input.words[0];
        const std::uint64_t perWord = codecName == "key" ? 256 : 512;
        if (announced % 128 != 0 || announced > perWord * input.count) {
            err << "cgel codec: cannot decode '" << files[0] << "' with " << codec->name() << ": "
                << cgel::codecStatusText(cgel::CodecStatus::kCorrupted) << " (it announces "
                << announced << " integers)\n";
            return kExitFailed;
        }
        const std::uint64_t capacity = announced + 4 * std::uint64_t(input.count);
        if (capacity > kMaxDecodedIntegers) {
            err << "cgel codec: '" << files[0] << "' may hold up to " << capacity
                << " integers, more than the " << kMaxDecodedIntegers
                << " this tool decodes at once\n";
            return kExitFailed;
        }
        count = static_cast<std::size_t>(capacity);
        if (!result.resize(count)) {
            err << "cgel codec: not enough memory\n";
            return kExitFailed;
        }
        status = codec->decode(input.words.data(), input.count, result.data(), count);
    }
    if (status != cgel::CodecStatus::kOk) {
        err << "cgel codec: cannot " << action << " '" << files[0] << "' with " << codec->name()
            << ": " << cgel::codecStatusText(status) << "\n";
        return kExitFailed;
    }
    if (!writeRawWords(files[1], result.data(), count, error)) {
        err << "cgel codec: " << error << "\n";
        return kExitFailed;
    }
    out << action << "d " << input.count
        << (action == "encode" ? " integers into " : " words into ") << count
        << (action == "encode" ? " words" : " integers") << " with " << codec->name() << "\n";
    return kExitOk;
}

}  // namespace cgeltool
