// The capture screen in the running program on the simulated devices: its
// layout, entering and leaving, the status timer by the board's plate and
// flag, the reveal and the serial stored at the end, the stepper and the
// digital zoom, Capture with its files and record, the pre-shot, a failed
// grab, the gauge of the capture dialog, the continuous series, and the
// start-up scan of KMDialogInit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/app.h>

#include "KMCameraIF.h"
#include "KMDefine.h"
#include "KMGuiTestSupport.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMOs.h"
#include "KMTestSupport.h"
#include "KMUSBIOBoard.h"
#include "data/KMCaptureRecord.h"
#include "data/KMImageStore.h"
#include "data/KMState.h"
#include "ui/AppTestSupport.h"
#include "ui/KMDialogCapture.h"
#include "ui/KMDialogLight.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMPanelCapture.h"
#include "ui/KMPanelImage.h"
#include "ui/KMShellValues.h"

namespace km {
namespace {

using test::FileExists;
using test::HaveTool;
using test::RunCommand;

// A panel that counts how often the panel switch entered it.
class CountingPanel : public KMPanelBase {
 public:
  explicit CountingPanel(wxWindow* parent) : KMPanelBase(parent) { Hide(); }
  void OnPanelEnter() override { ++enters; }
  int enters = 0;
};

// Today as the captures name it.
std::string TodayStem(int number) {
  OsDateTime now;
  OsGetLocalTime(now);
  return FormatCLocale("%04d%02d%02d%03d", int(now.year), int(now.month), int(now.day), number);
}

void Year1999(OsDateTime& now) {
  OsGetLocalTime(now);
  now.year = 1999;
}

class CaptureScreenTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Dialogs().onEnter = [this](wxDialog& dialog) {
      if (auto* message = dynamic_cast<KMDialogMessageBase*>(&dialog)) {
        messages.push_back(std::string(message->text->label.utf8_str()));
      }
    };
    m_savedCorrection = g_bCorrection.load();
    g_bCorrection.store(false);
    g_iRGBLight.store(LIGHT_OFF);
    g_iCyanRedLight.store(LIGHT_OFF);
    KMImageStore::ClearForTesting();
    // The language files and control pictures of the build.
    ASSERT_EQ(RunCommand("mkdir -p res && ln -s " + std::string(KM_BINARY_DIR) + "/runtime/res/pie res/pie"), 0);
    // The edition's board model; model 1 where a test says so.
    Board().SetSystemInfo(0x08200001u, 3, 0, "SIM-1.0.0");
  }
  void TearDown() override {
    AppTest::TearDown();
    CaptureLocalTime() = &OsGetLocalTime;
    g_bCorrection.store(m_savedCorrection);
    g_iExposureLevelStatusOn.store(5);
    g_iExposureLevelStatusOff.store(5);
    g_iExposureLevel.store(5);
    g_iExposureMs.store(0);
    g_bExposureHold.store(false);
    g_bAutoFocus.store(false);
    g_iDigitalZoom.store(0);
    g_fDigitalZoomFactor.store(0.0f);
    g_iRGBLight.store(LIGHT_OFF);
    g_iCyanRedLight.store(LIGHT_OFF);
  }

  KMPanelCapture& Screen() { return *gPanelCapture; }
  // A click of the control as its own event would bring it.
  void Click(wxWindow* control) {
    wxCommandEvent click(wxEVT_BUTTON, control->GetId());
    click.SetEventObject(control);
    Screen().OnButton(click);
  }
  // A touch on a button: press and release, then the click it posts.
  void Press(wxWindow* button) {
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent event(type);
      event.SetEventObject(button);
      button->GetEventHandler()->ProcessEvent(event);
    }
    wxTheApp->ProcessPendingEvents();
  }
  void ScreenTimer(int id) {
    wxTimer timer(&Screen(), id);
    wxTimerEvent event(timer);
    Screen().OnTimer(event);
  }
  // The board reports the plate type (0 cyan-red, 1 white, 2 RGB, 3 UV)
  // and the status flag; the IO-board thread publishes both.
  void BoardReports(uint8_t plateType, bool flag) {
    Board().SetPlateType(plateType);
    Board().SetStatusFlag(flag);
    const int32_t plate = PlateTypeToLightCode(plateType);
    ASSERT_TRUE(test::WaitUntil([&] { return g_iPlateLight.load() == plate && g_bStatusFlag.load() == flag; }));
  }
  size_t CountMessages(const std::string& text) const {
    size_t n = 0;
    for (const std::string& m : messages) n += m == text;
    return n;
  }

  std::vector<std::string> messages;

 private:
  bool m_savedCorrection = true;
};

