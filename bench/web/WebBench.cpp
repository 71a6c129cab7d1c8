// The web server under wrk on loopback: 30 keep-alive connections for 60 s
// on a 4 KB and a 1 MB file, against civetweb serving the same folder in the
// same run. For each: requests per second over the whole run and over its
// last 30 s, the 99th percentile of the latency, and the processor time per
// request.
//
// Ours is paced by design: every Send lasts at least 33 ms, every answer is
// followed by 100 ms of rest, and one connection is attached per 500 ms
// tick. An answer of a header and a body is two Sends, so one connection
// answers at most once per 33 + 33 + 100 + 1 ms; the bench prints that
// ceiling for 30 connections. Targets: over the last 30 s at least 80% of
// the ceiling, and idle (listening, 30 threads waiting, the tick running)
// under 1% of one core. civetweb is unpaced: its figures show what the
// machine could do, not a target.
//
// wrk connects from one address; the server's per-address share is raised
// to all 30 objects for the run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "KMBench.h"
#include "WebBenchSupport.h"
#include "KMLog.h"
#include "KMWeb.h"

namespace {

using namespace km;
using namespace km::bench;

constexpr int Connections = 30;
constexpr int RunSeconds = 60;
constexpr int LateFromSecond = 30;
// One request per connection and cycle: two paced sends, the rest after the
// answer and the turn's own millisecond.
constexpr double CycleMs = 2 * KMWebRemote::SendPaceMs + KMWebRemote::AfterAnswerMs + 1;
constexpr double CeilingRps = Connections * 1000.0 / CycleMs;

std::string g_folder;

struct WrkResult {
  double rps = 0;      // whole run
  double lateRps = 0;  // the last 30 s
  double p99Ms = 0;
  double requests = 0;
  bool ok = false;
};

double Milliseconds(const std::string& value) {
  const double v = atof(value.c_str());
  if (value.find("us") != std::string::npos) return v / 1000;
  if (value.find("ms") != std::string::npos) return v;
  if (value.find("m") != std::string::npos && value.find("ms") == std::string::npos) return v * 60000;
  return v * 1000;  // seconds
}

// wrk for the run on the URL, counting the answers of the last 30 s.
WrkResult RunWrk(const std::string& url) {
  const std::string script = g_folder + "/late.lua";
  {
    std::ofstream lua(script);
    lua << "local threads = {}\n"
           "function setup(thread) table.insert(threads, thread) end\n"
           "function init(args) started = os.time(); late = 0 end\n"
           "function response(status, headers, body)\n"
           "  if os.time() - started >= " << LateFromSecond << " then late = late + 1 end\n"
           "end\n"
           "function done(summary, latency, requests)\n"
           "  local total = 0\n"
           "  for _, t in ipairs(threads) do total = total + t:get(\"late\") end\n"
           "  io.write(string.format(\"late_requests %d\\n\", total))\n"
           "end\n";
  }
  const std::string out = g_folder + "/wrk.out";
  const pid_t pid = Spawn({"wrk", "-t", "2", "-c", std::to_string(Connections), "-d", std::to_string(RunSeconds) + "s",
                           "--timeout", "60s", "--latency", "-s", script, url},
                          out);
  int status = 0;
  waitpid(pid, &status, 0);
  WrkResult r;
  std::ifstream in(out);
  std::string line;
  long late = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == "Requests/sec:") r.rps = atof(second.c_str());
    if (first == "99%") r.p99Ms = Milliseconds(second);
    if (first == "late_requests") late = atol(second.c_str());
    if (line.find("requests in") != std::string::npos) r.requests = atof(first.c_str());
  }
  r.lateRps = double(late) / double(RunSeconds - LateFromSecond);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.requests > 0;
  if (!r.ok) fprintf(stderr, "wrk failed on %s (see %s)\n", url.c_str(), out.c_str());
  return r;
}

void Report(benchmark::State& state, const WrkResult& r, double cpuSeconds) {
  state.counters["rps"] = r.rps;
  state.counters["rps_last30s"] = r.lateRps;
  state.counters["p99_ms"] = r.p99Ms;
  state.counters["cpu_us_per_req"] = r.requests > 0 ? cpuSeconds * 1e6 / r.requests : 0;
  state.SetIterationTime(RunSeconds);
}

