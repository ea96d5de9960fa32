// The catalogue of expression functions: one table that lists, for every function, its name and
// aliases, its argument count, the engines that offer it, its description and its body in each
// engine. The three environment set-ups (Environment.h) register functions only from this table,
// so the engines cannot drift apart.
//
// Engines: the mixed-type engine muparserx (every function), the numeric engine muparser (a
// subset) and the module's expression compiler (a smaller subset). A body per engine:
//   - mixed: a factory of the muparserx callback object (see CatalogueCallback.h);
//   - numeric: a plain function of doubles, registered in muparser and, for the compiler, by its
//     address; or a function that receives the DateTimeOptions first (muparser only).
//
// Adding a family: write its bodies in a family file (FooFunctions.h/.cpp) and add one row per
// function to the table in FunctionCatalogue.cpp, at its place in the catalogue order, e.g.
//
//     {"nvl", {}, 2, kMixedEngine | kNumericEngine | kCompilerEngine,
//      "nvl(a,b) - if a is null return b, otherwise return a",
//      mixedFunction<nullfunctions::nvlMixed>, plainNumeric<nullfunctions::nvl>},
//
// The table is immutable; reading it is thread-safe.
#pragma once

#include <muParser.h>
#include <muparserx/mpParser.h>

#include <array>
#include <cstdint>
#include <string>

#include "common/exprjit/ExprJit.h"

class DateTimeOptions;
struct FunctionEntry;

enum FunctionEngine : unsigned {
    kMixedEngine = 1u << 0,     // muparserx
    kNumericEngine = 1u << 1,   // muparser
    kCompilerEngine = 1u << 2,  // the module's expression compiler
};

// Makes the muparserx callback object registered under `name` (the entry's name or an alias).
using MixedFactory = mup::ICallback* (*)(const FunctionEntry& entry, const char* name,
                                         DateTimeOptions& options);
// Registers a function in muparser under `name`; `optimisable` lets muparser evaluate calls with
// constant arguments when the expression is compiled.
using NumericDefiner = void (*)(mu::ParserBase& parser, const std::string& name,
                                DateTimeOptions& options, bool optimisable);
// Registers a function in the compiler's context; the exprjit result code.
using CompiledDefiner = std::uint32_t (*)(exprjit::CompilerContext& context, const char* name,
                                          int argumentCount);

struct NumericForm {
    NumericDefiner muparser = nullptr;
    CompiledDefiner compiler = nullptr;  // null for the forms that need the options
};

struct FunctionEntry {
    const char* name;
    std::array<const char*, 2> aliases;  // further names of the same function (null: none)
    int argumentCount;
    unsigned engines;  // FunctionEngine flags
    const char* description;
    MixedFactory mixed = nullptr;
    NumericForm numeric = {};
    // The compiler's name for the function when it differs from `name`.
    const char* compilerName = nullptr;
    // Calls with the same arguments give different results (random numbers): muparser must not
    // evaluate them when it compiles the expression.
    bool variesBetweenCalls = false;

    bool hasEngine(FunctionEngine engine) const { return (engines & engine) != 0; }

    // Calls `visit(name)` for the name and every alias.
    template <typename Visit>
    void forEachName(Visit&& visit) const {
        visit(name);
        for (const char* alias : aliases)
            if (alias) visit(alias);
    }
};

// The table, in catalogue order.
struct FunctionCatalogue {
    const FunctionEntry* entries;
    std::size_t size;
    const FunctionEntry* begin() const { return entries; }
    const FunctionEntry* end() const { return entries + size; }
};
FunctionCatalogue functionCatalogue();

// The entry whose name or alias is `name` (case-sensitive), or null.
const FunctionEntry* findFunction(const std::string& name);

// Numeric forms of the table's rows.

template <auto Function>
void defineMuparserFunction(mu::ParserBase& parser, const std::string& name, DateTimeOptions&,
                            bool optimisable) {
    parser.DefineFun(name, Function, optimisable);
}

template <auto Function>
void defineMuparserFunctionWithOptions(mu::ParserBase& parser, const std::string& name,
                                       DateTimeOptions& options, bool optimisable) {
    parser.DefineFunUserData(name, Function, static_cast<void*>(&options), optimisable);
}

template <auto Function, exprjit::InlineForm Form = exprjit::kInlineNone>
std::uint32_t defineCompiledFunction(exprjit::CompilerContext& context, const char* name,
                                     int argumentCount) {
    return context.addFunction(
        name, reinterpret_cast<const void*>(Function),
        exprjit::functionFlags(static_cast<std::uint32_t>(argumentCount), Form));
}

// A plain function of doubles: muparser and the compiler.
template <auto Function>
constexpr NumericForm plainNumeric{&defineMuparserFunction<Function>,
                                   &defineCompiledFunction<Function>};

// The same for a function that computes one of the compiler's inline forms exactly: compiled
// code computes it in place instead of calling it.
template <auto Function, exprjit::InlineForm Form>
constexpr NumericForm inlinableNumeric{&defineMuparserFunction<Function>,
                                       &defineCompiledFunction<Function, Form>};

// A function whose first parameter is the DateTimeOptions (as void*): muparser only.
template <auto Function>
constexpr NumericForm numericWithOptions{&defineMuparserFunctionWithOptions<Function>, nullptr};
