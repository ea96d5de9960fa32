// CatalogueCallback: the muparserx function object of a catalogue row.
//
// Every registration (the name and each alias) is a separate object; muparserx clones it for
// every call in an expression. The object keeps its catalogue row (for the description and the
// argument count), its body and the action's DateTimeOptions, which the date and random
// functions read. A body reads its arguments with the helpers of MixedArguments.h, which raise
// the engine's type-conflict error for a text where a number is needed and the reverse.
//
// Owned by the muparserx parser it is registered in; used by that parser's thread only.
#pragma once

#include <muparserx/mpParser.h>

#include "functions/FunctionCatalogue.h"

class CatalogueCallback : public mup::ICallback {
  public:
    // Reads the arguments (as many as the row's argument count) and assigns the result.
    using Body = void (*)(const CatalogueCallback& self, mup::IValue& result,
                          const mup::ptr_val_type* args);

    CatalogueCallback(const FunctionEntry& entry, const char* name, Body body,
                      DateTimeOptions& options);

    void Eval(mup::ptr_val_type& result, const mup::ptr_val_type* args, int argc) override;
    const mup::char_type* GetDesc() const override;
    mup::IToken* Clone() const override;

    DateTimeOptions& options() const { return *options_; }

  private:
    const FunctionEntry* entry_;
    Body body_;
    DateTimeOptions* options_;
};

template <CatalogueCallback::Body Body>
mup::ICallback* makeCatalogueCallback(const FunctionEntry& entry, const char* name,
                                      DateTimeOptions& options) {
    return new CatalogueCallback(entry, name, Body, options);
}

// The mixed form of a catalogue row whose body is `Body`.
template <CatalogueCallback::Body Body>
constexpr MixedFactory mixedFunction = &makeCatalogueCallback<Body>;
