// main of the test programs that need the GUI toolkit with a display.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>

#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/init.h>

#include "KMTestEnv.h"

namespace {

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// Now and then GTK fails to open the display of a test server that took
// the previous program's connection a moment ago; it is tried again for a
// while before the toolkit starts (which then finds GTK started), so a busy
// display does not fail a test.
bool WaitForDisplay(int& argc, char**& argv) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (gtk_init_check(&argc, &argv)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (km::test::ListingOnly(argc, argv)) return RUN_ALL_TESTS();
  setenv("GDK_BACKEND", "x11", 0);
  if (!WaitForDisplay(argc, argv)) {
    fprintf(stderr, "no display to connect to\n");
    return 1;
  }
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