// Every control where the screen puts it, shown or hidden as built; the
// correction button follows the frame's correction-table check.
TEST_F(CaptureScreenTest, LayoutOfTheControls) {
  ASSERT_TRUE(StartApp());
  ASSERT_TRUE(gMainFrame->IsCorrectionTableMissing()) << "no serial check file in the test";
  KMPanelCapture& s = Screen();
  EXPECT_TRUE(s.IsShown());
  const struct {
    wxWindow* control;
    wxRect rect;
    bool shown;
  } table[] = {
      {s.settingButton, {904, 40, 90, 60}, true},      {s.thumbnailViewer, {904, 121, 85, 90}, true},
      {s.darkImageButton, {904, 232, 80, 60}, false},  {s.correctionButton, {904, 232, 90, 60}, true},
      {s.mtfButton, {904, 313, 90, 60}, false},        {s.saveMtfButton, {904, 394, 90, 60}, false},
      {s.flatFieldButton, {904, 313, 80, 60}, false},  {s.distortionButton, {904, 394, 80, 60}, false},
      {s.autoExposureButton, {904, 520, 80, 60}, false}, {s.continuousButton, {904, 520, 90, 60}, true},
      {s.captureButton, {904, 610, 90, 60}, true},     {s.irisButton, {904, 100, 85, 85}, false},
      {s.zoomButton, {904, 185, 85, 85}, false},       {s.focusButton, {904, 270, 85, 85}, false},
      {s.filterButton, {904, 355, 85, 85}, false},     {s.exposureDownButton, {120, 610, 80, 60}, true},
      {s.exposureLabelButton, {221, 610, 80, 60}, true}, {s.exposureUpButton, {322, 610, 80, 60}, true},
      {s.lightButton, {423, 610, 90, 60}, true},       {s.uvButton, {534, 610, 80, 60}, false},
      {s.zoomOutButton, {635, 610, 80, 60}, true},     {s.zoomInButton, {736, 610, 80, 60}, true},
      {s.memoryButton, {402, 610, 170, 45}, false},    {s.saveButton, {402, 610, 170, 90}, false},
      {s.printButton, {657, 610, 85, 90}, false},      {s.live, {96, 43, 747, 524}, true},
      {s.zoomBarH, {96, 571, 747, 20}, true},          {s.zoomBarV, {847, 43, 20, 524}, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.control->GetLabel().utf8_str()) + " at " +
                 std::to_string(row.rect.x) + "," + std::to_string(row.rect.y));
    EXPECT_EQ(row.control->GetRect(), row.rect);
    EXPECT_EQ(row.control->IsShown(), row.shown);
  }
  EXPECT_EQ(s.serialLabel->GetPosition(), wxPoint(904, 475));
  EXPECT_EQ(s.serialField->GetPosition().y, s.serialLabel->GetRect().GetBottom());
  EXPECT_EQ(s.serialField->GetName(), "text");
  EXPECT_FALSE(s.serialField->IsShown());
  EXPECT_EQ(s.captureButton->GetLabel(), "Capture");
  EXPECT_EQ(s.lightButton->GetLabel(), "Light");
  EXPECT_EQ(s.exposureLabelButton->GetLabel(), ExposureLabels[s.exposureIndex]);
  EXPECT_FALSE(s.zoomOutButton->IsEnabled());
  EXPECT_FALSE(s.zoomBarH->IsEnabled());
  EXPECT_FALSE(s.printButton->IsEnabled());
  EXPECT_EQ(s.correctionKind.load(), 3);
  EXPECT_EQ(s.noImageLabel->label, "No Image");
  EXPECT_TRUE(s.live->liveRunning.load()) << "entered at start-up";
  ExitApp();

  // Another board model: the light button says what it switches, and the
  // UV button shows.
  Board().SetSystemInfo(0x08200001u, 3, 1, "SIM-1.0.0");
  ASSERT_TRUE(StartApp());
  EXPECT_EQ(Screen().lightButton->GetLabel(), "Trans-W");
  EXPECT_TRUE(Screen().uvButton->IsShown());
}

