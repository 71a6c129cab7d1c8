// The harness of the screen tests (GUI test programs, one per area, all under
// one Xvfb): waiting on the toolkit, rendering a window into a memory
// bitmap, reading the screen back and saving screenshots, taps and cursor
// moves through the window system, modal dialogs recorded and ended at once,
// and a clock whose time only the test moves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/window.h>

#include "KMClock.h"

namespace km {
namespace test {

// Runs the toolkit's event handling (paints, queued events, timers) until
// the predicate holds or the time is up; returns the predicate's last answer.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Lets the toolkit handle what is waiting for about that long.
void Settle(int milliseconds = 50);

// The window and its children as they paint themselves, drawn into a memory
// bitmap of the window's size (whatever covers the window on the screen).
// The window must be shown; an image without data otherwise.
::wxImage RenderWindow(wxWindow& window);

// What the screen shows now in that area of the root window; an image
// without data when the screen cannot be read.
::wxImage GrabScreen(const wxRect& area);
// A window's client area as the screen shows it.
::wxImage Screenshot(wxWindow& window);
// Writes the image as "<name>.png" into the build's screenshot folder
// (<build>/screenshots, or $KM_SCREENSHOT_DIR); returns the file's path, or
// "" when it could not be written.
std::string SaveScreenshot(const ::wxImage& image, const std::string& name);

// A colour read back from a picture.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};
Rgb PixelAt(const ::wxImage& image, int x, int y);
// Number of pixels of the area that have this colour.
int CountPixels(const ::wxImage& image, const wxRect& area, const Rgb& colour);

// Input through the window system (XTest), as a touch arrives: the pointer
// moves, then presses and releases. Positions in the window's client
// coordinates, or on the screen for MoveCursorTo. Each call settles after it.
void Tap(wxWindow& window, const wxPoint& position);
void MoveCursorTo(const wxPoint& screenPosition);

// While it exists, every modal dialog (the toolkit's message boxes too)
// ends at once with the answer instead of running, and is recorded.
class ModalDialogRecorder : public wxModalDialogHook {
 public:
  struct Entry {
    std::string className;  // the dialog's C++ class ("wxMessageDialog", "km::KMDialogInit")
    std::string title;
    std::string message;    // of a message dialog, else ""
  };
  explicit ModalDialogRecorder(int answer = wxID_OK);
  ~ModalDialogRecorder() override;
  ModalDialogRecorder(const ModalDialogRecorder&) = delete;
  ModalDialogRecorder& operator=(const ModalDialogRecorder&) = delete;

  const std::vector<Entry>& Entries() const { return m_entries; }
  size_t Count() const { return m_entries.size(); }
  // Entries whose message (or, for other dialogs, class name) contains text.
  size_t CountWith(const std::string& text) const;
  void Clear() { m_entries.clear(); }
  // Called for each dialog before it is recorded (for example to check the
  // state the program is in while the dialog would run).
  std::function<void(wxDialog& dialog)> onEnter;
  // When set and true for a dialog, that dialog runs as usual (recorded all
  // the same).
  std::function<bool(wxDialog& dialog)> letRun;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  int m_answer;
  std::vector<Entry> m_entries;
};

// A top-level window of any program on the display, found by its title.
struct DisplayWindow {
  bool found = false;
  bool viewable = false;  // mapped, with its parents
  wxRect rect;            // on the screen
  unsigned long id = 0;   // the window system's id
};
DisplayWindow FindDisplayWindow(const std::string& title);
// Asks the window to close, as a window manager's close button does.
bool RequestClose(const DisplayWindow& window);

// A program started from the test with its output in a file.
class ChildProcess {
 public:
  // Starts argv[0] (looked up on the PATH) with the arguments, in the
  // folder, with the environment of the test plus the given "NAME=value"
  // entries; standard output and error go to the log file.
  ChildProcess(const std::vector<std::string>& argv, const std::string& folder,
               const std::vector<std::string>& environment, const std::string& logFile);
  ~ChildProcess();  // kills a program still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return m_pid > 0; }
  bool Running();
  // Waits for the end (handling the toolkit's events meanwhile); false when
  // the time ran out. ExitCode is then -1; a program ended by a signal gives
  // 128 + the signal.
  bool Wait(int timeoutMs);
  int ExitCode() const { return m_exitCode; }
  void Kill();
  int Pid() const { return m_pid; }

 private:
  int m_pid = -1;
  int m_exitCode = -1;
};

// A clock for tests of long waits while threads run: the time moves only
// when the test advances it, while a sleep really sleeps (up to 10 ms per
// call) so that looping threads do not spin and do not move the time.
class ManualClock : public Clock {
 public:
  explicit ManualClock(uint32_t startMs = 1000) : m_now(startMs) {}
  uint32_t NowMs() override { return m_now.load(); }
  void SleepMs(uint32_t ms) override;
  void Advance(uint32_t ms) { m_now.fetch_add(ms); }

 private:
  std::atomic<uint32_t> m_now;
};

}  // namespace test
}  // namespace km
