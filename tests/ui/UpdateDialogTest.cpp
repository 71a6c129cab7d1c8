// The software update dialogs in the running program with the simulated
// camera and IO board, the drive folder under "./storage/usb", the commands
// recorded and the countdown ticked by the test: the chooser's messages
// and the drive left unmounted, each kind updating and rebooting after its
// countdown, the saves of the first tick, a worker slower than the count,
// and failed updates that reboot nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMHwIFDrive.h"
#include "KMTestSupport.h"
#include "data/KMStateFile.h"
#include "ui/AppTestSupport.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMDialogUpdate.h"
#include "ui/KMShellValues.h"

namespace km {
namespace {

using test::FileExists;
using test::WriteFile;

const std::vector<std::string> Reboot = {"sync", "echo 1 > /proc/sys/kernel/sysrq",
                                         "echo b > /proc/sysrq-trigger"};
const char* const FocusFiles[] = {"./storage/app/focus_org.xml", "./storage/sd/data/focus_op.xml"};

// Records the commands; the update script can be held until the test lets
// it end, and can fail.
class HeldRunner : public RecordingCommandRunner {
 public:
  int Run(const std::string& command) override {
    const int status = RecordingCommandRunner::Run(command);
    if (command.rfind("sh ", 0) != 0) return status;
    std::unique_lock<std::mutex> l(m_lock);
    m_held.wait(l, [&] { return !m_hold; });
    return m_scriptStatus;
  }
  void Hold() {
    std::lock_guard<std::mutex> l(m_lock);
    m_hold = true;
  }
  void Release() {
    std::lock_guard<std::mutex> l(m_lock);
    m_hold = false;
    m_held.notify_all();
  }
  void SetScriptStatus(int status) { m_scriptStatus = status; }

 private:
  std::mutex m_lock;
  std::condition_variable m_held;
  bool m_hold = false;
  int m_scriptStatus = 0;
};

class UpdateDialogTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(StartApp());
    // The test's clock moves only when told: the board is back at once
    // after each restart of the firmware update.
    Board().SetRestartMs(0);
    Dialogs().Clear();
    // The texts of the message dialogs, the kit's and the toolkit's.
    Dialogs().onEnter = [this](wxDialog& dialog) {
      if (auto* kit = dynamic_cast<KMDialogMessageBase*>(&dialog)) {
        m_messages.push_back(kit->text->label.utf8_string());
      } else if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog)) {
        m_messages.push_back(box->GetMessage().utf8_string());
      }
    };
    m_useRunner = std::make_unique<Selection<CommandRunner>::Scoped>(m_runner);
  }
  void TearDown() override {
    m_runner.Release();
    m_reboot.reset();
    KMHwIF::UnmountUsb();
    m_useRunner.reset();
    AppTest::TearDown();
  }
  // The kind's file on the drive.
  static void PutUpdateFile(int kind, const std::string& bytes) {
    ASSERT_TRUE(MakeFolderPath(std::string(UpdateMountFolder) + "/update", 0777));
    ASSERT_TRUE(WriteFile(UpdateFilePath(kind), bytes));
  }
  // A countdown dialog whose ticks the test gives.
  KMDialogUpdateReboot& OpenReboot(int kind) {
    m_reboot = std::make_unique<KMDialogUpdateReboot>(gMainFrame, UpdateCountdownSeconds(kind), kind);
    m_reboot->countdownTimer.Stop();
    return *m_reboot;
  }
  static void Tick(KMDialogUpdateReboot& dialog) {
    wxTimerEvent event(dialog.countdownTimer);
    dialog.OnTimer(event);
  }
  bool WaitForWorker(KMDialogUpdateReboot& dialog) {
    return test::WaitUntil([&] { return dialog.workerDone.load(); }, 10000);
  }
  // The reboot commands run so far (the network thread's are left out).
  std::vector<std::string> RebootCommandsRun() const {
    std::vector<std::string> run;
    for (const std::string& c : m_runner.Commands()) {
      if (std::find(Reboot.begin(), Reboot.end(), c) != Reboot.end()) run.push_back(c);
    }
    return run;
  }
  static void RemoveSavedFiles() {
    remove(StateFilePath);
    for (const char* f : FocusFiles) remove(f);
  }
  static bool AnySavedFile() {
    bool any = FileExists(StateFilePath);
    for (const char* f : FocusFiles) any = any || FileExists(f);
    return any;
  }
  // Presses a chooser button as a touch does.
  static void Press(wxWindow* button) {
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent event(type);
      event.SetEventObject(button);
      button->GetEventHandler()->ProcessEvent(event);
    }
    wxTheApp->ProcessPendingEvents();
  }

  size_t Messages(const std::string& text) const { return size_t(std::count(m_messages.begin(), m_messages.end(), text)); }

  std::vector<std::string> m_messages;
  HeldRunner m_runner;
  std::unique_ptr<Selection<CommandRunner>::Scoped> m_useRunner;
  std::unique_ptr<KMDialogUpdateReboot> m_reboot;
};

