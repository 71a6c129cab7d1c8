// The capture screen's capture tools in the running program on the
// simulated devices (modal dialogs ended at once, progress dialogs waited
// for): Save into the chosen folder with its trailer, Print with the
// interval after it, the correction-table runs with the simulated scene,
// flat field and distortion, the lens, filter and preset dialogs, Auto
// Exposure and the MTF switch.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/thread.h>

#include "KMCameraIF.h"
#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMGuiTestSupport.h"
#include "KMHwIF.h"
#include "KMHwIFDrive.h"
#include "KMHwIFPrint.h"
#include "KMHwState.h"
#include "KMOs.h"
#include "KMTestSupport.h"
#include "data/KMImageStore.h"
#include "data/KMState.h"
#include "sim/SimulatedScene.h"
#include "ui/AppTestSupport.h"
#include "ui/KMCaptureActions.h"
#include "ui/KMCorrectCapture.h"
#include "ui/KMDialogCapture.h"
#include "ui/KMDialogFilter.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMDialogPreset.h"
#include "ui/KMDialogPrinter.h"
#include "ui/KMDialogSetupLens.h"
#include "ui/KMDialogVK.h"
#include "ui/KMFolderChooser.h"
#include "ui/KMPanelCapture.h"
#include "ui/KMShellValues.h"

namespace km {
namespace {

using test::FileExists;
using test::HaveTool;
using test::ReadFile;
using test::RunCommand;

// The clock of the captures' names: 2024-03-05 09:07:03.
void FixedTime(OsDateTime& now) {
  now = OsDateTime();
  now.year = 2024;
  now.month = 3;
  now.day = 5;
  now.hour = 9;
  now.minute = 7;
  now.second = 3;
}
constexpr const char* SavedStem = "20240305_090703";

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// A click of a dialog's button, as the button's own event brings it.
void ClickIn(wxWindow& dialog, wxWindow* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  dialog.GetEventHandler()->ProcessEvent(click);
}

// The folder the user chooses (or not).
struct ChosenFolder : FolderChooser {
  bool Choose(wxWindow*, wxString& path) override {
    if (!answer) return false;
    path = chosen;
    return true;
  }
  bool answer = true;
  wxString chosen;
};

// A clock that calls the hook before each sleep of the main thread (the
// correction run's wait on each level), over the test's own clock.
class HookedClock : public Clock {
 public:
  explicit HookedClock(Clock& base) : m_base(base) {}
  uint32_t NowMs() override { return m_base.NowMs(); }
  void SleepMs(uint32_t ms) override {
    if (onMainSleep && wxThread::IsMain()) onMainSleep(ms);
    m_base.SleepMs(ms);
  }
  std::function<void(uint32_t)> onMainSleep;

 private:
  Clock& m_base;
};

class CaptureActionsTest : public test::AppTest {
 protected:
  struct Shown {
    std::string className;
    std::string text;  // of a message dialog
    bool parented = false;
  };

  void SetUp() override {
    AppTest::SetUp();
    Dialogs().onEnter = [this](wxDialog& dialog) {
      Shown entry;
      entry.className = typeid(dialog).name();
      entry.parented = dialog.GetParent() != nullptr;
      if (auto* message = dynamic_cast<KMDialogMessageBase*>(&dialog)) {
        entry.text = std::string(message->text->label.utf8_str());
      }
      shown.push_back(entry);
      if (onDialog) onDialog(dialog);
    };
    CaptureLocalTime() = &FixedTime;
    m_savedCorrection = g_bCorrection.load();
    g_bCorrection.store(false);
    RunCommand("mkdir -p usb");
    chooser.chosen = wxString::FromUTF8(Dir()) + "/usb/";
  }
  void TearDown() override {
    Dialogs().onEnter = nullptr;
    scene.reset();
    AppTest::TearDown();
    CaptureLocalTime() = &OsGetLocalTime;
    g_bCorrection.store(m_savedCorrection);
    g_iSaveType.store(2);
    g_bInfo.store(false);
    g_bInvert.store(false);
    g_bEngineerMode.store(0);
    g_iExposureLevel.store(5);
    g_iExposureMs.store(0);
    g_bExposureHold.store(false);
    g_bAutoFocus.store(false);
    g_bLightHold.store(false);
    g_iMountedDrive.store(-1);
    g_iLastPrintTick.store(0);
    g_iIris.store(0);
    g_iZoom.store(0);
    g_iFocus.store(0);
    g_iFilter.store(0);
    UsbExportFolder() = "./storage/usb/Corvo";
    for (KMPreset& preset : PresetTable()) preset.Reset();
  }