// With this board's serial in the check file the tables are there: no
// Correction button.
TEST_F(CaptureScreenTest, CorrectionButtonHiddenWhenTheTablesMatch) {
  Board().SetSerial("CAB123");
  ASSERT_EQ(RunCommand("mkdir -p correction && printf CAB123 > correction/SerialNo.txt"), 0);
  ASSERT_TRUE(StartApp());
  EXPECT_FALSE(gMainFrame->IsCorrectionTableMissing());
  EXPECT_FALSE(Screen().correctionButton->IsShown());
}

// Leaving pauses the view and stops the status timer; a UV light wanted is
// switched off, trans white stays; the digital zoom goes back to off.
// Entering runs the view again and drops the exposure override.
TEST_F(CaptureScreenTest, EnterAndLeave) {
  ASSERT_TRUE(StartApp());
  KMPanelCapture& s = Screen();
  for (int32_t light : {LIGHT_TRANS_UV, LIGHT_TRANS_WHITE}) {
    SCOPED_TRACE(light);
    Click(s.zoomInButton);
    ASSERT_EQ(g_iDigitalZoom.load(), 1);
    g_iLight.store(light);
    gMainFrame->ShowPanel(PANEL_SETTINGS);
    EXPECT_EQ(g_iLight.load(), light == LIGHT_TRANS_UV ? int32_t(LIGHT_OFF) : light);
    EXPECT_FALSE(s.live->liveRunning.load());
    EXPECT_FALSE(s.statusTimer.IsRunning());
    EXPECT_EQ(g_iDigitalZoom.load(), 0);
    EXPECT_FALSE(s.zoomOutButton->IsEnabled());
    g_iExposureMs.store(1234);
    gMainFrame->ShowPanel(PANEL_CAPTURE);
    EXPECT_TRUE(s.live->liveRunning.load());
    EXPECT_TRUE(s.statusTimer.IsRunning());
    EXPECT_EQ(g_iExposureMs.load(), 0u);
  }
}

// The status timer by the board's plate and flag: the RGB plate asks once
// for its light, the cyan-red plate takes cyan, the UV plate's flag swaps
// the exposure levels and the light buttons and swaps them back.
TEST_F(CaptureScreenTest, StatusTimerFollowsThePlateAndTheFlag) {
  ASSERT_TRUE(StartApp());
  KMPanelCapture& s = Screen();
  s.statusTimer.Stop();  // the test ticks

  Dialogs().onEnter = [](wxDialog& dialog) {
    if (dynamic_cast<KMDialogRGB*>(&dialog)) g_iRGBLight.store(LIGHT_TRANS_GREEN);
  };
  Dialogs().Clear();
  // The flag set: the plate's light stays chosen.
  BoardReports(2, true);
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  s.statusTimer.Stop();  // restarted after the dialog
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_EQ(Dialogs().CountWith("KMDialogRGB"), 1u);
  EXPECT_EQ(s.uvButton->GetLabel(), "G");
  EXPECT_TRUE(s.uvButton->GetValue());
  EXPECT_FALSE(s.lightButton->GetValue());
  EXPECT_EQ(g_iLight.load(), LIGHT_TRANS_GREEN);

  BoardReports(0, true);
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_EQ(Dialogs().Count(), 1u) << "no dialog for the cyan-red plate";
  EXPECT_EQ(s.uvButton->GetLabel(), "Cyan");
  EXPECT_TRUE(s.uvButton->GetValue());
  EXPECT_EQ(g_iLight.load(), LIGHT_EPI_CYAN);

  BoardReports(1, true);
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_EQ(s.uvButton->GetLabel(), "White");
  EXPECT_EQ(g_iLight.load(), LIGHT_TRANS_WHITE);

  // The flag falling releases both light buttons: no light.
  BoardReports(1, false);
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_FALSE(s.uvButton->GetValue());
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_EQ(g_iLight.load(), LIGHT_OFF);

  // The UV plate: its label first (which takes the flag's state as it
  // is), then the flag rising takes the second exposure level and trans
  // white, UV disabled; falling restores both.
  BoardReports(3, false);
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_EQ(s.uvButton->GetLabel(), "UV");
  s.statusTimer.Stop();
  g_iExposureLevel.store(4);
  g_iExposureLevelStatusOn.store(12);
  s.uvButton->SetValue(true);
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_EQ(g_iLight.load(), LIGHT_TRANS_UV);
  EXPECT_EQ(g_iExposureLevel.load(), 4);
  BoardReports(3, true);
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_EQ(g_iExposureLevel.load(), 12);
  EXPECT_EQ(g_iExposureLevelStatusOff.load(), 4);
  EXPECT_EQ(s.exposureIndex, 12);
  EXPECT_FALSE(s.uvButton->IsEnabled());
  EXPECT_TRUE(s.lightButton->GetValue());
  EXPECT_FALSE(s.uvButton->GetValue());
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_EQ(g_iLight.load(), LIGHT_TRANS_WHITE);
  g_iExposureLevel.store(13);  // the level chosen while the flag is up
  BoardReports(3, false);
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_EQ(g_iExposureLevel.load(), 4);
  EXPECT_EQ(g_iExposureLevelStatusOn.load(), 13);
  EXPECT_TRUE(s.uvButton->IsEnabled());
  // The fall released both buttons first, then the UV plate restored them.
  EXPECT_TRUE(s.uvButton->GetValue());
  EXPECT_FALSE(s.lightButton->GetValue());
  ScreenTimer(KMPanelCapture::ID_TIMER_CAPTURE_STATUS);
  EXPECT_EQ(g_iLight.load(), LIGHT_TRANS_UV);
}

