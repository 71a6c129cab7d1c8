// Loading a 96-key settings file and 3000 19-key record files through KMXml,
// side by side with plain TinyXML parsing of the same files.
#include <benchmark/benchmark.h>

#include "KMBench.h"
#include <tinyxml.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KMXml.h"

namespace {

// Builds one set of XML files in a temporary folder, then times two readers that look up the same
// keys in them and add up the values. The fixture is created on the first benchmark's call, before
// its timed loop, and shared by the rest. A key's index decides its value type, so the writer and
// both readers must keep the same modulo-3 rule. The summed values keep the lookups from being
// optimized away.
constexpr int SettingsKeys = 96;
constexpr int RecordKeys = 19;
constexpr int Records = 3000;

struct Fixture {
  std::string dir;
  std::string settings;
  std::vector<std::string> records;
  wxString settingsPath;  // the system's callers hold their paths as wxString
  std::vector<wxString> recordPaths;
  std::vector<wxString> settingsKeys;
  std::vector<wxString> recordKeys;

  Fixture() {
    char pattern[] = "/tmp/kmbench.XXXXXX";
    dir = mkdtemp(pattern);
    settings = dir + "/state.xml";
    Write(settings, SettingsKeys, "key", settingsKeys);
    for (int i = 0; i < Records; ++i) {
      char name[64];
      snprintf(name, sizeof name, "/2026%02d%02d%03d.xml", 1 + i % 12, 1 + i % 28, i % 1000);
      // The index after the extension keeps names distinct: i = 1000 gives "/20260521000.xml1000".
      records.push_back(dir + name + std::to_string(i));
      // Write appends names, so without this the list would grow to 57000 entries instead of the
      // 19 that each record holds.
      recordKeys.clear();
      Write(records.back(), RecordKeys, "field", recordKeys);
    }
    // Needs the finished record list; converting here keeps the path conversion out of the timed
    // loops.
    MakeWidePaths();
  }
  void MakeWidePaths() {
    settingsPath = wxString::FromUTF8(settings.c_str());
    for (const std::string& r : records) recordPaths.push_back(wxString::FromUTF8(r.c_str()));
  }
  ~Fixture() { std::filesystem::remove_all(dir); }

  static void Write(const std::string& path, int keys, const char* prefix, std::vector<wxString>& names) {
    km::KMXml xml("1.0", "root");
    km::KMXmlNode root = xml.GetRoot();
    for (int k = 0; k < keys; ++k) {
      const wxString name = wxString::Format("%s_%d", prefix, k);
      names.push_back(name);
      km::KMXmlNode child = root.AddChild(name);
      // Keys 0, 1 and 2 get "text value 0", 37 and about 0.286, and the pattern repeats.
      if (k % 3 == 0) child.SetString("value", wxString::Format("text value %d", k));
      else if (k % 3 == 1) child.SetInt("value", k * 37);
      else child.SetFloat("value", static_cast<float>(k) / 7.0f);
    }
    xml.Save(path);
  }
};

Fixture& TheFixture() {
  // Built once on first use and destroyed at normal program exit, which deletes the folder.
  static Fixture fixture;
  return fixture;
}

long ReadOurs(const wxString& path, const std::vector<wxString>& keys) {
  km::KMXml xml;
  // A file that fails to load counts as 0 and does not stop the run.
  if (!xml.Load(path)) return 0;
  km::KMXmlNode root = xml.GetRoot();
  long sum = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    km::KMXmlNode child = root.GetChild(keys[k]);
    // Text adds its length and floats are truncated: keys 0 to 2 add 12 + 37 + 0 = 49.
    if (k % 3 == 0) sum += static_cast<long>(child.GetString("value", "").length());
    else if (k % 3 == 1) sum += child.GetInt("value", 0);
    else sum += static_cast<long>(child.GetFloat("value", 0.0f));
  }
  return sum;
}

long ReadPlain(const std::string& path, const std::vector<std::string>& keys) {
  TiXmlDocument doc;
  if (!doc.LoadFile(path.c_str())) return 0;
  TiXmlElement* root = doc.RootElement();
  long sum = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    // Searches the children from the first one each time, so key k passes k earlier siblings.
    TiXmlElement* child = root->FirstChildElement(keys[k].c_str());
    const char* value = child ? child->Attribute("value") : nullptr;
    // Adds nothing for a missing value, matching the empty and zero defaults in ReadOurs.
    if (!value) continue;
    if (k % 3 == 0) sum += static_cast<long>(strlen(value));
    else if (k % 3 == 1) sum += atoi(value);
    else sum += static_cast<long>(atof(value));
  }
  return sum;
}

std::vector<std::string> Narrow(const std::vector<wxString>& keys) {
  std::vector<std::string> out;
  for (const wxString& k : keys) out.emplace_back(k.utf8_str());
  return out;
}

void BM_Settings_KMXml(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) benchmark::DoNotOptimize(ReadOurs(f.settingsPath, f.settingsKeys));
}

void BM_Settings_TinyXml(benchmark::State& state) {
  Fixture& f = TheFixture();
  // Converted before the loop, so the plain side is not charged for it.
  const auto keys = Narrow(f.settingsKeys);
  for (auto _ : state) benchmark::DoNotOptimize(ReadPlain(f.settings, keys));
}

void BM_Records_KMXml(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    long sum = 0;
    for (const wxString& r : f.recordPaths) sum += ReadOurs(r, f.recordKeys);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Records_TinyXml(benchmark::State& state) {
  Fixture& f = TheFixture();
  const auto keys = Narrow(f.recordKeys);
  for (auto _ : state) {
    long sum = 0;
    for (const std::string& r : f.records) sum += ReadPlain(r, keys);
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_Settings_KMXml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Settings_TinyXml)->Unit(benchmark::kMicrosecond);
// One iteration reads all 3000 files, hence milliseconds here.
BENCHMARK(BM_Records_KMXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Records_TinyXml)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Pairs are matched by name, so these strings must follow the registered function names.
  km::bench::RunAndReport(argc, argv,
                          {{"BM_Settings_KMXml", "BM_Settings_TinyXml", 1.3},
                           {"BM_Records_KMXml", "BM_Records_TinyXml", 1.3}});
  return 0;
}
