// SymbolScope: the variables that the expressions of an action may read, each name once.
//
// set() adds a symbol, or replaces the symbol of the same name (an output variable offered to
// later expressions takes the place of an input variable of its name), in constant time;
// usedBy() gives the symbols whose names an expression spells, in the order their names were
// first set, so that an engine is given only what the expression may read. Both keep the
// preparation of an action with thousands of chained outputs close to linear in their number.
// A plain value, built at preparation; not thread-safe.
#pragma once

#include <QHash>
#include <QString>
#include <algorithm>
#include <vector>

// Every maximal run of ASCII letters, digits and "_" in `expression`: a superset of the names
// the expression reads (names inside texts and numbers with unit letters such as 3k included).
std::vector<QString> namesSpelledIn(const QString& expression);

template <typename Symbol>
class SymbolScope {
  public:
    void set(const Symbol& symbol) {
        const auto found = index_.constFind(symbol.name);
        if (found != index_.constEnd()) {
            symbols_[*found] = symbol;
            return;
        }
        index_.insert(symbol.name, symbols_.size());
        symbols_.push_back(symbol);
    }

    std::vector<Symbol> usedBy(const QString& expression) const {
        std::vector<std::size_t> used;
        for (const QString& name : namesSpelledIn(expression)) {
            const auto found = index_.constFind(name);
            if (found != index_.constEnd()) used.push_back(*found);
        }
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        std::vector<Symbol> symbols;
        symbols.reserve(used.size());
        for (const std::size_t i : used) symbols.push_back(symbols_[i]);
        return symbols;
    }

  private:
    std::vector<Symbol> symbols_;
    QHash<QString, std::size_t> index_;
};