// Five taps on the background reveal the correction controls and the
// board's serial; a tap at x = 0 does not count. At the end the field is
// stored only when it is not empty and differs from the serial read then.
TEST_F(CaptureScreenTest, FifthTapRevealsAndTheSerialRule) {
  const struct {
    const char* typed;  // nullptr: left as read
    const char* stored;
  } cases[] = {{nullptr, "LATER"}, {"", "LATER"}, {"NEW-7", "NEW-7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "(unchanged)");
    Board().SetSerial("CAB123");
    ASSERT_TRUE(StartApp());
    KMPanelCapture& s = Screen();
    auto tap = [&](int x) {
      wxMouseEvent down(wxEVT_LEFT_DOWN);
      down.SetPosition(wxPoint(x, 300));
      s.OnLeftDown(down);
    };
    tap(0);
    for (int i = 0; i < 4; ++i) tap(10 + i);
    EXPECT_FALSE(s.serialField->IsShown()) << "four taps and one at x = 0";
    EXPECT_FALSE(s.mtfButton->IsShown());
    tap(500);
    EXPECT_TRUE(s.serialField->IsShown());
    EXPECT_TRUE(s.serialLabel->IsShown());
    EXPECT_TRUE(s.mtfButton->IsShown());
    EXPECT_TRUE(s.correctionButton->IsShown());
    EXPECT_EQ(s.serialField->GetValue(), "CAB123");
    EXPECT_EQ(LiveSerialFallback(), "CAB123");
    if (c.typed) s.serialField->SetValue(c.typed);
    Board().SetSerial("LATER");  // what the board holds when the screen ends
    ExitApp();
    EXPECT_EQ(Board().Serial(), c.stored);
  }
}

// The stepper's ends, and the digital zoom from 0 to 6 and back.
TEST_F(CaptureScreenTest, ExposureStepperAndDigitalZoom) {
  ASSERT_TRUE(StartApp());
  KMPanelCapture& s = Screen();
  g_iExposureLevel.store(1);
  s.RefreshExposure();
  g_iExposureMs.store(777);
  Click(s.exposureDownButton);
  EXPECT_EQ(g_iExposureLevel.load(), 0);
  EXPECT_EQ(g_iExposureMs.load(), 0u);
  EXPECT_FALSE(s.exposureDownButton->IsEnabled());
  EXPECT_EQ(s.exposureLabelButton->GetLabel(), "3ms");
  g_iExposureLevel.store(22);
  s.RefreshExposure();
  Click(s.exposureUpButton);
  EXPECT_EQ(g_iExposureLevel.load(), 23);
  EXPECT_FALSE(s.exposureUpButton->IsEnabled());
  EXPECT_TRUE(s.exposureDownButton->IsEnabled());
  EXPECT_EQ(s.exposureLabelButton->GetLabel(), "20sec");

  for (int level = 1; level <= 6; ++level) {
    Click(s.zoomInButton);
    EXPECT_EQ(g_iDigitalZoom.load(), level);
    EXPECT_EQ(s.zoomInButton->IsEnabled(), level < 6) << level;
    EXPECT_TRUE(s.zoomOutButton->IsEnabled());
    EXPECT_EQ(g_iDigitalZoomState.load(), 1);
  }
  // The grab answers with a zoomed preview; the next status tick shows the
  // bars.
  ASSERT_TRUE(test::WaitUntil([] { return g_iDigitalZoomState.load() == 0; }));
  EXPECT_TRUE(s.zoomBarH->IsEnabled());
  EXPECT_EQ(s.zoomBarH->GetRange(), g_iFrameWidth.load() - g_iZoomCropWidth.load());
  for (int level = 5; level >= 0; --level) Click(s.zoomOutButton);
  EXPECT_EQ(g_iDigitalZoom.load(), 0);
  EXPECT_FALSE(s.zoomOutButton->IsEnabled());
  EXPECT_TRUE(s.zoomInButton->IsEnabled());
  EXPECT_FALSE(s.zoomBarH->IsEnabled());
  EXPECT_FALSE(s.zoomBarV->IsEnabled());
  EXPECT_EQ(g_fDigitalZoomFactor.load(), 0.0f);
}

// Two captures of a day: 001 then 002; the capture a 16-bit mono TIFF of
// the crop, the reduced copy 712 x 500 at 16 bits, the record with its
// 'H' or 'S', the settings saved, the review screen's copy handed over and
// the review screen shown.
TEST_F(CaptureScreenTest, CapturesAreStoredAsTheNextImagesOfTheDay) {
  ASSERT_TRUE(StartApp());
  KMPanelCapture& s = Screen();
  for (int number : {1, 2}) {
    SCOPED_TRACE(number);
    g_bImageResHi.store(number == 1);
    g_iExposureLevel.store(7);
    gMainFrame->ShowPanel(PANEL_CAPTURE);
    RunCommand("rm -f storage/sd/data/state.xml");
    Click(s.captureButton);
    const std::string stem = "storage/sd/data/" + TodayStem(number);
    ASSERT_TRUE(FileExists(stem + ".tif"));
    ASSERT_TRUE(FileExists(stem + "c.tif"));
    ASSERT_TRUE(FileExists(stem + ".xml"));
    EXPECT_TRUE(FileExists(stem + ".jpg")) << "the review screen writes the preview on entry";
    EXPECT_TRUE(FileExists("storage/sd/data/state.xml")) << "the settings are saved";
    EXPECT_TRUE(gMainFrame->GetPanel(PANEL_IMAGE)->IsShown());
    EXPECT_FALSE(s.live->liveRunning.load());
    {
      AutoMutex lock(ImageStoreMutex());
      ASSERT_EQ(ImageList().size(), size_t(number));
      EXPECT_EQ(g_itCurrentImage(), ImageList().begin());
      EXPECT_EQ(ImageList().front()->name, TodayStem(number) + (number == 1 ? "H" : "S"));
      EXPECT_EQ(ImageList().front()->exptime, 7);
      EXPECT_FALSE(ImageList().front()->ctauto);
    }
    {
      AutoMutex lock(gPanelImage->renderMutex);
      EXPECT_EQ(gPanelImage->sourceImage.GetWidth(), 712);
      EXPECT_EQ(gPanelImage->sourceImage.GetBits(), 16);
    }
    if (HaveTool("tiffinfo")) {
      std::string info;
      ASSERT_EQ(RunCommand("tiffinfo " + stem + ".tif 2>&1", &info), 0);
      // No light was applied (14): the crop of any other light.
      EXPECT_NE(info.find("Image Width: 2380 Image Length: 1632"), std::string::npos) << info;
      EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
      EXPECT_NE(info.find("Samples/Pixel: 1"), std::string::npos) << info;
    }
    if (HaveTool("identify")) {
      std::string info;
      ASSERT_EQ(RunCommand("identify -format '%w %h %z' " + stem + "c.tif", &info), 0);
      EXPECT_EQ(info, "712 500 16");
    }
    if (HaveTool("xmllint")) {
      std::string name;
      ASSERT_EQ(RunCommand("xmllint --xpath 'string(/root/name/@value)' " + stem + ".xml", &name), 0);
      EXPECT_EQ(name.substr(0, name.find_last_not_of('\n') + 1), TodayStem(number) + (number == 1 ? "H" : "S"));
    }
  }
  EXPECT_TRUE(messages.empty());
}

// A pre-shot stores nothing; it sets the 10 s exposure override and holds
// it.
TEST_F(CaptureScreenTest, PreShotOnlySetsTheOverride) {
  ASSERT_TRUE(StartApp());
  KMPanelCapture& s = Screen();
  s.autoExposurePreShot.store(true);
  {
    KMDialogCapture dialog(&s, s.ProgressDialogPosition(), s.ProgressDialogSize(), false);
    dialog.ShowModal();
    EXPECT_TRUE(dialog.Succeeded());
    EXPECT_TRUE(dialog.StoredStem().empty());
  }
  s.autoExposurePreShot.store(false);
  EXPECT_EQ(g_iExposureMs.load(), 10000u);
  EXPECT_TRUE(g_bExposureHold.load());
  EXPECT_FALSE(FileExists("storage/sd/data/" + TodayStem(1) + ".tif"));
  AutoMutex lock(ImageStoreMutex());
  EXPECT_TRUE(ImageList().empty());
  EXPECT_EQ(ComputeAutoExposure(s.capturePicture, wxRect(0, 0, 10, 10)), 10000);
  EXPECT_EQ(ExposureMsToIndex(30), 1);
  EXPECT_EQ(ExposureMsToIndex(5400000), 30);
  EXPECT_EQ(ExposureMsToIndex(12345), 14);
}

// A grab that fails, and a day whose 999 numbers are used up, leave no
// record and no file of the number; "Capture fail" is told, the screen
// stays and the view runs again.
TEST_F(CaptureScreenTest, FailedCaptureLeavesNothing) {
  for (int kind : {0, 1}) {
    SCOPED_TRACE(kind == 0 ? "grab fails" : "no number left");
    messages.clear();
    size_t before = 0;
    if (kind == 0) {
      CameraFaultPlan plan;
      plan.fault = CameraFault::WrongFrameKind;
      Camera().InjectFault(plan);
    } else {
      Camera().ClearFaults();
      // The day's last number is taken.
      OsDateTime now;
      OsGetLocalTime(now);
      KMCaptureRecord last;
      last.year = uint16_t(now.year);
      last.month = uint8_t(now.month);
      last.day = uint8_t(now.day);
      last.number = 999;
      last.name = last.GetStemName() + "H";
      ASSERT_EQ(RunCommand("mkdir -p storage/sd/data"), 0);
      ASSERT_TRUE(last.SaveXml());
      ASSERT_TRUE(test::WriteFile(std::string(last.GetFileStem().utf8_str()) + ".tif", "tif"));
      before = 1;
    }
    ASSERT_TRUE(StartApp());
    KMPanelCapture& s = Screen();
    Click(s.captureButton);
    EXPECT_EQ(CountMessages("Capture fail"), 1u);
    EXPECT_TRUE(s.IsShown());
    EXPECT_TRUE(s.live->liveRunning.load());
    EXPECT_FALSE(s.captureBusy);
    std::string files;
    RunCommand("ls storage/sd/data | grep -v state.xml | grep -v 999", &files);
    EXPECT_EQ(files, "");
    {
      AutoMutex lock(ImageStoreMutex());
      EXPECT_EQ(ImageList().size(), before);
    }
    ExitApp();
  }
}

// The gauge over the exposure time plus 4000 ms, at most 99: level 20
// (10 s) reaches 99 and ends at 14 s, level 23 (20 s) at 24 s.
TEST_F(CaptureScreenTest, GaugeFollowsTheExposureTime) {
  ASSERT_TRUE(StartApp());
  KMPanelCapture& s = Screen();
  const struct {
    int level;
    uint32_t at;
    int gauge;
    bool ends;
  } cases[] = {{20, 7000, 49, false},  {20, 13999, 98, false}, {20, 14000, 99, true},
               {23, 14000, 57, false}, {23, 23999, 98, false}, {23, 24000, 99, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " at " << c.at);
    g_iExposureLevel.store(c.level);
    KMDialogCapture dialog(&s, s.ProgressDialogPosition(), s.ProgressDialogSize(), false);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog.IsDone(); }));
    Clock().Advance(c.at - KMHwIF::GetCaptureElapsed());
    dialog.SetReturnCode(0);
    dialog.Tick();
    EXPECT_EQ(dialog.Gauge()->value, c.gauge);
    EXPECT_EQ(dialog.GetReturnCode(), c.ends ? wxID_OK : 0);
  }
  EXPECT_EQ(s.ProgressDialogSize(), wxSize(747, 50));
  EXPECT_EQ(s.ProgressDialogPosition(), wxPoint(96, 43 + (524 - 100) / 2));
}