  // The program started; what start-up showed is forgotten.
  bool Start() {
    const bool started = StartApp();
    shown.clear();
    return started;
  }
  KMPanelCapture& Screen() { return *gPanelCapture; }
  void Click(wxWindow* control) { ClickIn(Screen(), control); }
  void StatusTick() {
    wxTimer timer(&Screen(), KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
    wxTimerEvent event(timer);
    Screen().OnTimer(event);
  }
  // The scene of a covered lens in front of the camera (light off: dark),
  // frames at once whatever the exposure.
  void UseScene(bool flat = true) {
    scene = std::make_unique<SimulatedScene>(Camera(), Board());
    scene->SetFlatField(flat);
    Camera().SetExposureTiming(false);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Shown& s : shown) {
      if (!s.text.empty()) texts.push_back(s.text);
    }
    return texts;
  }
  size_t CountShown(const std::string& className) const {
    size_t n = 0;
    for (const Shown& s : shown) n += s.className.find(className) != std::string::npos;
    return n;
  }

  std::vector<Shown> shown;
  std::function<void(wxDialog&)> onDialog;
  ChosenFolder chooser;
  Selection<FolderChooser>::Scoped useChooser{chooser};
  std::unique_ptr<SimulatedScene> scene;

 private:
  bool m_savedCorrection = true;
};

// ---- Save ----

TEST_F(CaptureActionsTest, SaveWritesTheFrameIntoTheChosenFolderWithItsTrailer) {
  ASSERT_TRUE(Start());
  const struct {
    const char* folder;  // as chosen, below the test's folder
    int32_t type;
    const char* extension;
    const char* bits;  // tiffinfo's, for TIFF
  } cases[] = {{"/usb/", 0, ".tif", "16"},
               {"/usb", 1, ".tif", "8"},
               {"/usb/", 2, ".jpg", nullptr},
               {"/usb", 3, ".bmp", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.folder << " type " << c.type);
    shown.clear();
    RunCommand("rm -f usb/*");
    chooser.chosen = wxString::FromUTF8(Dir() + c.folder);
    g_iSaveType.store(c.type);
    Screen().live->liveRunning.store(false);
    Click(Screen().saveButton);

    const std::string name = std::string(SavedStem) + c.extension;
    EXPECT_EQ(Texts(), std::vector<std::string>{"Save Success\n" + name});
    EXPECT_EQ(g_strDirectory(), chooser.chosen);  // as chosen, separator and all
    EXPECT_EQ(UsbExportFolder(), wxString::FromUTF8(Dir() + "/usb"));
    const std::string path = "usb/" + name;
    ASSERT_TRUE(FileExists(path));
    EXPECT_FALSE(FileExists("usb/" + std::string(SavedStem) + "_raw.tif"));
    // The file is the frame as its format writes it, and the trailer.
    const wxImage& written = c.type == 1 ? Screen().thumbnailPicture : Screen().capturePicture;
    ASSERT_TRUE(written.SaveFile(wxString::FromUTF8(("plain" + std::string(c.extension)).c_str())));
    EXPECT_EQ(FileSize(path), FileSize("plain" + std::string(c.extension)) + 1024);
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.compare(bytes.size() - 1024, 17, "FrameStash_Futter"), 0);
    if (c.bits && HaveTool("tiffinfo")) {
      std::string info;
      ASSERT_EQ(RunCommand("tiffinfo " + path + " 2>&1", &info), 0);
      EXPECT_NE(info.find("Image Width: 2736 Image Length: 1920"), std::string::npos) << info;
      EXPECT_NE(info.find(std::string("Bits/Sample: ") + c.bits), std::string::npos) << info;
    }
    // The drive is let go, the view runs again, no image was recorded.
    EXPECT_EQ(g_iMountedDrive.load(), -1);
    EXPECT_TRUE(Screen().live->liveRunning.load());
    AutoMutex lock(ImageStoreMutex());
    EXPECT_TRUE(ImageList().empty());
  }
}

TEST_F(CaptureActionsTest, SaveInEngineerModeWritesTheRawFrameToo) {
  ASSERT_TRUE(Start());
  g_bEngineerMode.store(1);
  g_iSaveType.store(2);
  Click(Screen().saveButton);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Save Success\n" + std::string(SavedStem) + ".jpg"});
  const std::string raw = "usb/" + std::string(SavedStem) + "_raw.tif";
  ASSERT_TRUE(FileExists(raw));
  EXPECT_TRUE(FileExists("usb/" + std::string(SavedStem) + ".jpg"));
  if (HaveTool("tiffinfo")) {
    std::string info;
    ASSERT_EQ(RunCommand("tiffinfo " + raw + " 2>&1", &info), 0);
    EXPECT_NE(info.find("Image Width: 2736 Image Length: 1920"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  }
}

TEST_F(CaptureActionsTest, SaveWithoutAFolderADriveOrAFrame) {
  ASSERT_TRUE(Start());
  g_iSaveType.store(0);
  // No folder chosen: nothing happens.
  chooser.answer = false;
  Click(Screen().saveButton);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(CountShown("KMDialogCapture"), 0u);
  chooser.answer = true;

  // A drive that does not mount is told, and the save is still tried.
  g_iMountedDrive.store(0);  // one is remembered: the mount refuses
  Click(Screen().saveButton);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Please insert usb storage.",
                                               "Save Success\n" + std::string(SavedStem) + ".tif"}));
  EXPECT_TRUE(FileExists("usb/" + std::string(SavedStem) + ".tif"));

