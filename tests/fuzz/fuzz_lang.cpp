// Loads fuzzer bytes as a language file, then looks every key up and reads
// every caption through its getter.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/KMLang.h"

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    const char* folder = getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/fuzz_lang_" + std::to_string(getpid()) + ".inf";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool written = size == 0 || fwrite(data, 1, size, file) == size;
  fclose(file);
  if (!written) return 0;

  km::KMLang lang;
  if (!lang.Load(path.c_str())) abort();  // the file is there
  for (const km::KMLangPair& pair : lang.pairs) {
    // A line holds at most 1000 units; a character takes one or two.
    if (pair.key.length() + pair.value.length() > km::LangMaxLineUnits) abort();
    if (lang.Lookup(pair.key).length() > km::LangMaxLineUnits) abort();
  }
#define KM_LANG_ROW(key, english, traditional, simplified) (void)lang.Get##key();
#include "tools/lang/LangTable.def"
#undef KM_LANG_ROW
  remove(path.c_str());
  return 0;
}
