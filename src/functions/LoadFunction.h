// load(filename): the number held by a small text file.
//
// The file name is expanded with the owning action's expandFile (DateTimeOptions::owner; used
// as given without an owner). At most the first 40 bytes are read: after a UTF-8 byte-order mark
// the number is read from the fourth byte, after a UTF-16 little-endian mark (FF FE) from the
// third byte as UTF-16 text, otherwise from the first byte; leading blanks are skipped, the
// number is read the way the C library's atof reads it in the "C" locale (whatever the process
// locale), and text that is not a number gives 0. A file that cannot be opened gives -1. Nothing
// here throws.
//
// The muparserx form keeps a cache from the file name, exactly as written in the call, to the
// result (-1 included), shared by the clones of one registration, so a file is read once per
// environment. The muparser form reads the file at every call (at compile time when the name is
// a constant, which it always is in muparser). A registration and its cache belong to one parser
// and are used on that parser's thread only; the cache carries no lock.
#pragma once

#include <muparserx/mpParser.h>

#include <QString>

#include "functions/FunctionCatalogue.h"

namespace loadfunction {

// The number of the file `fileName` (already expanded); -1 when it cannot be opened.
double readNumberFile(const QString& fileName);

// The muparser form: `options` is the DateTimeOptions, `fileName` UTF-8.
double loadNumeric(void* options, const char* fileName);

// The muparserx form.
mup::ICallback* makeLoadCallback(const FunctionEntry& entry, const char* name,
                                 DateTimeOptions& options);

}  // namespace loadfunction
