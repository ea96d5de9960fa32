/*
 * Implements the copy-on-write symbol context. Each CompilerContext holds a reference-counted
 * ContextBody, and copies share it. Every adding method checks for a duplicate name, then calls
 * makePrivate, so that a shared or empty body is cloned before the new symbol goes in. The
 * process-wide empty body is retained and released like any other, but its first count is never
 * released, so it is never freed. addBuiltIns fills the body from the operator table's intrinsics;
 * the other adding methods validate their arguments and build one Symbol each.
 */
#include <new>

#include "common/exprjit/ContextBody.h"
#include "common/exprjit/ExprJit.h"
#include "common/exprjit/OperatorTable.h"

namespace exprjit {

namespace {

// The body of every context without symbols. Its count starts at 1 and is never released, so it
// is never freed and never changed in place.
ContextBody& emptyBody() {
    static ContextBody* body = new ContextBody();
    return *body;
}

void retain(ContextBody* body) {
    // Relaxed ordering is enough for an increment: the caller already holds a reference, so the
    // body cannot be freed meanwhile.
    body->references.fetch_add(1, std::memory_order_relaxed);
}

void release(ContextBody* body) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference;
    // acq_rel orders every earlier use of the body before the delete.
    if (body->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete body;
}

}  // namespace

// The symbol's name is pointed at the entry's own string, so it stays valid as long as the entry
// lives. The hash link is cleared because a copied symbol may still carry the link of another
// body's table.
void ContextBody::add(std::string_view name, const Symbol& symbol) {
    auto entry = std::make_unique<Entry>();
    entry->name.assign(name.data(), name.size());
    entry->symbol = symbol;
    entry->symbol.hashNext = nullptr;
    entry->symbol.name = entry->name;
    entry->symbol.hash = hashName(name);
    // Room first, so that the table never holds a symbol that `entries` does not own.
    if (entries.size() == entries.capacity()) entries.reserve(entries.capacity() * 2 + 16);
    symbols.insert(&entry->symbol);
    entries.push_back(std::move(entry));
}

CompilerContext::CompilerContext() noexcept : body_(&emptyBody()) {
    retain(body_);
}

CompilerContext::CompilerContext(const CompilerContext& other) noexcept : body_(other.body_) {
    retain(body_);
}

// Retaining before releasing makes self-assignment work: with both sides on one body, the count
// never reaches zero in between.
CompilerContext& CompilerContext::operator=(const CompilerContext& other) noexcept {
    retain(other.body_);
    release(body_);
    body_ = other.body_;
    return *this;
}

CompilerContext::~CompilerContext() {
    release(body_);
}

void CompilerContext::reset() noexcept {
    ContextBody* empty = &emptyBody();
    // Same order as assignment, so resetting a context that already holds the empty body cannot
    // drop its count to zero.
    retain(empty);
    release(body_);
    body_ = empty;
}

std::size_t CompilerContext::symbolCount() const noexcept {
    return body_->symbols.size();
}

std::uint32_t CompilerContext::makePrivate() {
    // A body with one reference is changed in place. The empty body is always cloned, even when
    // this context is its only holder, so it is never changed.
    if (body_ != &emptyBody() && body_->references.load(std::memory_order_acquire) == 1)
        return kErrorOk;
    try {
        auto copy = std::make_unique<ContextBody>();
        // Re-adding each entry gives the copy fresh strings and its own hash links. If an
        // allocation throws, the unique_ptr frees the partial copy and body_ is unchanged.
        for (const auto& entry : body_->entries) copy->add(entry->name, entry->symbol);
        // The old body is released only once the copy is complete.
        release(body_);
        body_ = copy.release();
        return kErrorOk;
    } catch (const std::bad_alloc&) {
        return kErrorNoMemory;
    }
}

namespace {

// The ...vl forms take 2 arguments and the ...vl2 forms take 3; every other form, kInlineNone
// included, gives 1.
std::uint32_t inlineArgumentCount(std::uint32_t form) {
    switch (form) {
        case kInlineNvl:
        case kInlineNanvl:
        case kInlineFinitevl:
            return 2;
        case kInlineNvl2:
        case kInlineNanvl2:
        case kInlineFinitevl2:
            return 3;
        default:
            return 1;
    }
}

// A duplicate name returns kErrorSymbolAlreadyExists without touching the body.
std::uint32_t addSymbol(ContextBody& body, const char* name, const Symbol& symbol) {
    std::string_view view(name);
    if (body.find(view, hashName(view))) return kErrorSymbolAlreadyExists;
    try {
        body.add(view, symbol);
        return kErrorOk;
    } catch (const std::bad_alloc&) {
        return kErrorNoMemory;
    }
}

}  // namespace

std::uint32_t CompilerContext::addBuiltIns() {
    if (std::uint32_t error = makePrivate()) return error;
    for (const OpInfo& info : kOpTable) {
        if (!info.isIntrinsic()) continue;
        Symbol symbol;
        symbol.kind = SymbolKind::kIntrinsic;
        symbol.op = info.op;
        std::uint32_t error = addSymbol(*body_, info.name, symbol);
        // Only out-of-memory stops the loop. A name already present is skipped, so a second call,
        // or a user symbol of the same name, keeps the existing symbol.
        if (error == kErrorNoMemory) return error;
    }
    return kErrorOk;
}

std::uint32_t CompilerContext::addConstant(const char* name, double value) {
    if (!name) return kErrorInvalidArgument;
    // The duplicate check runs before makePrivate, so a rejected name never clones a shared body.
    if (body_->find(name, hashName(name))) return kErrorSymbolAlreadyExists;
    if (std::uint32_t error = makePrivate()) return error;
    Symbol symbol;
    symbol.kind = SymbolKind::kConstant;
    symbol.value = value;
    return addSymbol(*body_, name, symbol);
}

std::uint32_t CompilerContext::addVariable(const char* name, std::int32_t offset,
                                           std::uint32_t flags) {
    // The offset is the byte position of the variable's double in the block passed to a generated
    // row function, so negative values are refused.
    if (!name || offset < 0) return kErrorInvalidArgument;
    if (body_->find(name, hashName(name))) return kErrorSymbolAlreadyExists;
    if (std::uint32_t error = makePrivate()) return error;
    Symbol symbol;
    symbol.kind = SymbolKind::kVariable;
    symbol.isContextVariable = true;
    symbol.offset = offset;
    symbol.readOnly = (flags & kVariableReadOnly) != 0;
    return addSymbol(*body_, name, symbol);
}

std::uint32_t CompilerContext::addFunction(const char* name, const void* address,
                                           std::uint32_t flags) {
    std::uint32_t argCount = flags & kFunctionArgCountMask;
    if (!name || !address || argCount < 1 || argCount > 8) return kErrorInvalidArgument;
    const std::uint32_t form = (flags & kFunctionInlineMask) >> kFunctionInlineShift;
    // A declared form must agree with the argument count: for example kInlineNvl with an argument
    // count of 3 is refused, because that form needs 2.
    if (form >= kInlineFormCount || (form != kInlineNone && inlineArgumentCount(form) != argCount))
        return kErrorInvalidArgument;
    if (body_->find(name, hashName(name))) return kErrorSymbolAlreadyExists;
    if (std::uint32_t error = makePrivate()) return error;
    Symbol symbol;
    symbol.kind = SymbolKind::kFunction;
    symbol.address = address;
    symbol.argCount = argCount;
    symbol.functionFlags = flags;
    return addSymbol(*body_, name, symbol);
}

}  // namespace exprjit
