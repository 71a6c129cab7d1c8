// The live view on the simulated camera, board and scene (virtual time):
// the picture follows the light, the owner's hooks, the paused view that
// grabs nothing and is rebuilt with the current inversion, the disabled
// view, destruction while running or paused, the autofocus sweep (the
// scene's best focus stored and driven to, a window of one position, equal
// scores), and the MTF measurement with its file.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "KMCameraIF.h"
#include "KMGuiTestSupport.h"
#include "KMHwIF.h"
#include "KMHwIFTestSupport.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "data/KMState.h"
#include "image/imageinit.h"
#include "sim/SimulatedScene.h"
#include "ui/KMPanelLive.h"

namespace km {
namespace {

using test::WaitUntil;

// An owner that records what the live view tells it.
class RecordingOwner : public KMPanelBase {
 public:
  explicit RecordingOwner(wxWindow* parent) : KMPanelBase(parent) {}
  void OnLiveFrame(const wxImage& frame) override {
    std::lock_guard<std::mutex> lock(mutex);
    sizes.push_back(wxSize(frame.GetWidth(), frame.GetHeight()));
    if (g_bAutoFocus.load()) sweepPositions.push_back(g_iFocus.load());
  }
  void DrawLiveOverlay(wxDC&) override { overlays.fetch_add(1); }

  std::mutex mutex;
  std::vector<wxSize> sizes;
  std::vector<int> sweepPositions;
  std::atomic<int> overlays{0};
};

// Mean of the red channel of a picture over its middle half.
double MiddleMean(const ::wxImage& picture) {
  const int w = picture.GetWidth(), h = picture.GetHeight();
  double sum = 0;
  int n = 0;
  for (int y = h / 4; y < h * 3 / 4; ++y) {
    for (int x = w / 4; x < w * 3 / 4; ++x, ++n) sum += picture.GetData()[(size_t(y) * w + x) * 3];
  }
  return n ? sum / n : 0;
}

double MiddleMean(const wxImage& picture) {
  ::wxImage copy(picture.GetWidth(), picture.GetHeight(), false);
  memcpy(copy.GetData(), picture.GetData(), size_t(picture.GetDataSize()));
  return MiddleMean(copy);
}

class LiveViewTest : public test::HwTest {
 protected:
  void SetUp() override {
    HwTest::SetUp();
    InitAllImageHandlers();
    UseRuntimePictures();
    m_savedInvert = g_bInvert.load();
    scene = std::make_unique<SimulatedScene>(camera, board);
    frame = new wxFrame(nullptr, wxID_ANY, "live", wxPoint(0, 0), wxSize(1024, 700));
    owner = new RecordingOwner(frame);
    frame->Show();
    test::Settle();
  }
  void TearDown() override {
    delete live;
    live = nullptr;
    frame->Destroy();
    test::Settle();
    g_bInvert.store(m_savedInvert);
    scene.reset();
    HwTest::TearDown();
  }
  // The live view at the capture screen's place and size.
  void MakeLive() {
    live = new KMPanelLive(owner, wxPoint(96, 43), wxSize(747, 524), owner);
    test::Settle();
  }
  // Waits for that many more frames on the display.
  bool WaitFrames(int more, int timeoutMs = 20000) {
    const int target = live->frameCount.load() + more;
    return WaitUntil([&] { return live->frameCount.load() >= target; }, timeoutMs);
  }
  // The scene in focus and lit by the exposure.
  void Focused() {
    KMCameraIF::SetExposure(30);
    KMCameraIF::SetIris(5);
    g_iFocus.store(SimulatedScene::BestFocus(0));
    ASSERT_TRUE(KMHwIF::MoveFocus());
  }

  std::unique_ptr<SimulatedScene> scene;
  wxFrame* frame = nullptr;
  RecordingOwner* owner = nullptr;
  KMPanelLive* live = nullptr;

