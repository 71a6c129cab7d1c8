// What the tests of the application object and the main frame share: a
// temporary working folder (also the home folder, for the documents
// folder), simulated devices, a clock that only the test moves, the log
// captured, modal dialogs ended at once, and the program's start-up and exit
// run inside the test program.
#pragma once

#include <memory>

#include <wx/timer.h>

#include "KMGuiTestSupport.h"
#include "KMTestSupport.h"
#include "sim/SimulatedCamera.h"
#include "sim/SimulatedIOBoard.h"
#include "ui/KMApp.h"
#include "ui/MORAY/KMMain.h"

namespace km {
namespace test {

class AppTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // KMApp::OnInit of a new application object (the test program's own
  // stays the toolkit's application).
  bool StartApp();
  // Closes the frame as its close box does, lets the toolkit destroy it,
  // then KMApp::OnExit. Nothing when the app was not started.
  void ExitApp();
  // Waits until the frame closed by itself has been destroyed.
  bool WaitForFrameGone(int timeoutMs = 5000);
  // One event of the frame's timer of that id.
  void Tick(int timerId);

  SimulatedIOBoard& Board() { return m_board; }
  SimulatedCamera& Camera() { return m_camera; }
  ManualClock& Clock() { return m_clock; }
  LogCapture& Log() { return *m_log; }
  ModalDialogRecorder& Dialogs() { return *m_dialogs; }
  // Index of the first log line containing the text; -1 when none.
  int LogIndex(const std::string& text) const;
  // Writes a settings file "./storage/sd/data/state.xml" with these
  // elements (name, value) in the file's shape.
  void WriteSettings(const std::vector<std::pair<std::string, std::string>>& values);

 private:
  SimulatedIOBoard m_board;
  SimulatedCamera m_camera;
  ManualClock m_clock;
  std::unique_ptr<ScopedClock> m_useClock;
  std::unique_ptr<Selection<HidTransport>::Scoped> m_useBoard;
  std::unique_ptr<Selection<CameraTransport>::Scoped> m_useCamera;
  std::unique_ptr<LogCapture> m_log;
  std::unique_ptr<ModalDialogRecorder> m_dialogs;
  std::unique_ptr<KMApp> m_app;
  bool m_started = false;
  std::string m_home;
};

}  // namespace test
}  // namespace km
