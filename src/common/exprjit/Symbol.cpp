/*
 * Looks up, inserts and rehashes symbols in the intrusive chained table. Each symbol sits in
 * bucket hash modulo bucket count, linked through its own hashNext, so the table allocates nothing
 * but its bucket array.
 */
#include "common/exprjit/Symbol.h"

namespace exprjit {

namespace {
// Bucket counts, each a prime a little under twice the one before.
constexpr std::size_t kBucketCounts[] = {23,      47,       97,       193,      389,      769,
                                         1543,    3079,     6151,     12289,    24593,    49157,
                                         98317,   196613,   393241,   786433,   1572869,  3145739,
                                         6291469, 12582917, 25165843, 50331653, 100663319};
}  // namespace

Symbol* SymbolTable::find(std::string_view name, std::uint32_t hash) const {
    // Before the first insert there are no buckets; returning here avoids a modulo by zero.
    if (buckets_.empty()) return nullptr;
    for (Symbol* s = buckets_[hash % buckets_.size()]; s; s = s->hashNext)
        if (s->hash == hash && s->name == name) return s;
    return nullptr;
}

void SymbolTable::insert(Symbol* symbol) {
    // Keeps at most one symbol per bucket on average. Growing before the index is taken means the
    // new size is used: the first insert grows 0 buckets to 23.
    if (count_ >= buckets_.size()) grow();
    Symbol*& head = buckets_[symbol->hash % buckets_.size()];
    symbol->hashNext = head;
    head = symbol;
    ++count_;
}

void SymbolTable::grow() {
    std::size_t count = buckets_.size();
    for (std::size_t candidate : kBucketCounts) {
        if (candidate > count) {
            count = candidate;
            break;
        }
    }
    // Past the last listed count, the size doubles plus one.
    if (count == buckets_.size()) count = count * 2 + 1;
    std::vector<Symbol*> buckets(count, nullptr);
    for (Symbol* head : buckets_) {
        while (head) {
            Symbol* next = head->hashNext;
            Symbol*& slot = buckets[head->hash % count];
            head->hashNext = slot;
            slot = head;
            head = next;
        }
    }
    // The swap happens only after every symbol is relinked, so a failed allocation above leaves
    // the old array intact.
    buckets_.swap(buckets);
}

}  // namespace exprjit