 private:
  bool m_savedInvert = false;
};

// Running, the picture on the window follows the board's light; the owner
// sees every raw preview before the crop, and draws over each paint. Paused,
// no frame is grabbed and the last one is rebuilt with the inversion now
// in force.
TEST_F(LiveViewTest, PictureFollowsTheLightAndPausedGrabsNothing) {
  OpenCamera();
  Focused();
  MakeLive();
  KMUSBIOBoard::SetLight(LIGHT_TRANS_WHITE);
  live->liveRunning.store(true);
  ASSERT_TRUE(WaitFrames(2));
  ASSERT_TRUE(WaitUntil([&] { return owner->overlays.load() > 0; }));
  const double lit = MiddleMean(test::RenderWindow(*live));
  KMUSBIOBoard::SetLight(LIGHT_OFF);
  ASSERT_TRUE(WaitFrames(2));
  test::Settle(150);
  const ::wxImage dark = test::RenderWindow(*live);
  EXPECT_GT(lit, 60.0);
  EXPECT_LT(MiddleMean(dark), 15.0);
  EXPECT_EQ(dark.GetWidth(), 747);
  {
    std::lock_guard<std::mutex> lock(owner->mutex);
    ASSERT_FALSE(owner->sizes.empty());
    for (const wxSize& size : owner->sizes) EXPECT_EQ(size, wxSize(684, 480));
  }
  const wxImage shown = live->ShownPicture();
  EXPECT_EQ(shown.GetWidth(), 747);
  EXPECT_EQ(shown.GetHeight(), 524);
  EXPECT_EQ(shown.GetChannels(), 3);

  live->liveRunning.store(false);
  test::Settle(300);  // a grab under way ends
  const int delivered = camera.FramesDelivered();
  const int shownFrames = live->frameCount.load();
  g_bInvert.store(true);
  EXPECT_TRUE(WaitUntil([&] { return MiddleMean(live->ShownPicture()) > 240.0; }))
      << "the paused picture is rebuilt inverted";
  test::Settle(300);
  EXPECT_EQ(camera.FramesDelivered(), delivered);
  EXPECT_EQ(live->frameCount.load(), shownFrames);
}

// A disabled view (itself or through its parent) grabs nothing; enabled
// again, it goes on.
TEST_F(LiveViewTest, DisabledViewGrabsNothing) {
  OpenCamera();
  MakeLive();
  live->liveRunning.store(true);
  ASSERT_TRUE(WaitFrames(1));
  for (wxWindow* window : {static_cast<wxWindow*>(live), static_cast<wxWindow*>(owner)}) {
    window->Disable();
    test::Settle(300);
    const int delivered = camera.FramesDelivered();
    test::Settle(300);
    EXPECT_EQ(camera.FramesDelivered(), delivered) << window->GetName();
    window->Enable();
    EXPECT_TRUE(WaitFrames(1));
  }
}

// Destroying the view returns while it runs, while it is paused, and right
// after it was built.
TEST_F(LiveViewTest, DestroyedWhileRunningOrPaused) {
  OpenCamera();
  for (int state : {0, 1, 2}) {
    SCOPED_TRACE(state);
    MakeLive();
    if (state > 0) {
      live->liveRunning.store(true);
      ASSERT_TRUE(WaitFrames(1));
      if (state == 2) live->liveRunning.store(false);
    }
    delete live;
    live = nullptr;
  }
}

// The sweep over the whole range takes one frame per position, stores the
// scene's best focus for the zoom step and drives the motor there.
TEST_F(LiveViewTest, SweepStoresAndDrivesToTheBestFocus) {
  OpenCamera();
  KMCameraIF::SetExposure(30);
  KMCameraIF::SetIris(5);
  KMUSBIOBoard::SetLight(LIGHT_TRANS_WHITE);
  g_iZoom.store(3);
  KMCameraIF::SetZoom(3);
  KMHwIF::StartAutoFocus();
  ASSERT_EQ(g_iFocusLow.load(), 0);
  ASSERT_EQ(g_iFocusHigh.load(), 24);
  MakeLive();
  live->liveRunning.store(true);
  ASSERT_TRUE(WaitUntil([] { return !g_bAutoFocus.load(); }, 60000));
  const int best = SimulatedScene::BestFocus(3);
  EXPECT_EQ(g_iFocus.load(), best);
  EXPECT_EQ(g_iFocusOp.Get(KMHwIF::FocusTableIndex(), 3), best);
  EXPECT_EQ(board.MotorPosition(LENS_FOCUS), best);
  std::lock_guard<std::mutex> lock(owner->mutex);
  std::vector<int> expected;
  for (int focus = 0; focus <= 24; ++focus) expected.push_back(focus);
  EXPECT_EQ(owner->sweepPositions, expected);
}

// A window of one position takes one frame; frames that all score the same
// keep the window's start.
TEST_F(LiveViewTest, SweepOfOnePositionAndOfEqualScores) {
  scene.reset();
  camera.SetPreviewPattern([](int, int) { return uint8_t(90); });
  OpenCamera();
  const struct {
    int low, high, chosen;
    size_t frames;
  } cases[] = {{7, 7, 7, 1}, {3, 9, 3, 7}};
  MakeLive();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
    {
      std::lock_guard<std::mutex> lock(owner->mutex);
      owner->sweepPositions.clear();
    }
    g_iFocusLow.store(c.low);
    g_iFocusHigh.store(c.high);
    g_iFocus.store(c.low);
    g_bAutoFocus.store(true);
    live->liveRunning.store(true);
    ASSERT_TRUE(WaitUntil([] { return !g_bAutoFocus.load(); }, 30000));
    live->liveRunning.store(false);
    test::Settle(200);
    EXPECT_EQ(g_iFocus.load(), c.chosen);
    EXPECT_EQ(g_iFocusOp.Get(KMHwIF::FocusTableIndex(), 0), c.chosen);
    EXPECT_EQ(board.MotorPosition(LENS_FOCUS), c.chosen);
    std::lock_guard<std::mutex> lock(owner->mutex);
    EXPECT_EQ(owner->sweepPositions.size(), c.frames);
  }
}

// The MTF measurement without a camera (no exposure search): four
// rectangles around the middle, their values, the largest, the mean; a
// save request writes the preview and appends the measurement to the
// file named by the board's serial, made one path component.
TEST_F(LiveViewTest, MtfMeasurementAndItsFile) {
  InitBoard();
  board.SetSerial("AB/../C");
  ASSERT_EQ(test::RunCommand("mkdir -p mtf"), 0);
  MakeLive();
  live->mtfFolder = "./mtf";
  live->mtfSaveRequest.store(true);
  live->mtfOn.store(true);
  live->liveRunning.store(true);
  ASSERT_TRUE(WaitUntil([&] { return !live->mtfSaveRequest.load(); }, 20000));
  live->liveRunning.store(false);
  test::Settle(300);
  EXPECT_TRUE(live->exposureSettled.load());
  const wxRect expected[4] = {{259, 145, 70, 60}, {510, 145, 70, 60}, {167, 300, 70, 60},
                              {419, 300, 70, 60}};
  float sum = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(live->MtfRects()[i], expected[i]) << i;
    EXPECT_EQ(live->MtfViewRects()[i].width, 70 * 747 / 684) << i;
    EXPECT_LE(live->mtfValue[i].load(), live->maximumMtf.load());
    sum += live->mtfValue[i].load();
  }
  EXPECT_GT(live->maximumMtf.load(), 0.0f);
  EXPECT_FLOAT_EQ(live->averageMtf.load(), sum / 4);
  EXPECT_TRUE(test::FileExists("mtf/MTF_Preview.tif"));
  const std::string csv = test::ReadFile("mtf/AB__._C.csv");
  EXPECT_EQ(csv.rfind("Seriel Number:,AB/../C\nMTF_1,MTF_2,MTF_3,MTF_4,Max MTF,Average MTF,Exposure Time\n", 0), 0u)
      << csv;
  EXPECT_EQ(csv.substr(csv.size() - 2), "\n\n");
  EXPECT_FALSE(test::FileExists("C.csv"));
}

}  // namespace
}  // namespace km