// The series: 24 captures at the levels 0 to 23, the review screen shown
// once after the last, the level shown before restored.
TEST_F(CaptureScreenTest, ContinuousSeriesTakesEveryLevel) {
  ASSERT_TRUE(StartApp());
  KMPanelCapture& s = Screen();
  auto* review = new CountingPanel(gMainFrame);
  gMainFrame->Panels().Set(PANEL_IMAGE, review);
  g_iExposureLevel.store(9);
  s.RefreshExposure();
  Click(s.continuousButton);
  EXPECT_TRUE(s.continuousTimer.IsRunning());
  s.continuousTimer.Stop();  // the test ticks
  for (int shot = 0; shot < KMPanelCapture::SeriesLength; ++shot) {
    ASSERT_TRUE(s.continuousRunning) << shot;
    EXPECT_EQ(review->enters, 0) << shot;
    ScreenTimer(KMPanelCapture::ID_TIMER_CONTINUOUS);
  }
  EXPECT_FALSE(s.continuousRunning);
  EXPECT_EQ(review->enters, 1);
  EXPECT_EQ(g_iExposureLevel.load(), 9);
  EXPECT_EQ(s.exposureIndex, 9);
  AutoMutex lock(ImageStoreMutex());
  ASSERT_EQ(ImageList().size(), 24u);
  int level = 23;
  for (const KMCaptureRecord* record : ImageList()) EXPECT_EQ(record->exptime, level--);
}