// The chooser's rows: captions at x 22, 44 pixels apart, each Update button
// 22 pixels right of its caption and centred on its height; Close at
// (275, 470).
TEST_F(UpdateDialogTest, ChooserLayout) {
  KMDialogUpdate dialog(gMainFrame);
  EXPECT_EQ(dialog.GetSize(), wxSize(640, 530));
  EXPECT_EQ(dialog.closeButton->GetRect(), wxRect(275, 470, 90, 50));
  std::vector<wxStaticTextFix*> captions;
  for (wxWindow* child : dialog.GetChildren()) {
    if (auto* caption = dynamic_cast<wxStaticTextFix*>(child)) captions.push_back(caption);
  }
  ASSERT_EQ(captions.size(), 3u);
  const wxButtonFix* buttons[] = {dialog.cameraButton, dialog.ioBoardButton, dialog.softwareButton};
  const char* texts[] = {"Camera", "IOBoard", "Software"};
  int y = 44;
  for (int i = 0; i < 3; ++i) {
    const wxRect c = captions[i]->GetRect();
    EXPECT_EQ(captions[i]->label, texts[i]);
    EXPECT_EQ(c.GetTopLeft(), wxPoint(22, y));
    const wxRect b = buttons[i]->GetRect();
    EXPECT_EQ(b.GetSize(), wxSize(90, 50));
    EXPECT_EQ(b.x, c.x + c.width - 1 + 22);
    EXPECT_EQ(b.y, c.y - (50 - c.height) / 2);
    EXPECT_EQ(buttons[i]->GetLabel(), "Update");
    y = c.y + c.height - 1 + 44;
  }
  // The presence refresh (its timer is never started) follows the drives.
  for (wxButtonFix* b : {dialog.cameraButton, dialog.ioBoardButton, dialog.softwareButton}) b->Disable();
  wxTimerEvent tick(dialog.presenceTimer);
  dialog.OnTimer(tick);
  for (wxButtonFix* b : {dialog.cameraButton, dialog.ioBoardButton, dialog.softwareButton}) {
    EXPECT_TRUE(b->IsEnabled());
  }
  EXPECT_FALSE(dialog.presenceTimer.IsRunning());
  EXPECT_NE(dialog.presenceTimer.GetOwner(), &dialog);
}

