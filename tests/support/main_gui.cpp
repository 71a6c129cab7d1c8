// main of the test programs that need the GUI toolkit with a display.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

#include "KMTestEnv.h"

namespace {

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (km::test::ListingOnly(argc, argv)) return RUN_ALL_TESTS();
  setenv("GDK_BACKEND", "x11", 0);
  wxApp::SetInstance(new TestApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit()) {
    fprintf(stderr, "the toolkit cannot be initialised (is there a display?)\n");
    return 1;
  }
  km::test::InstallToolkitHooks();
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
