/*
 * Implements rand, rand1, randN and whoami over the Mersenne Twister generators held by
 * DateTimeOptions. nextFraction turns each 32-bit draw into a fraction in [0, 1). The plain
 * functions receive the options as void* and cast them back, while whoami reaches its generator
 * through the callback's options.
 */
#include "functions/RandomFunctions.h"

#include <cmath>
#include <random>
#include <string>

#include "functions/CatalogueCallback.h"
#include "functions/DateTimeOptions.h"
#include "host/NumberFormat.h"

namespace randomfunctions {

namespace {

// u / 2^32 of the next draw.
double nextFraction(std::mt19937& generator) {
    return static_cast<double>(generator()) / 4294967296.0;
}

// options must point to a DateTimeOptions.
std::mt19937& generatorA(void* options) {
    return static_cast<DateTimeOptions*>(options)->randomGenerator();
}

char drawCase(std::mt19937& generator, char lowerCase) {
    // A draw below 0.5 gives the upper case, for example 'q' to 'Q'.
    return nextFraction(generator) < 0.5 ? static_cast<char>(lowerCase - 'a' + 'A') : lowerCase;
}

char drawSeparator(std::mt19937& generator) {
    const double u = nextFraction(generator);
    if (u < 0.25) return '_';
    if (u < 0.5) return '.';
    if (u < 0.75) return '-';
    return ',';
}

}  // namespace

double randomScaled(void* options, double x) {
    // The draw comes before the null test, so a null x still advances the sequence by one draw.
    const double u = nextFraction(generatorA(options));
    return isMissingNumber(x) ? x : u * x;
}

double randomFraction(void* options) {
    return nextFraction(generatorA(options));
}

double randomWhole(void* options, double x) {
    const double u = nextFraction(generatorA(options));
    return isMissingNumber(x) ? x : std::floor(u * x);
}

void whoamiMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type*) {
    static const char kWord[] = "quindara";
    std::mt19937& generator = self.options().identityGenerator();
    std::string name;
    // 22 is the longest possible result: one letter, then seven letters each with up to two
    // separators.
    name.reserve(22);
    name += drawCase(generator, kWord[0]);
    for (const char* letter = kWord + 1; *letter; ++letter) {
        name += drawSeparator(generator);
        if (nextFraction(generator) < 0.5) name += drawSeparator(generator);
        name += drawCase(generator, *letter);
    }
    result = name;
}

}  // namespace randomfunctions