// No drive can be mounted (one is mounted already): the message, nothing
// more. A drive without the update folder: the other message for every
// kind, and the drive is unmounted afterwards. With the file the countdown
// runs, and the drive is unmounted after it.
TEST_F(UpdateDialogTest, ChooserMountsChecksTheFileAndUnmounts) {
  KMDialogUpdate dialog(gMainFrame);
  wxButtonFix* buttons[] = {dialog.cameraButton, dialog.ioBoardButton, dialog.softwareButton};

  ASSERT_TRUE(KMHwIF::MountUsb());
  for (wxButtonFix* button : buttons) Press(button);
  EXPECT_EQ(Messages("Didn't find USB flash drive !"), 3u);
  EXPECT_EQ(Dialogs().Count(), 3u);
  EXPECT_NE(g_iMountedDrive.load(), -1);
  ASSERT_TRUE(KMHwIF::UnmountUsb());

  Dialogs().Clear();
  for (wxButtonFix* button : buttons) {
    Press(button);
    EXPECT_EQ(g_iMountedDrive.load(), -1);
  }
  EXPECT_EQ(Messages("Didn't find file at flash drive !"), 3u);
  EXPECT_EQ(Dialogs().Count(), 3u);

  Dialogs().Clear();
  PutUpdateFile(UPDATE_SOFTWARE, "echo update\n");
  Press(dialog.softwareButton);
  ASSERT_EQ(Dialogs().Count(), 1u);
  EXPECT_EQ(Dialogs().Entries()[0].className, "km::KMDialogUpdateReboot");
  EXPECT_EQ(g_iMountedDrive.load(), -1);
  // The modal run returned once the worker had run the script.
  EXPECT_EQ(m_runner.Commands(), (std::vector<std::string>{"sh ./storage/usb/update/update.sh"}));

  Press(dialog.closeButton);
  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
}

// Each kind updates, counts down from its count, saves the focus tables
// and the settings once on the first tick before any command, and at 0
// runs the three reboot commands in order.
TEST_F(UpdateDialogTest, EachKindUpdatesThenReboots) {
  const std::string image(3000, '\x5a');
  for (int kind : {UPDATE_SOFTWARE, UPDATE_IOBOARD, UPDATE_CAMERA}) {
    SCOPED_TRACE(kind);
    m_runner.Clear();
    PutUpdateFile(kind, kind == UPDATE_SOFTWARE ? "echo update\n" : image);
    RemoveSavedFiles();
    KMDialogUpdateReboot& dialog = OpenReboot(kind);
    const int total = UpdateCountdownSeconds(kind);
    EXPECT_EQ(dialog.messageText->label, KMDialogUpdateReboot::CountdownText(total, total));
    ASSERT_TRUE(WaitForWorker(dialog));
    EXPECT_EQ(dialog.result.load(), UpdateResult::Succeeded);

    Tick(dialog);
    EXPECT_TRUE(FileExists(StateFilePath));
    for (const char* f : FocusFiles) EXPECT_TRUE(FileExists(f)) << f;
    EXPECT_TRUE(RebootCommandsRun().empty());
    RemoveSavedFiles();
    for (int shown = total - 1; shown > 0; --shown) {
      Tick(dialog);
      EXPECT_EQ(dialog.messageText->label, KMDialogUpdateReboot::CountdownText(shown, total));
    }
    EXPECT_TRUE(RebootCommandsRun().empty());
    // The tick that shows 0 finds the worker done: it reboots.
    Tick(dialog);
    EXPECT_EQ(dialog.messageText->label, KMDialogUpdateReboot::CountdownText(0, total));
    EXPECT_EQ(RebootCommandsRun(), Reboot);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_FALSE(AnySavedFile());
  }
  EXPECT_EQ(Board().ProgrammedImage(), std::vector<uint8_t>(image.begin(), image.end()));
  const std::vector<uint8_t> firmware = Camera().Firmware();
  EXPECT_EQ(std::string(firmware.begin(), firmware.end()), image);
}

// A script slower than the count: the text stays at 0 of 10 and nothing
// reboots until the worker returns; the next tick then reboots.
TEST_F(UpdateDialogTest, ASlowUpdateHoldsTheCountAtZero) {
  PutUpdateFile(UPDATE_SOFTWARE, "sleep 60\n");
  m_runner.Hold();
  m_reboot = std::make_unique<KMDialogUpdateReboot>(gMainFrame, 10, UPDATE_SOFTWARE);
  KMDialogUpdateReboot& dialog = *m_reboot;
  EXPECT_EQ(dialog.GetSize(), wxSize(512, 140));
  EXPECT_EQ(dialog.messageText->GetRect(), wxRect(10, 10, 512, 66));
  EXPECT_FALSE(dialog.Gauge()->IsShown());
  // The power button waits while the update runs.
  EXPECT_TRUE(IsProgressDialogRunning());
  // The countdown's own timer ticks once a second: the second tick shows 9.
  EXPECT_EQ(dialog.countdownTimer.GetInterval(), 1000);
  EXPECT_TRUE(test::WaitUntil([&] { return dialog.remaining < 9; }, 5000));
  EXPECT_EQ(dialog.messageText->label, KMDialogUpdateReboot::CountdownText(9, 10));
  dialog.countdownTimer.Stop();
  for (int i = 0; i < 15; ++i) Tick(dialog);
  EXPECT_EQ(dialog.messageText->label, KMDialogUpdateReboot::CountdownText(0, 10));
  EXPECT_TRUE(RebootCommandsRun().empty());
  EXPECT_FALSE(dialog.workerDone.load());
  m_runner.Release();
  ASSERT_TRUE(WaitForWorker(dialog));
  EXPECT_TRUE(RebootCommandsRun().empty());
  Tick(dialog);
  EXPECT_EQ(RebootCommandsRun(), Reboot);
}