  // A grab that fails saves nothing and says so; the drive is let go and
  // the view runs again.
  shown.clear();
  RunCommand("rm -f usb/*");
  CameraFaultPlan plan;
  plan.fault = CameraFault::WrongFrameKind;
  Camera().InjectFault(plan);
  Screen().live->liveRunning.store(false);
  Click(Screen().saveButton);
  Camera().ClearFaults();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Save fail"});
  std::string files;
  RunCommand("ls usb", &files);
  EXPECT_EQ(files, "");
  EXPECT_EQ(g_iMountedDrive.load(), -1);
  EXPECT_TRUE(Screen().live->liveRunning.load());
}

// ---- Print ----

TEST_F(CaptureActionsTest, PrintComposesThePageAndWaitsFiveSecondsForTheNext) {
  ASSERT_TRUE(Start());
  KMPanelCapture& s = Screen();
  g_iExposureLevel.store(12);
  s.live->liveRunning.store(false);
  Click(s.printButton);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(CountShown("KMDialogPrinter"), 1u);
  EXPECT_TRUE(s.live->liveRunning.load());
  ASSERT_TRUE(FileExists("print.tif"));
  if (HaveTool("tiffinfo")) {
    std::string info;
    ASSERT_EQ(RunCommand("tiffinfo print.tif 2>&1", &info), 0);
    EXPECT_NE(info.find("Image Width: 1280 Image Length: 898"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
  }
  const std::string plain = ReadFile("print.tif");

  // For 5 s after a print the status timer keeps Print disabled.
  StatusTick();
  EXPECT_FALSE(s.printButton->IsEnabled());
  Clock().Advance(4900);
  StatusTick();
  EXPECT_FALSE(s.printButton->IsEnabled());
  Clock().Advance(200);
  StatusTick();
  EXPECT_TRUE(s.printButton->IsEnabled());

  // With the information on, the exposure and the date are stamped on the
  // page; inverted, the page is the negative.
  g_bInfo.store(true);
  shown.clear();
  Click(s.printButton);
  EXPECT_EQ(CountShown("KMDialogPrinter"), 1u);
  EXPECT_NE(ReadFile("print.tif"), plain);
  g_bInfo.store(false);
  Clock().Advance(5001);
  g_bInvert.store(true);
  Click(s.printButton);
  wxImage positive, negative;
  ASSERT_TRUE(test::WriteFile("positive.tif", plain));
  ASSERT_TRUE(positive.LoadFile("positive.tif"));
  ASSERT_TRUE(negative.LoadFile("print.tif"));
  ASSERT_EQ(positive.GetChannels(), 1);
  ASSERT_EQ(negative.GetWidth(), positive.GetWidth());
  ASSERT_EQ(negative.GetHeight(), positive.GetHeight());
  const int width = positive.GetWidth();
  for (const wxPoint& p : {wxPoint(100, 100), wxPoint(640, 450), wxPoint(1200, 800)}) {
    const int at = p.y * width + p.x;
    EXPECT_NEAR(negative.GetData()[at], 255 - positive.GetData()[at], 2) << p.x;
  }
}

TEST_F(CaptureActionsTest, PrintAfterAFailedGrabPrintsNothing) {
  ASSERT_TRUE(Start());
  CameraFaultPlan plan;
  plan.fault = CameraFault::WrongFrameKind;
  Camera().InjectFault(plan);
  Click(Screen().printButton);
  Camera().ClearFaults();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Capture fail"});
  EXPECT_EQ(CountShown("KMDialogPrinter"), 0u);
  EXPECT_FALSE(FileExists("print.tif"));
  EXPECT_TRUE(KMHwIF::IsPrintReady());
}

// ---- Correction-table runs ----

TEST_F(CaptureActionsTest, CorrectionRunsTheDarkTablesOfEveryLevelAndTiesThemToTheBoard) {
  Board().SetSerial("ABCDEFGHIJKLMNOP");  // all the 16 characters the board keeps
  ASSERT_TRUE(Start());
  ASSERT_TRUE(gMainFrame->IsCorrectionTableMissing());
  const std::string folder = "./correction/ABCDEFGHIJKLMNOP/";
  ASSERT_EQ(std::string(CorrectionFolder().utf8_str()) + "/", folder);
  UseScene();
  // An earlier run's image of level 7; this run's level 7 is lit.
  ASSERT_TRUE(test::WriteFile(folder + "DarkImage_0_7.tif", "earlier"));
  HookedClock hooked(Clock());
  ScopedClock useHooked(hooked);
  std::vector<int32_t> levels;
  std::vector<bool> lightHeld;
  hooked.onMainSleep = [&](uint32_t ms) {
    if (ms != CaptureActions::LevelSettleMs) return;
    levels.push_back(g_iExposureLevel.load());
    lightHeld.push_back(g_bLightHold.load());
    Board().SetLightMask(g_iExposureLevel.load() == 7 ? 1u << 1 : 0u);
  };
  std::vector<int32_t> steps;
  onDialog = [&](wxDialog& dialog) {
    if (dynamic_cast<KMCorrectCapture*>(&dialog)) steps.push_back(Screen().correctionStep.load());
  };
  Click(Screen().correctionButton);
  hooked.onMainSleep = nullptr;

  // Asked first, told last (without a parent).
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.front().text,
            "Please remove the test target and \npush the plate back into position.\nIt will "
            "花費大約 2 分鐘時間.");
  EXPECT_EQ(shown.back().text, "The correct tables are completed.");
  EXPECT_FALSE(shown.back().parented);
  EXPECT_EQ(CountShown("KMCorrectCapture"), 24u);
  std::vector<int32_t> all, counted;
  for (int32_t i = 0; i < 24; ++i) {
    all.push_back(i);
    counted.push_back(i + 1);
  }
  EXPECT_EQ(levels, all);
  EXPECT_EQ(steps, counted);
  EXPECT_EQ(lightHeld, std::vector<bool>(24, true));

  // 24 entries in order; the lit level failed and kept its earlier image.
  const std::vector<std::string> entries = Lines(ReadFile(folder + "DarkSubtraction.txt"));
  ASSERT_EQ(entries.size(), 24u);
  for (int32_t level = 0; level < 24; ++level) {
    SCOPED_TRACE(level);
    const std::string head = FormatCLocale("DarkImage_0_%d.tif\t%s", int(level),
                                           level == 7 ? "FAIL(302)" : "PASS(0)");
    EXPECT_EQ(entries[level].rfind(head, 0), 0u) << entries[level];
    EXPECT_NE(entries[level].find(FormatCLocale(",\tCapture Count=%d,\tTotal Count=24", int(level) + 1)),
              std::string::npos)
        << entries[level];
    if (level == 7) continue;
    EXPECT_TRUE(FileExists(folder + FormatCLocale("DarkImage_0_%d.tif", int(level))));
    EXPECT_TRUE(FileExists(folder + FormatCLocale("Sd_Table_0_%d.txt", int(level))));
  }
  EXPECT_EQ(ReadFile(folder + "DarkImage_0_7.tif"), "earlier");
  EXPECT_FALSE(FileExists(folder + "Sd_Table_0_7.txt"));
  if (HaveTool("tiffinfo")) {
    std::string info;
    ASSERT_EQ(RunCommand("tiffinfo " + folder + "DarkImage_0_23.tif 2>&1", &info), 0);
    EXPECT_NE(info.find("Image Width: 2736 Image Length: 1920"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  }

  // The end: level 23 shown, the light back with the IO-board thread, the
  // view running, the preview's exposure from its level.
  KMPanelCapture& s = Screen();
  EXPECT_EQ(g_iExposureLevel.load(), 23);
  EXPECT_EQ(s.exposureIndex, 23);
  EXPECT_EQ(s.exposureLabelButton->GetLabel(), "20sec");
  EXPECT_FALSE(g_bLightHold.load());
  EXPECT_TRUE(s.live->liveRunning.load());
  EXPECT_EQ(g_iExposureMs.load(), 0u);
  EXPECT_EQ(s.correctionKind.load(), 0);

  // The whole serial, without a line end: the next start finds the tables.
  EXPECT_EQ(ReadFile("./correction/SerialNo.txt"), "ABCDEFGHIJKLMNOP");
  scene.reset();
  ExitApp();
  ASSERT_TRUE(Start());
  EXPECT_FALSE(gMainFrame->IsCorrectionTableMissing());
}

TEST_F(CaptureActionsTest, DarkImageAsksItsOwnQuestionAndWritesNoSerial) {
  ASSERT_TRUE(Start());
  UseScene();
  // Cancel ends it before anything.
  {
    test::ModalDialogRecorder cancel(wxID_CANCEL);
    Click(Screen().darkImageButton);
    EXPECT_EQ(cancel.Count(), 1u);
  }
  EXPECT_FALSE(g_bLightHold.load());
  EXPECT_FALSE(FileExists(std::string(CorrectionFolder().utf8_str()) + "/DarkSubtraction.txt"));
  Click(Screen().darkImageButton);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().text, "Please remove the test target and \npush the plate back into position.");
  EXPECT_EQ(CountShown("KMCorrectCapture"), 24u);
  EXPECT_EQ(Lines(ReadFile(std::string(CorrectionFolder().utf8_str()) + "/DarkSubtraction.txt")).size(), 24u);
  EXPECT_EQ(shown.back().text, "The correct tables are completed.");
  EXPECT_FALSE(FileExists("./correction/SerialNo.txt"));
}

TEST_F(CaptureActionsTest, FlatFieldRunsOnTheScreenUnderTheCaptureLock) {
  ASSERT_TRUE(Start());
  UseScene();
  KMPanelCapture& s = Screen();
  // Another thread finds the capture lock taken while the run goes on.
  std::atomic<bool> stop{false}, sawHeld{false};
  std::thread watcher([&] {
    while (!stop.load()) {
      if (s.captureLock.TryLock() == wxMUTEX_BUSY) {
        sawHeld.store(true);
      } else {
        s.captureLock.Unlock();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  Click(s.flatFieldButton);
  stop.store(true);
  watcher.join();
  EXPECT_TRUE(sawHeld.load());
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.front().text, "Please remove the test target and \npush the plate back into position.");
  EXPECT_EQ(shown.back().text, "The correct tables are completed.");
  EXPECT_FALSE(shown.back().parented);
  EXPECT_EQ(s.correctionKind.load(), 1);
  EXPECT_FALSE(Lines(ReadFile(std::string(CorrectionFolder().utf8_str()) + "/FlatFieldTable.txt")).empty());
  EXPECT_TRUE(FileExists(std::string(CorrectionFolder().utf8_str()) + "/CheckFlatFieldTable.csv"));
  EXPECT_FALSE(g_bLightHold.load());
  EXPECT_TRUE(s.live->liveRunning.load());
  EXPECT_EQ(g_iExposureMs.load(), 0u);
}

TEST_F(CaptureActionsTest, DistortionTestsTheChartOnce) {
  ASSERT_TRUE(Start());
  UseScene(false);
  Click(Screen().distortionButton);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.front().text, "Please put in the test chart.");
  EXPECT_EQ(CountShown("KMCorrectCapture"), 1u);
  EXPECT_EQ(shown.back().text, "The correct tables are completed.");
  EXPECT_EQ(Screen().correctionKind.load(), 2);
  EXPECT_TRUE(FileExists("./storage/ldc/LDCImage_0.tif"));
  EXPECT_FALSE(Lines(ReadFile("./storage/ldc/Distortion.txt")).empty());
  EXPECT_FALSE(g_bLightHold.load());
  EXPECT_TRUE(Screen().live->liveRunning.load());
}

// ---- Lens, filter and presets ----

TEST_F(CaptureActionsTest, LensButtonsOpenTheirDialogsWithTheirButtonPressed) {
  ASSERT_TRUE(Start());
  KMPanelCapture& s = Screen();
  std::vector<bool> pressed;  // iris, zoom, focus while the dialog is up
  std::string opened;
  onDialog = [&](wxDialog& dialog) {
    pressed = {s.irisButton->GetValue(), s.zoomButton->GetValue(), s.focusButton->GetValue()};
    if (auto* zoom = dynamic_cast<KMDialogSetupZoom*>(&dialog)) {
      opened = "zoom";
      // The zoom dialog shows the focus that follows on the screen's button.
      g_iFocusOp.Set(KMHwIF::FocusTableIndex(), 1, 13);
      ClickIn(*zoom, zoom->plusButton);
    } else if (dynamic_cast<KMDialogSetupIris*>(&dialog)) {
      opened = "iris";
    } else if (dynamic_cast<KMDialogSetupFocus*>(&dialog)) {
      opened = "focus";
    }
  };
  const struct {
    wxWindow* button;
    const char* dialog;
    std::vector<bool> pressed;
  } cases[] = {{s.irisButton, "iris", {true, false, false}},
               {s.zoomButton, "zoom", {false, true, false}},
               {s.focusButton, "focus", {false, false, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    opened.clear();
    Click(c.button);
    EXPECT_EQ(opened, c.dialog);
    EXPECT_EQ(pressed, c.pressed);
  }
  EXPECT_EQ(g_iZoom.load(), 1);
  EXPECT_EQ(s.zoomButton->GetLabel(), "1");
  EXPECT_EQ(s.focusButton->GetLabel(), "13");

  // During a focus search iris and zoom give way to the focus button; the
  // focus dialog still opens. (The view is paused, so that the search is
  // the test's.)
  s.live->liveRunning.store(false);
  test::Settle(200);
  g_bAutoFocus.store(true);
  for (wxWindow* button : {s.irisButton, s.zoomButton}) {
    opened.clear();
    s.irisButton->SetValue(button == s.irisButton);
    s.zoomButton->SetValue(button == s.zoomButton);
    s.focusButton->SetValue(false);
    Click(button);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(static_cast<wxButtonFixPie*>(button)->GetValue());
    EXPECT_TRUE(s.focusButton->GetValue());
  }
  Click(s.focusButton);
  EXPECT_EQ(opened, "focus");
  // The filter dialog does not open during a search.
  const size_t before = shown.size();
  Click(s.filterButton);
  EXPECT_EQ(shown.size(), before);
}

TEST_F(CaptureActionsTest, FilterChoiceShowsOnTheFilterButton) {
  ASSERT_TRUE(Start());
  KMPanelCapture& s = Screen();
  FilterSlotNames()[3] = "GFP";
  onDialog = [&](wxDialog& dialog) {
    if (auto* filter = dynamic_cast<KMDialogFilter*>(&dialog)) {
      ClickIn(*filter, filter->slotButtons[3]);
    }
  };
  Click(s.filterButton);
  EXPECT_EQ(CountShown("KMDialogFilter"), 1u);
  EXPECT_EQ(g_iFilter.load(), 3);
  EXPECT_EQ(s.filterButton->GetLabel(), "Filter\nGFP");
  FilterSlotNames()[3] = "3";
}

TEST_F(CaptureActionsTest, PresetsApplySetAndRename) {
  ASSERT_TRUE(Start());
  KMPanelCapture& s = Screen();
  PresetTable()[0].name = "Gel";
  PresetTable()[0].iris = 3;
  PresetTable()[0].zoom = 4;
  PresetTable()[0].focus = 9;
  PresetTable()[0].filter = 2;
  PresetTable()[0].exptime = 12;

  // Apply at once applies preset 0 and shows it on the screen.
  s.irisButton->SetValue(true);
  RunCommand("rm -f storage/sd/data/state.xml");
  bool lensReleased = false;
  onDialog = [&](wxDialog& dialog) {
    if (auto* preset = dynamic_cast<KMDialogPreset*>(&dialog)) {
      lensReleased = !s.irisButton->GetValue();
      ClickIn(dialog, preset->applyButton);
    }
  };
  Click(s.memoryButton);
  EXPECT_TRUE(lensReleased);
  EXPECT_EQ((std::vector<int>{g_iIris.load(), g_iZoom.load(), g_iFocus.load(), g_iFilter.load(),
                              g_iExposureLevel.load()}),
            (std::vector<int>{3, 4, 9, 2, 12}));
  EXPECT_EQ(s.irisButton->GetLabel(), "Iris\n3");
  EXPECT_EQ(s.zoomButton->GetLabel(), "Zoom\n4");
  EXPECT_EQ(s.focusButton->GetLabel(), "Focus\n9");
  EXPECT_EQ(s.exposureLabelButton->GetLabel(), "2sec");
  EXPECT_EQ(s.filterButton->GetLabel(), "Filter\n2");
  EXPECT_TRUE(FileExists("storage/sd/data/state.xml"));

  // Set on preset 1, answered with Cancel: saved, nothing changed.
  g_iIris.store(7);
  g_iExposureLevel.store(20);
  RunCommand("rm -f storage/sd/data/state.xml");
  std::string summary;
  const auto setOn = [&](int answer) {
    onDialog = [&, answer](wxDialog& dialog) {
      if (auto* preset = dynamic_cast<KMDialogPreset*>(&dialog)) {
        ClickIn(dialog, preset->presetButtons[1]);
        test::ModalDialogRecorder answered(answer);
        answered.onEnter = [&](wxDialog& question) {
          if (auto* m = dynamic_cast<KMDialogMessageBase*>(&question)) summary = m->text->label.utf8_str();
        };
        ClickIn(dialog, preset->setButton);
      }
    };
  };
  setOn(wxID_CANCEL);
  Click(s.memoryButton);
  EXPECT_EQ(summary, "Set the parameter as below.\nIris:7\nZoom:4\nFocus:9\nFilter:2\nExposure Time:10sec");
  EXPECT_EQ(PresetTable()[1].iris, 0);
  EXPECT_EQ(PresetTable()[1].exptime, 5);
  EXPECT_TRUE(FileExists("storage/sd/data/state.xml"));
  // With OK the preset takes the five values; its name stays.
  setOn(wxID_OK);
  Click(s.memoryButton);
  const KMPreset& one = PresetTable()[1];
  EXPECT_EQ((std::vector<int>{one.iris, one.zoom, one.focus, one.filter, one.exptime}),
            (std::vector<int>{7, 4, 9, 2, 20}));
  EXPECT_EQ(one.name, "Empty");

  // Rename on the keyboard (at most 10 characters); the dialog stays open.
  std::vector<int32_t> limits;
  bool stayed = false;
  onDialog = [&](wxDialog& dialog) {
    if (auto* keyboard = dynamic_cast<KMDialogVK*>(&dialog)) {
      limits.push_back(keyboard->maxLength);
      keyboard->text->SetValue("Western");
    } else if (auto* preset = dynamic_cast<KMDialogPreset*>(&dialog)) {
      ClickIn(dialog, preset->presetButtons[4]);
      ClickIn(dialog, preset->renameButton);
      stayed = preset->IsShown() || preset->GetReturnCode() != wxID_OK;
      EXPECT_EQ(preset->presetButtons[4]->GetLabel(), "Western");
      EXPECT_FALSE(preset->presetButtons[0]->GetValue());
    }
  };
  Click(s.memoryButton);
  EXPECT_EQ(limits, std::vector<int32_t>{10});
  EXPECT_TRUE(stayed);
  EXPECT_EQ(PresetTable()[4].name, "Western");
}

// ---- Auto Exposure and MTF ----

TEST_F(CaptureActionsTest, AutoExposureMeasuresThenCapturesWithTheOverride) {
  ASSERT_TRUE(Start());
  KMPanelCapture& s = Screen();
  g_iExposureLevel.store(7);
  std::vector<int32_t> levels;
  std::vector<bool> preShots;
  std::vector<int> heights;
  onDialog = [&](wxDialog& dialog) {
    if (dynamic_cast<KMDialogCapture*>(&dialog)) {
      levels.push_back(g_iExposureLevel.load());
      preShots.push_back(s.autoExposurePreShot.load());
      heights.push_back(dialog.GetSize().y);
    }
  };
  s.live->liveRunning.store(true);
  Click(s.autoExposureButton);
  EXPECT_EQ(levels, (std::vector<int32_t>{15, 15}));
  EXPECT_EQ(preShots, (std::vector<bool>{true, false}));
  EXPECT_EQ(heights, (std::vector<int>{50, 100}));
  // One image stored; the level shown before restored, the hold released,
  // the override kept for the preview, the view paused.
  {
    AutoMutex lock(ImageStoreMutex());
    ASSERT_EQ(ImageList().size(), 1u);
    EXPECT_EQ(ImageList().front()->exptime, 15);
  }
  EXPECT_EQ(g_iExposureLevel.load(), 7);
  EXPECT_FALSE(g_bExposureHold.load());
  EXPECT_EQ(g_iExposureMs.load(), 10000u);
  EXPECT_FALSE(s.live->liveRunning.load());
}

TEST_F(CaptureActionsTest, MtfAnalysisSwitchesTheMeasurement) {
  ASSERT_TRUE(Start());
  KMPanelCapture& s = Screen();
  s.live->exposureSettled.store(true);
  Click(s.mtfButton);
  EXPECT_TRUE(s.live->mtfOn.load());
  EXPECT_TRUE(s.saveMtfButton->IsEnabled());
  EXPECT_FALSE(s.live->exposureSettled.load());
  EXPECT_EQ(s.mtfButton->fillColours.released, wxColour(0, 0, 128));
  EXPECT_EQ(g_iExposureLevel.load(), 1);
  EXPECT_EQ(s.exposureLabelButton->GetLabel(), "5ms");
  Click(s.mtfButton);
  EXPECT_FALSE(s.live->mtfOn.load());
  EXPECT_FALSE(s.saveMtfButton->IsEnabled());
  EXPECT_EQ(s.mtfButton->fillColours.released, wxColour(97, 128, 185));
  // Clicks of the tools' buttons go no further than their actions.
  EXPECT_TRUE(RunCaptureAction(s, s.mtfButton));
  EXPECT_FALSE(RunCaptureAction(s, s.captureButton));
  EXPECT_FALSE(RunCaptureAction(s, nullptr));
}

}  // namespace
}  // namespace km
