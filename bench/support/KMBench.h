// What every benchmark program of the project shares: it runs the
// registered benchmarks with interleaved repetitions, keeps the processor
// time per iteration of each (the median when repetitions were asked for),
// and prints each pair of ours against its baseline as a ratio beside its
// target, so that both sides of a ratio are measured on one time base in one
// run.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace km {
namespace bench {

struct RatioTarget {
  std::string ours;      // benchmark function name of our code
  std::string baseline;  // the same work done by the baseline
  double target;         // the ratio ours / baseline must not exceed
};

// A benchmark measured against a fixed time per iteration rather than a
// baseline (a status poll against its 1 ms share of the service period).
struct BudgetTarget {
  std::string name;
  double seconds;  // the budget per iteration
};

struct Result {
  double cpuSeconds = 0;  // per iteration
  double realSeconds = 0;
  std::map<std::string, double> counters;
};

class Results {
 public:
  bool Has(const std::string& name) const { return m_results.count(name) != 0; }
  // Processor seconds per iteration (0 when the benchmark did not run).
  double Seconds(const std::string& name) const;
  // A counter of a benchmark (0 when absent).
  double Counter(const std::string& name, const std::string& counter) const;
  std::map<std::string, Result>& All() { return m_results; }

 private:
  std::map<std::string, Result> m_results;
};

// Initialises Google Benchmark with the program's arguments, runs what they
// select and prints the ratio lines ("ratio A / B = r (target <= t)", with
// "OVER TARGET" behind a ratio above its target). Pairs whose benchmarks did
// not run are left out.
Results RunAndReport(int argc, char** argv, const std::vector<RatioTarget>& pairs,
                     const std::vector<BudgetTarget>& budgets = {});

// Fills the bytes with a fixed pseudo-random pattern (xorshift), the same in
// every run, so that both sides of a ratio work on the same input.
void FillPattern(unsigned char* data, size_t size);

// Prints one ratio line; true when within target.
bool PrintRatio(const std::string& ours, const std::string& baseline, double ratio, double target);

}  // namespace bench
}  // namespace km