// Failed updates reboot nothing: a camera file that cannot be read shows
// "Error fopen" and sends the camera nothing, a failing script or board
// update "Update fail"; each dialog ends at the next tick.
TEST_F(UpdateDialogTest, AFailedUpdateRebootsNothing) {
  struct Case {
    int kind;
    const char* message;
  };
  const std::vector<uint8_t> firmwareBefore = Camera().Firmware();
  for (const Case& c : {Case{UPDATE_CAMERA, "Error fopen"}, Case{UPDATE_IOBOARD, "Update fail"},
                        Case{UPDATE_SOFTWARE, "Update fail"}}) {
    SCOPED_TRACE(c.kind);
    Dialogs().Clear();
    m_messages.clear();
    if (c.kind == UPDATE_IOBOARD) {
      PutUpdateFile(c.kind, "image");
      Board().Unplug();
    }
    if (c.kind == UPDATE_SOFTWARE) {
      PutUpdateFile(c.kind, "exit 3\n");
      m_runner.SetScriptStatus(3);
    }
    KMDialogUpdateReboot& dialog = OpenReboot(c.kind);
    ASSERT_TRUE(WaitForWorker(dialog));
    EXPECT_NE(dialog.result.load(), UpdateResult::Succeeded);
    Tick(dialog);
    ASSERT_EQ(Dialogs().Count(), 1u);
    EXPECT_EQ(m_messages, std::vector<std::string>{c.message});
    if (c.kind == UPDATE_CAMERA) {
      EXPECT_EQ(Dialogs().Entries()[0].title, "Message");
    }
    EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
    for (int i = 0; i < 40; ++i) Tick(dialog);
    EXPECT_TRUE(RebootCommandsRun().empty());
    if (c.kind == UPDATE_IOBOARD) Board().Replug();
  }
  EXPECT_EQ(Camera().Firmware(), firmwareBefore);
  EXPECT_TRUE(Log().Contains("IO board firmware update failed"));
  EXPECT_TRUE(Log().Contains("the script ended with 3"));
}

// The camera file is held with 100 spare bytes before and after it; a file
// that cannot be opened or read gives nothing.
class CameraFirmwareFileTest : public test::TempDirTest {};

TEST_F(CameraFirmwareFileTest, ReadIntoTheMiddleOfItsBuffer) {
  ASSERT_TRUE(WriteFile("camera.spi", "ABCDEFGH"));
  FirmwareBuffer firmware;
  ASSERT_TRUE(ReadCameraFirmware("camera.spi", firmware));
  EXPECT_EQ(firmware.length, 8u);
  EXPECT_EQ(firmware.Data(), firmware.bytes.get() + 100);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(firmware.Data()), 8), "ABCDEFGH");
  FirmwareBuffer missing;
  EXPECT_FALSE(ReadCameraFirmware("missing.spi", missing));
  EXPECT_EQ(missing.bytes, nullptr);
  // A folder opens but does not read.
  ASSERT_TRUE(MakeFolderPath("folder.spi", 0777));
  FirmwareBuffer folder;
  EXPECT_FALSE(ReadCameraFirmware("folder.spi", folder));
  EXPECT_EQ(folder.length, 0u);
}

}  // namespace
}  // namespace km
