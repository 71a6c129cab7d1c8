// What the screen-view tests share: the cabinet's screen stood in for by a
// 1024 x 700 frame at the screen's top-left corner (a red area, a toggle to
// tap), the snapshot running beside the web server, and outside programs
// (curl, import, a browser) run on a thread of their own while the main
// thread goes on handling the toolkit's events, as the cabinet's loop does.
#pragma once

#include <functional>
#include <string>

#include <wx/frame.h>
#include <wx/tglbtn.h>

#include "KMWebTestSupport.h"

namespace km {
namespace test {

// Runs the work on a thread while the main thread handles the toolkit's
// events (the snapshot's copies, the remote clicks); waits for its end.
void Beside(const std::function<void()>& work);
// A shell command run that way; its standard output.
std::string RunBeside(const std::string& command, int* status = nullptr);

class CabinetScreen : public wxFrame {
 public:
  // Where the toggle lies, and a point of the red area, in the screen.
  static const wxRect ToggleArea;
  static const wxPoint RedPoint;
  CabinetScreen();
  wxToggleButton* toggle;
};

class ScreenViewTest : public LiveWebServerTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Waits (handling events) until the snapshot has published n more
  // pictures than now.
  bool AwaitGrabs(uint64_t n, int timeoutMs = 10000);
  std::string Credentials(const char* user) const;
  // As a screen request does: a browser views from now on (for 5 s, until
  // the accept step's check ends it).
  static void ViewNow();

  CabinetScreen* screen = nullptr;
};

}  // namespace test
}  // namespace km