// A Capture during a focus sweep takes nothing and clears capture busy, so
// that the series' next tick tries again; Cancel at the date question of a
// wrong clock ends the series with its level restored.
TEST_F(CaptureScreenTest, SeriesEarlyEnds) {
  ASSERT_TRUE(StartApp());
  KMPanelCapture& s = Screen();
  g_iExposureLevel.store(6);
  s.RefreshExposure();
  Click(s.continuousButton);
  s.continuousTimer.Stop();
  g_bAutoFocus.store(true);
  s.live->liveRunning.store(false);  // no sweep runs meanwhile
  ScreenTimer(KMPanelCapture::ID_TIMER_CONTINUOUS);
  g_bAutoFocus.store(false);
  EXPECT_FALSE(s.captureBusy);
  EXPECT_TRUE(s.continuousRunning);
  EXPECT_EQ(s.continuousStep, 0);
  {
    AutoMutex lock(ImageStoreMutex());
    EXPECT_TRUE(ImageList().empty());
  }

  CaptureLocalTime() = &Year1999;
  Dialogs().Clear();
  test::ModalDialogRecorder cancel(wxID_CANCEL);
  cancel.onEnter = Dialogs().onEnter;
  ScreenTimer(KMPanelCapture::ID_TIMER_CONTINUOUS);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Date and time are incorrect,\n", 0), 0u);
  EXPECT_FALSE(s.continuousRunning);
  EXPECT_FALSE(s.continuousTimer.IsRunning());
  EXPECT_FALSE(s.captureBusy);
  EXPECT_EQ(g_iExposureLevel.load(), 6);
  AutoMutex lock(ImageStoreMutex());
  EXPECT_TRUE(ImageList().empty());
}

