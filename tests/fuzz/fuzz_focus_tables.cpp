// Reads focus tables from files made of the fuzzer's bytes: the factory
// file holds the bytes up to the first zero byte, the operator file the
// rest (no zero byte: no operator file). Every entry read must be unset or
// a position of 0 or more, and the tables must come back the same after
// they were written and read again; either failure traps.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMLog.h"

namespace {

// A working folder of the run's own, removed at exit.
struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/fuzz_focus_tables.XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) abort();
    path = name;
    km::SetLogSink(nullptr);
  }
  ~Folder() { km::RemoveFolderTree(wxString::FromUTF8(path), false); }
};

bool Write(const char* folder, const char* file, const uint8_t* data, size_t size) {
  if (!km::MakeFolderPath(folder, 0777)) return false;
  return km::WriteFileWhole(std::string(folder) + "/" + file, data, size);
}

void Check(const km::FocusTable& table) {
  for (int kind = 0; kind < km::FocusTable::Kinds; ++kind) {
    for (int zoom = 0; zoom < km::FocusTable::ZoomSteps; ++zoom) {
      if (table.Get(kind, zoom) < -1) __builtin_trap();
    }
  }
}

bool Same(const km::FocusTable& a, const km::FocusTable& b) {
  for (int kind = 0; kind < km::FocusTable::Kinds; ++kind) {
    for (int zoom = 0; zoom < km::FocusTable::ZoomSteps; ++zoom) {
      if (a.Get(kind, zoom) != b.Get(kind, zoom)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  const uint8_t* split = static_cast<const uint8_t*>(memchr(data, 0, size));
  const size_t factoryBytes = split ? size_t(split - data) : size;
  remove("./storage/sd/data/focus_op.xml");
  if (!Write("./storage/app", "focus_org.xml", data, factoryBytes)) return 0;
  if (split && !Write("./storage/sd/data", "focus_op.xml", split + 1, size - factoryBytes - 1)) return 0;

  km::KMHwIF::LoadFocusTables();
  Check(km::g_iFocusOrg);
  Check(km::g_iFocusOp);
  km::FocusTable factory, operatorTable;
  factory.CopyFrom(km::g_iFocusOrg);
  operatorTable.CopyFrom(km::g_iFocusOp);
  if (!km::KMHwIF::SaveFocusTables()) __builtin_trap();
  if (!km::KMHwIF::LoadFocusTables()) __builtin_trap();
  if (!Same(factory, km::g_iFocusOrg) || !Same(operatorTable, km::g_iFocusOp)) __builtin_trap();
  return 0;
}
