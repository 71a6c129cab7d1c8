// Loads fuzzer bytes as the settings file; when they load, saves the values
// and loads them again over other values: the second load must give the
// values of the first.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../data/StateSnapshot.h"
#include "KMLog.h"
#include "data/KMStateFile.h"

namespace {

// Every input runs in one working folder of its own, made once.
bool EnterWorkFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_state_file.XXXXXX";
  if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0) return false;
  km::LogEnabled = false;
  return mkdir("storage", 0777) == 0 && mkdir("storage/sd", 0777) == 0 && mkdir("storage/sd/data", 0777) == 0;
}

// Values unlike anything a load leaves, so that a key the file lost shows.
km::test::StateSnapshot Other(km::test::StateSnapshot s) {
  s.iris = s.focus = s.zoom = s.filter = s.sleep = s.saveType = s.lang = s.netIP = -77;
  s.imageResHi = !s.imageResHi;
  s.saturation = !s.saturation;
  s.invert = !s.invert;
  s.info = !s.info;
  s.correction = !s.correction;
  for (auto& p : s.presets) p = {"other", -77, -77, -77, -77, -77};
  for (auto& name : s.filterNames) name = "other";
  s.ssid = s.directory = "other";
  for (int i = 0; i < km::NetAddressBytes; ++i) s.addr[i] = s.mask[i] = s.gateway[i] = static_cast<uint8_t>(~s.addr[i]);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = EnterWorkFolder();
  if (!ready) abort();
  FILE* file = fopen(km::StateFilePath, "wb");
  if (!file) abort();
  const bool written = size == 0 || fwrite(data, 1, size, file) == size;
  if (fclose(file) != 0 || !written) abort();

  if (!km::KMState::Load()) return 0;
  const km::test::StateSnapshot first = km::test::StateSnapshot::Take();
  if (!km::KMState::Save()) abort();
  Other(first).Apply();
  if (!km::KMState::Load()) abort();  // what Save wrote must load
  const std::string expected = first.Describe();
  const std::string again = km::test::StateSnapshot::Take().Describe();
  if (again != expected) {
    fprintf(stderr, "first load:\n%s\nafter save and load:\n%s\n", expected.c_str(), again.c_str());
    abort();
  }
  return 0;
}