// The start-up dialog scans the image folder: three captures on disk are
// in the library when the first screen shows.
TEST_F(CaptureScreenTest, StartUpScanFillsTheLibrary) {
  ASSERT_EQ(RunCommand("mkdir -p storage/sd/data"), 0);
  for (int number : {1, 2, 3}) {
    KMCaptureRecord record;
    record.year = 2024;
    record.month = 3;
    record.day = uint8_t(number);
    record.number = uint16_t(number);
    record.name = record.GetStemName() + "H";
    ASSERT_TRUE(record.SaveXml());
    ASSERT_TRUE(test::WriteFile(std::string(record.GetFileStem().utf8_str()) + ".tif", "tif"));
  }
  ASSERT_TRUE(StartApp());
  EXPECT_EQ(Dialogs().CountWith("KMDialogInit"), 1u);
  {
    AutoMutex lock(ImageStoreMutex());
    ASSERT_EQ(ImageList().size(), 3u);
    EXPECT_EQ(ImageList().front()->day, 3);
  }
  EXPECT_EQ(Screen().noImageLabel->label, "20240303003H");
  // A tap on the thumbnail opens the review screen.
  Click(Screen().thumbnailViewer);
  EXPECT_TRUE(gMainFrame->GetPanel(PANEL_IMAGE)->IsShown());
}

}  // namespace
}  // namespace km
