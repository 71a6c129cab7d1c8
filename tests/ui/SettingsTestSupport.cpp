/*
 * Sets up and takes down the surroundings of the system screens' tests, and counts what those
 * screens send to the board and the shell. SetUp enters the temporary folder first because the
 * later paths are relative, and clears the recordings last so that tests count from zero. TearDown
 * removes the windows before the language and board state they may use.
 */
#include "ui/SettingsTestSupport.h"

#include <algorithm>
#include <filesystem>

#include <wx/dialog.h>

#include "KMHwIF.h"
#include "KMNet.h"
#include "KMOs.h"
#include "KMUSBIOBoard.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "image/imageinit.h"
#include "KMHwIFTestSupport.h"
#include "sim/SimulatedIOBoardFixture.h"
#include "ui/KMPanelSettings.h"

namespace km {
namespace test {

void LinkRuntimeResources() {
  // Throws if "res" already exists, so it can run only once in a folder.
  std::filesystem::create_directory_symlink(std::string(KM_BINARY_DIR) + "/runtime/res", "res");
}

std::vector<int> BoardClockFields(const SimulatedIOBoard& board) {
  const OsDateTime t = board.Clock();
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

std::vector<int> ComputerClockFields() {
  OsDateTime t;
  OsGetLocalTime(t);
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

void SystemScreenTest::SetUp() {
  TempDirTest::SetUp();
  LinkRuntimeResources();
  InitAllImageHandlers();
  std::filesystem::create_directories("storage/sd/data");
  std::filesystem::create_directories("storage/app");
  m_log = std::make_unique<LogCapture>();
  m_dialogs = std::make_unique<ModalDialogRecorder>();

  ResetIOBoardLayers();
  ResetHardwareInterface();
  OsDateTime boardTime;
  boardTime.year = 2033;
  boardTime.month = 6;
  boardTime.day = 15;
  boardTime.hour = 10;
  boardTime.minute = 20;
  boardTime.second = 30;
  m_board.SetClock(boardTime);
  m_board.SetSerial("SN-0815");
  ASSERT_TRUE(KMUSBIOBoard::Init());

  // The settings as a first start finds them, no file.
  KMState::ResetToDefaults();
  g_iLang.store(0);
  std::filesystem::remove(StateFilePath);
  KMNet::reconfigurePending.Clear();

  m_lang = std::make_unique<KMLang>();
  ASSERT_TRUE(m_lang->Load("./res/pie/English.inf"));
  // Kept so that TearDown can put the global pointer back; the fixture owns the language it points
  // to meanwhile.
  m_previousLang = g_pCurrentLang;
  g_pCurrentLang = m_lang.get();

  m_frame = new wxFrame(nullptr, wxID_ANY, "system screens", wxPoint(0, 0), wxSize(1024, 700));
  m_frame->Show();
  Settle();
  m_commands.Clear();
  m_board.ClearTraffic();
  m_log->Clear();
}

void SystemScreenTest::TearDown() {
  // Null when SetUp stopped at a failed ASSERT, since TearDown runs even then.
  if (m_frame) m_frame->Destroy();
  Settle();
  g_pSettingsPanel = nullptr;
  // Put back before m_lang is freed, or the global would point to a deleted object.
  g_pCurrentLang = m_previousLang;
  m_lang.reset();
  KMNet::reconfigurePending.Clear();
  KMUSBIOBoard::Exit();
  ResetIOBoardLayers();
  ResetHardwareInterface();
  m_dialogs.reset();
  m_log.reset();
  TempDirTest::TearDown();
}

// The new recorder starts empty, and a reference taken earlier from Dialogs() is no longer valid.
void SystemScreenTest::AnswerDialogs(int answer) { m_dialogs = std::make_unique<ModalDialogRecorder>(answer); }

int SystemScreenTest::RunForReal(wxDialog& dialog, const std::function<void()>& act) {
  m_dialogs->letRun = [](wxDialog&) { return true; };
  const int result = RunModal(dialog, act);
  // Later dialogs are recorded and ended again instead of running.
  m_dialogs->letRun = nullptr;
  EXPECT_NE(result, -1) << "the dialog did not end";
  return result;
}

size_t SystemScreenTest::BoardCommandCount(uint8_t command) const {
  const std::vector<uint8_t> commands = m_board.Commands();
  return size_t(std::count(commands.begin(), commands.end(), command));
}

size_t SystemScreenTest::CommandCount(const std::string& prefix) const {
  size_t count = 0;
  // A match counts only at position 0: "date" counts "date -s" but not "update". An empty prefix
  // counts every command.
  for (const std::string& command : m_commands.Commands()) count += command.rfind(prefix, 0) == 0;
  return count;
}

}  // namespace test
}  // namespace km
