// The update package's two heavy steps against the system's own tools on the
// same files in the same run: MD5 of a 10 MB file against md5sum, and the
// unpack of a 10 MB package against "tar -xzf" into a fresh folder. The
// tools run as child processes, so each side is measured by the processor
// time it used (the tools' through their rusage, gzip's under tar's
// included), kept in the counter "cpu_s".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KMBench.h"
#include "KMDefine.h"
#include "KMMD5.h"
#include "KMUpdate.h"
#include "../../tests/UpdatePackageBuilder.h"

// Times four benchmarks that share one fixture: a temporary folder with a pattern file and a
// package, built on first use. The in-process pair brackets its work with SelfCpu, while the tool
// pair gets its figure from RunTool. Each sums processor seconds over its iterations and hands the
// total to Report. After the run, main reads those counters back and prints ours over the tool's,
// with the target ratio.
extern char** environ;

namespace {

constexpr size_t FileBytes = 10u << 20;

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

// User plus system time of all this process's threads so far; only the difference of two readings
// means anything. Children are not counted here.
double SelfCpu() {
  rusage r {};
  getrusage(RUSAGE_SELF, &r);
  return Seconds(r.ru_utime) + Seconds(r.ru_stime);
}

// Runs the tool and returns the processor time it (and its children) used.
double RunTool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from argv's strings, which outlive the spawn.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 goes to /dev/null in the child, so md5sum's digest stays out of the benchmark's
  // report; stderr is still inherited.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns the error number itself, hence the test against 0 and
  // not -1.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) abort();
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage r {};
  // A tool that fails or dies by a signal ends the run, so its short time never enters a ratio.
  if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) abort();
  return Seconds(r.ru_utime) + Seconds(r.ru_stime);
}

struct Fixture {
  std::string dir;
  std::string file;     // 10 MB of pattern bytes
  std::string package;  // a 10 MB package of such files
  std::vector<char> work = std::vector<char>(km::KMUpdate::WorkBufferSize);

  Fixture() {
    char pattern[] = "/tmp/kmbench_update.XXXXXX";
    dir = mkdtemp(pattern);
    if (chdir(dir.c_str()) != 0) abort();
    std::string bytes(FileBytes, '\0');
    km::bench::FillPattern(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
    file = dir + "/random.bin";
    km::WriteFileWhole(file, bytes.data(), bytes.size());
    km::test::PackageFiles files;
    files.push_back({"autorun.sh", "#!/bin/sh\n"});
    // Part i is the i-th mebibyte of the pattern: i = 3 takes 1,048,576 bytes from offset
    // 3,145,728. Ten parts use up FileBytes exactly, so changing one size means changing the
    // other.
    for (int i = 0; i < 10; ++i) files.push_back({"bin/part" + std::to_string(i), bytes.substr(i << 20, 1u << 20)});
    const std::string archive = km::test::SoundPackage(files);
    package = dir + "/package.tar.gz";
    km::WriteFileWhole(package, archive.data(), archive.size());
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& TheFixture() {
  // Built by the first benchmark that asks, before its timed loop, and removed at normal exit.
  static Fixture fixture;
  return fixture;
}

void Report(benchmark::State& state, double cpu) {
  // kAvgIterations divides the sum by the iteration count: 0.2 s over 5 iterations is reported as
  // 0.04.
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_MD5File(benchmark::State& state) {
  Fixture& f = TheFixture();
  double cpu = 0;
  for (auto _ : state) {
    const double start = SelfCpu();
    FILE* in = fopen(f.file.c_str(), "rb");
    km::MD5 md5;
    size_t n;
    while ((n = fread(f.work.data(), 1, f.work.size(), in)) > 0) md5.Update(f.work.data(), n);
    fclose(in);
    // Keeps the digest's computation from being optimised away.
    benchmark::DoNotOptimize(md5.HexDigest());
    cpu += SelfCpu() - start;
  }
  Report(state, cpu);
}

void BM_Md5sumTool(benchmark::State& state) {
  Fixture& f = TheFixture();
  double cpu = 0;
  for (auto _ : state) cpu += RunTool({"md5sum", f.file});
  Report(state, cpu);
}

void BM_UnpackPackage(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string target = std::string(km::KMUpdate::UpdateFolder) + "/" + km::KMUpdate::PackageName;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Must precede the copy: copy_file without options throws if the target already exists.
    km::KMUpdate::EmptyUpdateFolder();
    std::filesystem::copy_file(f.package, target);
    state.ResumeTiming();
    // Read after the copy, so the preparation is in neither the wall time nor the processor time.
    const double start = SelfCpu();
    if (!km::KMUpdate::Unpack()) abort();
    cpu += SelfCpu() - start;
  }
  Report(state, cpu);
}

void BM_TarExtract(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string target = f.dir + "/fresh";
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A missing folder is no error here, so the first iteration passes too; tar's -C then needs
    // the folder created anew.
    std::filesystem::remove_all(target);
    std::filesystem::create_directory(target);
    state.ResumeTiming();
    cpu += RunTool({"tar", "-xzf", f.package, "-C", target});
  }
  Report(state, cpu);
}

BENCHMARK(BM_MD5File)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5sumTool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TarExtract)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  km::bench::Results results = km::bench::RunAndReport(argc, argv, {});
  const struct {
    const char* ours;
    const char* baseline;
    double target;
  } pairs[] = {{"BM_MD5File", "BM_Md5sumTool", 1.2}, {"BM_UnpackPackage", "BM_TarExtract", 1.5}};
  for (const auto& p : pairs) {
    const double baseline = results.Counter(p.baseline, "cpu_s");
    // Skips a pair when a name filter left out either side, and keeps the division below from a
    // zero divisor. With 0.030 s against 0.020 s the ratio is 1.5.
    if (!results.Has(p.ours) || baseline <= 0) continue;
    km::bench::PrintRatio(std::string(p.ours) + " (cpu)", std::string(p.baseline) + " (cpu)",
                          results.Counter(p.ours, "cpu_s") / baseline, p.target);
  }
  return 0;
}
