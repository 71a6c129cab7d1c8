/*
 * Runs the registered benchmarks through a reporter that files each one's per-iteration times and
 * counters by function name, then divides those times by a baseline or a fixed budget and prints
 * the quotients. The reporter writes straight into the Results object that is returned, so the
 * ratios can be formed only after the run has finished.
 */
#include "KMBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace km {
namespace bench {

void FillPattern(unsigned char* data, size_t size) {
  // The seed must not be zero: the shifts and xors would then yield zero for ever.
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    data[i] = static_cast<unsigned char>(x);
  }
}

namespace {

// Keeps every run's figures: the median aggregate when repetitions were
// asked for, else the run itself.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  explicit CollectingReporter(Results& results) : m_results(results) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // The bare function name leaves out suffixes such as "/repeats:5", so lookups use the name
      // as registered.
      const std::string& name = run.run_name.function_name;
      // Once a median is stored, a later single run of that name must not overwrite it.
      if (!median && m_medians.count(name)) continue;
      if (median) m_medians[name] = true;
      Result& r = m_results.All()[name];
      // The adjusted time is per iteration in the run's own unit, and the multiplier is units per
      // second: 2.5 ms / 1000 = 0.0025 s.
      r.cpuSeconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      r.realSeconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& counter : run.counters) r.counters[counter.first] = counter.second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  Results& m_results;
  std::map<std::string, bool> m_medians;
};

}  // namespace

double Results::Seconds(const std::string& name) const {
  // A lookup with [] would insert an empty entry, and Has would then report a benchmark that never
  // ran.
  auto it = m_results.find(name);
  return it == m_results.end() ? 0.0 : it->second.cpuSeconds;
}

double Results::Counter(const std::string& name, const std::string& counter) const {
  auto it = m_results.find(name);
  if (it == m_results.end()) return 0.0;
  auto c = it->second.counters.find(counter);
  return c == it->second.counters.end() ? 0.0 : c->second;
}

bool PrintRatio(const std::string& ours, const std::string& baseline, double ratio, double target) {
  // The target itself still passes: 1.5 against 1.5 is not marked.
  const bool ok = ratio <= target;
  printf("ratio %-26s / %-28s = %7.3f (target <= %.2f)%s\n", ours.c_str(), baseline.c_str(), ratio,
         target, ok ? "" : "  OVER TARGET");
  return ok;
}

Results RunAndReport(int argc, char** argv, const std::vector<RatioTarget>& pairs,
                     const std::vector<BudgetTarget>& budgets) {
  // The repetitions of ours and of the baseline take turns, so that the
  // machine's drifts fall on both sides of each ratio.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  // Placed right after the program name, so the same flag given by the user is parsed later and
  // wins.
  args.insert(args.begin() + 1, interleave);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  Results results;
  CollectingReporter reporter(results);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\n");
  for (const RatioTarget& p : pairs) {
    const double baseline = results.Seconds(p.baseline);
    if (!results.Has(p.ours) || baseline <= 0) continue;
    PrintRatio(p.ours, p.baseline, results.Seconds(p.ours) / baseline, p.target);
  }
  for (const BudgetTarget& b : budgets) {
    if (!results.Has(b.name) || b.seconds <= 0) continue;
    char budget[64];
    snprintf(budget, sizeof budget, "budget %.3g ms", b.seconds * 1e3);
    // With the budget as divisor the limit is 1: 0.5 ms spent of 1 ms prints 0.500.
    PrintRatio(b.name, budget, results.Seconds(b.name) / b.seconds, 1.0);
  }
  benchmark::Shutdown();
  return results;
}

}  // namespace bench
}  // namespace km
