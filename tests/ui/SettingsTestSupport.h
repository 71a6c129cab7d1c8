// What the tests of the settings screen and the system dialogs share: the
// build's control pictures and language files in the working folder, the
// simulated IO board (its clock set apart from the computer's) on virtual
// time, the shell commands recorded, modal dialogs recorded and ended, a
// shown frame to put screens and dialogs on, and presses as the touch screen
// delivers them (Press, from the dialog tests' support).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/window.h>

#include "KMClock.h"
#include "KMCommand.h"
#include "KMGuiTestSupport.h"
#include "KMTestSupport.h"
#include "ui/DialogTestSupport.h"
#include "data/KMLang.h"
#include "platform/HidTransport.h"
#include "sim/SimulatedIOBoard.h"

namespace km {
namespace test {

// Links the build's "res" folder (control pictures and language files)
// into the working folder as "./res".
void LinkRuntimeResources();

// The board clock's six fields.
std::vector<int> BoardClockFields(const SimulatedIOBoard& board);
// The computer's clock's six fields.
std::vector<int> ComputerClockFields();

class SystemScreenTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  wxFrame* Frame() const { return m_frame; }
  SimulatedIOBoard& Board() { return m_board; }
  RecordingCommandRunner& Commands() { return m_commands; }
  LogCapture& Log() { return *m_log; }
  ModalDialogRecorder& Dialogs() { return *m_dialogs; }
  // Modal dialogs end with this answer from now on.
  void AnswerDialogs(int answer);
  // Runs the dialog modally for real (the recorder lets it run); act() is
  // called once it runs (to press its buttons). A dialog still running
  // after 10 s ends with -1.
  int RunForReal(wxDialog& dialog, const std::function<void()>& act);
  // Board commands of that id carried out so far.
  size_t BoardCommandCount(uint8_t command) const;
  // The commands recorded so far that begin with the text.
  size_t CommandCount(const std::string& prefix) const;

  VirtualClock clock{1000};

 private:
  ScopedClock m_useClock{clock};
  SimulatedIOBoard m_board;
  Selection<HidTransport>::Scoped m_useBoard{m_board};
  RecordingCommandRunner m_commands;
  Selection<CommandRunner>::Scoped m_useCommands{m_commands};
  std::unique_ptr<LogCapture> m_log;
  std::unique_ptr<ModalDialogRecorder> m_dialogs;
  std::unique_ptr<KMLang> m_lang;
  KMLang* m_previousLang = nullptr;
  wxFrame* m_frame = nullptr;
};

}  // namespace test
}  // namespace km
