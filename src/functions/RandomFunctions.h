// The random functions of the expression environment, rand, rand1 and randN, and whoami.
//
// Each call draws from one of the two Mersenne Twister generators of the action's
// DateTimeOptions: rand, rand1 and randN from the first (randomGenerator), whoami from the
// second (identityGenerator). A draw u is an unsigned 32-bit number and u / 2^32 lies in
// [0, 1). The sequences depend only on the seed and on the order of the calls; the engines must
// never evaluate these functions once for all when they compile an expression.
//
// rand, rand1 and randN exist in muparser and muparserx: the plain forms take the options first
// (as void*, the user data of muparser's DefineFunUserData) and serve both. whoami is muparserx
// only. Not thread-safe: drawing changes the options' generators, which belong to the action's
// thread.
#pragma once

#include <muparserx/mpParser.h>

class CatalogueCallback;

namespace randomfunctions {

// rand(x): u / 2^32 x x (a null x gives null, after the draw).
double randomScaled(void* options, double x);
// rand1(): u / 2^32.
double randomFraction(void* options);
// randN(x): floor(u / 2^32 x x) (a null x gives null, after the draw).
double randomWhole(void* options, double x);

// whoami(x): the word quindara with drawn letter cases and separators, 15 to 22 characters from
// 22 to 29 draws; x is not used. In order: the first letter's case (upper when u / 2^32 < 0.5);
// then for each following letter a separator, a draw that adds a second separator when below
// 0.5, and the letter's case. A separator is "_", ".", "-" or "," for u / 2^32 below 0.25, 0.5,
// 0.75 or above.
void whoamiMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);

}  // namespace randomfunctions
