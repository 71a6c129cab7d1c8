#include "KMTestEnv.h"

#include <gtest/gtest.h>

#include <cstring>

#include <wx/debug.h>
#include <wx/string.h>

#include "KMLog.h"

namespace km {
namespace test {

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE_AT(static_cast<const char*>(file.utf8_str()), line)
      << "toolkit assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " "
      << msg.utf8_str();
}

}  // namespace

void InstallToolkitHooks() {
  // The program's routing first: its assert handler gives way to the one
  // that fails the test.
  RouteToolkitLogToDiagnostics();
  wxSetAssertHandler(&FailOnAssert);
}

bool ListingOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  }
  return false;
}

}  // namespace test
}  // namespace km
