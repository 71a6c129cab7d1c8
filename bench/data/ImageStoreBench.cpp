// The start-up scan of the image library over 1,000 and 10,000 synthetic
// captures, 20 a day (each with its image, reduced copy, preview and record
// file), beside plain TinyXML parsing of the same record files alone. The
// time per capture must stay flat from 1,000 to 10,000 captures, and per
// record the scan may take at most 1.5 times the parse.
#include <benchmark/benchmark.h>

#include "KMBench.h"
#include <tinyxml.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KMDefine.h"
#include "KMLog.h"
#include "data/KMImageStore.h"

namespace {

constexpr int CapturesPerDay = 20;
const int Sizes[] = {1000, 10000};

// The record file as KMCaptureRecord::SaveXml writes it.
std::string RecordText(int year, int month, int day, int number) {
  return km::FormatCLocale(
      "<?xml version=\"1.0\" ?>\n<root>\n"
      "    <name value=\"%04d%02d%02d%03dH\" />\n    <year value=\"%d\" />\n    <month value=\"%d\" />\n"
      "    <day value=\"%d\" />\n    <hour value=\"10\" />\n    <minute value=\"%d\" />\n"
      "    <second value=\"30\" />\n    <number value=\"%d\" />\n    <exptime value=\"11\" />\n"
      "    <invert value=\"False\" />\n    <ctmin value=\"0.012500\" />\n    <ctmax value=\"0.875000\" />\n"
      "    <ctauto value=\"True\" />\n    <filter value=\"1\" />\n    <sfilter value=\"EtBr 590nm\" />\n"
      "    <iris value=\"12\" />\n    <zoom value=\"4\" />\n    <focus value=\"310\" />\n"
      "    <light value=\"5\" />\n</root>\n",
      year, month, day, number, year, month, day, number % 60, number);
}

const char* const RecordKeys[] = {"name",  "year",   "month",  "day",   "hour",    "minute", "second",
                                  "number", "exptime", "invert", "ctmin", "ctmax", "ctauto", "filter",
                                  "sfilter", "iris",  "zoom",   "focus", "light"};

struct Library {
  std::string root;  // the working folder of the scan
  std::vector<std::string> records;

  explicit Library(int captures) {
    char pattern[] = "/tmp/kmbench_store.XXXXXX";
    root = mkdtemp(pattern);
    const std::string data = root + "/storage/sd/data/";
    std::filesystem::create_directories(data);
    for (int i = 0; i < captures; ++i) {
      const int dayIndex = i / CapturesPerDay;
      const int year = 2018 + dayIndex / 336, month = 1 + dayIndex / 28 % 12, day = 1 + dayIndex % 28;
      const int number = 1 + i % CapturesPerDay;
      const std::string stem = data + km::FormatCLocale("%04d%02d%02d%03d", year, month, day, number);
      for (const char* suffix : {".tif", "c.tif", ".jpg"}) Write(stem + suffix, "");
      records.push_back(stem + ".xml");
      Write(records.back(), RecordText(year, month, day, number));
    }
  }
  ~Library() { std::filesystem::remove_all(root); }

  static void Write(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(text.data(), 1, text.size(), file) != text.size()) abort();
    fclose(file);
  }
};

Library& TheLibrary(int captures) {
  static Library small(Sizes[0]);
  static Library large(Sizes[1]);
  return captures == Sizes[0] ? small : large;
}

void BM_Scan(benchmark::State& state, int captures) {
  Library& library = TheLibrary(captures);
  if (chdir(library.root.c_str()) != 0) abort();
  km::KMProgress progress{0};
  for (auto _ : state) {
    state.PauseTiming();
    km::KMImageStore::ClearForTesting();
    state.ResumeTiming();
    km::KMImageStore::Scan(progress);
  }
  if (km::ImageList().size() != static_cast<size_t>(captures)) state.SkipWithError("captures missing");
  km::KMImageStore::ClearForTesting();
}

void BM_TinyXml(benchmark::State& state, int captures) {
  const Library& library = TheLibrary(captures);
  for (auto _ : state) {
    long sum = 0;
    for (const std::string& path : library.records) {
      TiXmlDocument doc;
      if (!doc.LoadFile(path.c_str())) abort();
      const TiXmlElement* root = doc.RootElement();
      for (const char* key : RecordKeys) {
        const TiXmlElement* child = root->FirstChildElement(key);
        const char* value = child ? child->Attribute("value") : nullptr;
        if (value) sum += value[0];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

std::string Name(const char* base, int captures) { return std::string(base) + "_" + std::to_string(captures); }

}  // namespace

int main(int argc, char** argv) {
  km::LogEnabled = false;
  std::vector<km::bench::RatioTarget> pairs;
  for (int captures : Sizes) {
    // Medians of nine interleaved repetitions of at least half a second
    // each: the folder is shared with the rest of the machine.
    for (auto* b : {benchmark::RegisterBenchmark(Name("BM_Scan", captures).c_str(), BM_Scan, captures),
                    benchmark::RegisterBenchmark(Name("BM_TinyXml", captures).c_str(), BM_TinyXml, captures)})
      b->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(9)->ReportAggregatesOnly(true);
    pairs.push_back({Name("BM_Scan", captures), Name("BM_TinyXml", captures), 1.5});
  }
  const km::bench::Results results = km::bench::RunAndReport(argc, argv, pairs);
  // Linear: the time per capture at 10,000 against that at 1,000.
  const double small = results.Seconds(Name("BM_Scan", Sizes[0])) / Sizes[0];
  const double large = results.Seconds(Name("BM_Scan", Sizes[1])) / Sizes[1];
  if (small > 0 && large > 0)
    km::bench::PrintRatio("scan per capture at 10000", "per capture at 1000", large / small, 1.25);
  return 0;
}