void BM_Ours(benchmark::State& state, const char* file) {
  OurServer server;
  if (!server.Ok()) {
    state.SkipWithError("the server does not start");
    return;
  }
  for (auto _ : state) {
    const double cpu = ProcessCpuSeconds();
    const WrkResult r = RunWrk("http://127.0.0.1:" + std::to_string(server.Port()) + "/" + file);
    if (!r.ok) state.SkipWithError("wrk failed");
    Report(state, r, ProcessCpuSeconds() - cpu);
  }
}

void BM_Civetweb(benchmark::State& state, const char* file) {
  Civetweb server(g_folder + "/web", g_folder + "/civetweb.out");
  if (!server.Ok()) {
    state.SkipWithError("civetweb does not start");
    return;
  }
  for (auto _ : state) {
    const double cpu = ChildCpuSeconds(server.Pid());
    const WrkResult r = RunWrk("http://127.0.0.1:" + std::to_string(server.Port()) + "/" + file);
    if (!r.ok) state.SkipWithError("wrk failed");
    Report(state, r, ChildCpuSeconds(server.Pid()) - cpu);
  }
}

// Listening with nothing to do: the share of one core the process takes.
void BM_OursIdle(benchmark::State& state) {
  OurServer server;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // settled
    const double cpu = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["core_fraction"] = (ProcessCpuSeconds() - cpu) / wall;
    state.SetIterationTime(wall);
  }
}

BENCHMARK_CAPTURE(BM_Ours, 4k, "4k.bin")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Civetweb, 4k, "4k.bin")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Ours, 1m, "1m.bin")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Civetweb, 1m, "1m.bin")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OursIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

bool WriteFile(const std::string& path, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + i % 26);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  km::SetLogSink(nullptr);
  char folder[] = "/tmp/bench_web.XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  g_folder = folder;
  mkdir("web", 0755);
  if (!WriteFile("web/4k.bin", 4096) || !WriteFile("web/1m.bin", 1048576)) return 1;
  if (system("command -v wrk >/dev/null && command -v civetweb >/dev/null") != 0) {
    fprintf(stderr, "wrk and civetweb are needed: scripts/deps.sh installs them\n");
    return 1;
  }

  printf("pacing ceiling: %d connections x 1000 / %.0f ms = %.1f requests/s\n", Connections, CycleMs, CeilingRps);
  km::bench::Results results = km::bench::RunAndReport(argc, argv, {});
  for (const char* name : {"BM_Ours/4k", "BM_Ours/1m"}) {
    const double late = results.Counter(name, "rps_last30s");
    if (late > 0) km::bench::PrintRatio("ceiling", std::string(name) + " last 30 s", CeilingRps / late, 1.25);
  }
  for (const char* file : {"4k", "1m"}) {
    const std::string ours = std::string("BM_Ours/") + file, theirs = std::string("BM_Civetweb/") + file;
    const double oursRps = results.Counter(ours, "rps"), theirRps = results.Counter(theirs, "rps");
    const double oursCpu = results.Counter(ours, "cpu_us_per_req"), theirCpu = results.Counter(theirs, "cpu_us_per_req");
    if (oursRps > 0 && theirRps > 0) {
      printf("%s: requests/s ours / civetweb = %.1f / %.1f = %.4f; p99 %.1f / %.1f ms; cpu per request %.1f / %.1f us = %.2f\n",
             file, oursRps, theirRps, oursRps / theirRps, results.Counter(ours, "p99_ms"),
             results.Counter(theirs, "p99_ms"), oursCpu, theirCpu, theirCpu > 0 ? oursCpu / theirCpu : 0.0);
    }
  }
  const double idle = results.Counter("BM_OursIdle", "core_fraction");
  if (results.Has("BM_OursIdle")) km::bench::PrintRatio("BM_OursIdle core share", "1% of a core", idle / 0.01, 1.0);
  std::error_code ec;
  if (chdir("/") == 0) std::filesystem::remove_all(g_folder, ec);
  return 0;
}
