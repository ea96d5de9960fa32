// What the compiler's benchmarks share: the module's null number, small stand-ins of its null
// functions (which the benchmarks register with the inline forms they compute), and a console
// reporter that keeps each benchmark's nanoseconds per row for a summary after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace exprjit::bench {

inline std::uint64_t bitsOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The double whose 64 bits are all set.
inline double nullValue() {
    const std::uint64_t bits = ~std::uint64_t{0};
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

inline double isNullStandIn(double x) {
    return bitsOf(x) == ~std::uint64_t{0} ? 1.0 : 0.0;
}

inline double nvlStandIn(double x, double y) {
    return bitsOf(x) == ~std::uint64_t{0} ? y : x;
}

// Collects ns per row of every benchmark that sets the counter `counter` (seconds per row): a
// single run, or the median of repetitions.
class PerRowReporter : public benchmark::ConsoleReporter {
  public:
    explicit PerRowReporter(std::string counter) : counter_(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto found = run.counters.find(counter_);
            if (found == run.counters.end() || run.error_occurred) continue;
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                perRow_[run.run_name.str()] = found->second.value * 1e9;
        }
    }

    // The ns per row of the benchmark `name`, 0 when it did not run.
    double nanoseconds(const std::string& name) const {
        auto found = perRow_.find(name);
        return found == perRow_.end() ? 0.0 : found->second;
    }

  private:
    std::string counter_;
    std::map<std::string, double> perRow_;
};

}  // namespace exprjit::bench
