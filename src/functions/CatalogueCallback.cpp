/*
 * Wraps a catalogue row, a body function and shared date options as a muparserx callback whose
 * Eval runs the body.
 */
#include "functions/CatalogueCallback.h"

CatalogueCallback::CatalogueCallback(const FunctionEntry& entry, const char* name, Body body,
                                     DateTimeOptions& options)
    : mup::ICallback(mup::cmFUNC, name, entry.argumentCount),
      entry_(&entry),
      body_(body),
      options_(&options) {}

void CatalogueCallback::Eval(mup::ptr_val_type& result, const mup::ptr_val_type* args, int) {
    body_(*this, *result, args);
}

const mup::char_type* CatalogueCallback::GetDesc() const {
    return entry_->description;
}

mup::IToken* CatalogueCallback::Clone() const {
    // Clones copy the pointers, so they share the row and the options.
    return new CatalogueCallback(*this);
}
