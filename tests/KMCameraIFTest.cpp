// The camera and lens interface against the simulated camera and board on
// virtual time: the lens clamp, the exposure, the start-up, the grab from
// the camera and from the emulation pictures, its sizes, noise floor and
// digital zoom, the abort, the re-open after a transport failure, the
// bounded waits, the focus sweep and the firmware update.
#include "KMCameraIF.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "KMClock.h"
#include "KMFrameGeometry.h"
#include "KMHwIFTestSupport.h"
#include "KMUSBCameraSDK.h"
#include "KMUSBIOBoard.h"
#include "data/KMState.h"
#include "image/imageinit.h"
#include "ui/KMShellValues.h"

namespace km {
namespace {

using CameraWire::CodeExposure;
using CameraWire::CodeFirmware;
using CameraWire::CodeGain;
using CameraWire::CodeImageMode;
using CameraWire::CodeImageStatus;
using CameraWire::ModeFull;
using CameraWire::ModePreview;
using CameraWire::OffPayload;
using test::SampleAt;

// A clock whose time stands still: a grab waiting for a frame waits until
// it is aborted, whatever its time bound.
class FrozenClock : public Clock {
 public:
  uint32_t NowMs() override { return 5000; }
  void SleepMs(uint32_t) override {
    sleeps.fetch_add(1);
    std::this_thread::yield();
  }
  std::atomic<uint64_t> sleeps{0};
};

class CameraIFTest : public test::HwTest {
 protected:
  void SetUp() override {
    HwTest::SetUp();
    InitAllImageHandlers();
  }

  // Positions of the lens moves the board received since the last clear.
  std::vector<std::pair<int, int32_t>> LensMoves() const {
    std::vector<std::pair<int, int32_t>> moves;
    for (const auto& p : board.ApplicationPackets()) {
      if (p[0] != IOCMD_SET_LENS_POSITION) continue;
      const uint8_t* data = p.data() + IOBoardHeaderSize;
      moves.emplace_back(data[IOBoardLensData::Lens],
                         int32_t(GetLE32(data + IOBoardLensData::Position)));
    }
    return moves;
  }

  static bool Preview(wxImage& out) { return KMCameraIF::Grab(1, 1, out, 0, false, false); }
  static bool Capture(wxImage& out, bool resize = false) {
    return KMCameraIF::Grab(0, 1, out, 0, false, resize);
  }

  // A picture with the given samples in "./emu" (any format: the grab
  // probes the contents, not the name).
  static void WriteEmulationPicture(int zoom, int focus, const wxImage& picture) {
    mkdir("emu", 0777);
    char name[64];
    snprintf(name, sizeof name, "emu/zoom%02d_focus%02d.jpg", zoom, focus);
    ASSERT_TRUE(picture.SaveFile(name, wxBITMAP_TYPE_TIF));
  }
};

// One-channel 8-bit picture of the given width whose left half holds a and
// right half b.
wxImage TwoValues(int width, int height, unsigned char a, unsigned char b) {
  wxImage picture(width, height, false, 1, 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.GetData()[y * width + x] = x < width / 2 ? a : b;
  }
  return picture;
}

enum Motor { Focus, Iris, Zoom };
struct LensStep {
  Motor motor;
  int request;
  int stored;
  bool drives;
  int driven;
};
const LensStep LensSteps[] = {
    {Focus, 30, 24, true, 24},  // above the maximum: held at it
    {Focus, 30, 24, true, 24},  // the unclamped request differs again
    {Focus, 24, 24, false, 0},  // equal to the current value: nothing
    {Focus, -3, -3, true, -3},  // no lower bound
    {Iris, 25, 19, true, 19},
    {Zoom, 22, 22, true, 22},
    {Zoom, 23, 22, true, 22},
};

bool SetLens(Motor motor, int position) {
  switch (motor) {
    case Focus:
      return KMCameraIF::SetFocus(position);
    case Iris:
      return KMCameraIF::SetIris(position);
    case Zoom:
      return KMCameraIF::SetZoom(position);
  }
  return false;
}

int32_t Current(Motor motor) {
  return motor == Focus ? g_iCurFocus.load() : motor == Iris ? g_iCurIris.load() : g_iCurZoom.load();
}

TEST_F(CameraIFTest, LensSettersClampAboveAndDriveOnlyWithACamera) {
  OpenCamera();
  for (const LensStep& s : LensSteps) {
    board.ClearTraffic();
    EXPECT_TRUE(SetLens(s.motor, s.request));
    EXPECT_EQ(Current(s.motor), s.stored) << "request " << s.request;
    const auto moves = LensMoves();
    if (s.drives) {
      ASSERT_EQ(moves.size(), 1u) << "request " << s.request;
      EXPECT_EQ(moves[0], std::make_pair(int(s.motor), int32_t(s.driven)));
    } else {
      EXPECT_TRUE(moves.empty()) << "request " << s.request;
    }
  }
  board.SetMotorMovePolls(2);
  KMCameraIF::SetFocus(10);
  EXPECT_FALSE(KMCameraIF::IsLensReady());
  EXPECT_FALSE(KMCameraIF::IsLensReady());
  EXPECT_TRUE(KMCameraIF::IsLensReady());
}

TEST_F(CameraIFTest, WithoutACameraLensSettersOnlyRememberThePosition) {
  InitBoard();
  for (const LensStep& s : LensSteps) {
    EXPECT_TRUE(SetLens(s.motor, s.request));
    EXPECT_EQ(Current(s.motor), s.stored);
  }
  EXPECT_TRUE(KMCameraIF::IsLensReady());
  EXPECT_FALSE(KMCameraIF::IsCameraOpen());
  EXPECT_TRUE(LensMoves().empty());
  EXPECT_EQ(board.WriteCount(), 0u);
}

TEST_F(CameraIFTest, ExposureGoesOutOnceAndNotAtAllWhileHeld) {
  OpenCamera();
  EXPECT_TRUE(KMCameraIF::SetExposure(250));
  EXPECT_EQ(camera.ExposureUs(), 250000);
  EXPECT_EQ(g_iCurExposure.load(), 250);
  const size_t requests = camera.RequestCount();
  EXPECT_TRUE(KMCameraIF::SetExposure(250));
  EXPECT_EQ(camera.RequestCount(), requests);

  g_bExposureHold = true;
  EXPECT_TRUE(KMCameraIF::SetExposure(900));
  EXPECT_EQ(g_iCurExposure.load(), 250);
  EXPECT_EQ(camera.ExposureUs(), 250000);
  EXPECT_EQ(camera.RequestCount(), requests);
  g_bExposureHold = false;
  KMCameraIF::SetExposure(900);
  EXPECT_EQ(camera.ExposureUs(), 900000);
}

struct MaximaCase {
  int32_t focus, iris, zoom;     // in the device record
  int32_t wantFocus, wantIris, wantZoom;
};

TEST_F(CameraIFTest, StartUpTakesTheBoardsMaximaAndRefusesEmptyOnes) {
  const MaximaCase cases[] = {
      {30, 15, 20, 30, 15, 20},
      {0, 15, 20, 24, 15, 20},
      {30, -1, 0, 30, 19, 22},
  };
  for (const MaximaCase& c : cases) {
    test::ResetHardwareInterface();
    test::ResetIOBoardLayers();
    board.SetMotorMaxima(c.focus, c.iris, c.zoom);
    OpenCamera();
    EXPECT_EQ(g_iFocusMax.load(), c.wantFocus);
    EXPECT_EQ(g_iIrisMax.load(), c.wantIris);
    EXPECT_EQ(g_iZoomMax.load(), c.wantZoom);
  }
  EXPECT_EQ(g_strCameraSDKVersion, "1.0.0.1");
  EXPECT_FLOAT_EQ(g_fCameraFWVersion.load(), 1.25f);
  EXPECT_EQ(g_iCameraFPGAVersion.load(), 7);
  EXPECT_EQ(camera.Gain(), 5.0f);
  EXPECT_EQ(camera.ExposureUs(), 100000);  // untouched at firmware 1.25
}

TEST_F(CameraIFTest, StartUpSetsOneMillisecondAtFirmwareOneAndFailsWithoutACamera) {
  camera.SetVersions(1.0f, 2.0f, 3, 4, 5);
  OpenCamera();
  EXPECT_EQ(camera.ExposureUs(), 1000);
  EXPECT_EQ(g_ucCameraModelID.load(), 5);

  test::ResetHardwareInterface();
  camera.SetPresent(false);
  board.SetMotorMaxima(30, 30, 30);
  EXPECT_FALSE(KMState::InitCamera());
  EXPECT_EQ(g_strCameraSDKVersion, "1.0.0.1");
  EXPECT_EQ(g_iFocusMax.load(), 24);
  EXPECT_FALSE(KMCameraIF::IsCameraOpen());
}

// Emulation: the picture of the current zoom and focus, brightened by the
// iris: factor 2 x iris / maximum + 0.2.
struct BrightnessCase {
  int iris;
  unsigned char a, b;       // picture samples
  unsigned char wantA, wantB;
};

TEST_F(CameraIFTest, EmulationWaitsTheExposureAndBrightensByTheIris) {
  KMCameraIF::SetZoom(3);
  KMCameraIF::SetFocus(12);
  KMCameraIF::SetExposure(30);
  const BrightnessCase cases[] = {
      {19, 100, 200, 220, 255},
      {0, 100, 200, 20, 40},
      {10, 100, 200, 125, 250},
      {0, 10, 100, 0, 20},  // 2 falls below the noise floor
  };
  for (const BrightnessCase& c : cases) {
    WriteEmulationPicture(3, 12, TwoValues(PreviewWidth, PreviewHeight, c.a, c.b));
    KMCameraIF::SetIris(c.iris);
    wxImage out;
    const uint32_t start = clock.NowMs();
    ASSERT_TRUE(Preview(out));
    EXPECT_GT(clock.NowMs() - start, 30u);
    ASSERT_EQ(out.GetWidth(), PreviewWidth);
    ASSERT_EQ(out.GetHeight(), PreviewHeight);
    ASSERT_EQ(out.GetChannels(), 1);
    ASSERT_EQ(out.GetBits(), 8);
    EXPECT_EQ(SampleAt(out, 0, 0), c.wantA) << "iris " << c.iris;
    EXPECT_EQ(SampleAt(out, 683, 479), c.wantB) << "iris " << c.iris;
  }
  EXPECT_EQ(g_iFrameWidth.load(), PreviewWidth);
  EXPECT_EQ(g_iFrameHeight.load(), PreviewHeight);
}

TEST_F(CameraIFTest, EmulationPicturesAreFittedToTheFrameOrRefused) {
  // A colour picture of another size becomes grey at the frame's size; a
  // capture takes it at 16 bits.
  wxImage colour(4, 2, false, 3, 8);
  for (int i = 0; i < 8; ++i) {
    colour.GetData()[3 * i] = 200;
    colour.GetData()[3 * i + 1] = 100;
    colour.GetData()[3 * i + 2] = 50;
  }
  WriteEmulationPicture(0, 0, colour);
  KMCameraIF::SetIris(19);  // factor 2.2: grey 124 becomes 255
  wxImage out;
  ASSERT_TRUE(Preview(out));
  EXPECT_EQ(out.GetChannels(), 1);
  EXPECT_EQ(SampleAt(out, 100, 100), 255u);
  KMCameraIF::SetIris(0);  // factor 0.2: grey 124 becomes 24
  ASSERT_TRUE(Capture(out));
  EXPECT_EQ(out.GetWidth(), SensorWidth);
  EXPECT_EQ(out.GetBits(), 16);
  EXPECT_EQ(SampleAt(out, 2000, 1000), 24u << 8);

  // A 16-bit picture gives an 8-bit preview.
  wxImage deep(2, 2, false, 1, 16);
  const uint16_t v = 0x3456;
  for (int i = 0; i < 4; ++i) memcpy(deep.GetData() + 2 * i, &v, 2);
  WriteEmulationPicture(0, 0, deep);
  KMCameraIF::SetIris(19);
  ASSERT_TRUE(Preview(out));
  EXPECT_EQ(out.GetBits(), 8);
  EXPECT_EQ(SampleAt(out, 0, 0), uint32_t(uint16_t(0x3456 * 2.2f) >> 8));

  // Garbage under the name, and a picture that is missing.
  ASSERT_TRUE(test::WriteFile("emu/zoom00_focus00.jpg", "not a picture"));
  EXPECT_FALSE(Preview(out));
  KMCameraIF::SetFocus(-3);  // "zoom00_focus-3.jpg"
  EXPECT_FALSE(Preview(out));
}

struct CaptureSize {
  bool resize;
  bool high;
  int width, height;
};

TEST_F(CameraIFTest, CaptureSizesWithAndWithoutResize) {
  UseRuntimePictures();
  const CaptureSize cases[] = {
      {false, true, 2736, 1920},
      {true, true, 2927, 2054},
      {true, false, 1463, 1027},
  };
  for (const CaptureSize& c : cases) {
    g_bImageResHi = c.high;
    wxImage out;
    ASSERT_TRUE(Capture(out, c.resize));
    EXPECT_EQ(out.GetWidth(), c.width);
    EXPECT_EQ(out.GetHeight(), c.height);
    EXPECT_EQ(out.GetBits(), 16);
    EXPECT_EQ(g_iFrameWidth.load(), SensorWidth);
    EXPECT_FLOAT_EQ(g_fCaptureScale.load(), 4.0f);
  }
  // Binning is the emulation's; the camera delivers whole frames only.
  wxImage binned;
  ASSERT_TRUE(KMCameraIF::Grab(0, 2, binned, 0, false, false));
  EXPECT_EQ(binned.GetWidth(), SensorWidth / 2);
  EXPECT_FALSE(KMCameraIF::Grab(0, 0, binned, 0, false, false));
  OpenCamera();
  EXPECT_FALSE(KMCameraIF::Grab(0, 2, binned, 0, false, false));
  ASSERT_TRUE(Capture(binned));
  EXPECT_EQ(binned.GetWidth(), SensorWidth);
  EXPECT_EQ(binned.GetHeight(), SensorHeight);
}

TEST_F(CameraIFTest, CameraFramesLoseTheirNoiseFloorAndEngineerModeKeepsTheRawCopy) {
  // Raw full samples are raised by 7 in the unpack: 392 becomes 399.
  camera.SetFullPattern([](int row, int column) -> uint16_t {
    if (row == 2 && column == 0) return 392;
    if (row == 2 && column == 1) return 393;
    return 5000;
  });
  camera.SetPreviewPattern([](int row, int column) -> uint8_t {
    if (row == 0 && column < 2) return uint8_t(2 + column);
    return 60;
  });
  OpenCamera();
  g_bEngineerMode = 1;
  wxImage out;
  ASSERT_TRUE(Capture(out));
  EXPECT_EQ(SampleAt(out, 0, 0), 0u);
  EXPECT_EQ(SampleAt(out, 1, 0), 400u);
  EXPECT_EQ(SampleAt(out, 5, 5), 5007u);
  EXPECT_EQ(SampleAt(CameraSaveImage(), 0, 0), 399u);
  ASSERT_TRUE(Preview(out));
  EXPECT_EQ(SampleAt(out, 0, 0), 0u);
  EXPECT_EQ(SampleAt(out, 1, 0), 3u);
  EXPECT_EQ(SampleAt(CameraSaveImage(), 0, 0), 2u);
  EXPECT_EQ(CameraSaveImage().GetWidth(), PreviewWidth);
}

TEST_F(CameraIFTest, DigitalZoomCropsInsideTheFrameAndHandsOver) {
  camera.SetPreviewPattern([](int row, int column) { return uint8_t(10 + (row * 3 + column) % 200); });
  OpenCamera();
  wxImage plain;
  g_iDigitalZoomState = 1;
  ASSERT_TRUE(Preview(plain));
  EXPECT_EQ(g_iDigitalZoomState.load(), 1);  // level 0: untouched
  EXPECT_EQ(SampleAt(plain, 5, 1), uint32_t(10 + 8));

  struct Origin {
    int x, y;        // asked for
    int atX, atY;    // where the crop lies
  };
  const Origin origins[] = {{10, 20, 10, 20}, {600, 400, 684 - 526, 480 - 369}, {-5, -9, 0, 0}};
  for (const Origin& o : origins) {
    g_iDigitalZoom = 1;
    g_iZoomOriginX = o.x;
    g_iZoomOriginY = o.y;
    g_iDigitalZoomState = 1;
    wxImage zoomed;
    ASSERT_TRUE(Preview(zoomed));
    EXPECT_EQ(g_iDigitalZoomState.load(), 2);
    EXPECT_FLOAT_EQ(g_fDigitalZoomFactor.load(), 1.3f);
    EXPECT_EQ(g_iZoomCropWidth.load(), 526);
    EXPECT_EQ(g_iZoomCropHeight.load(), 369);
    EXPECT_EQ(g_iFrameWidth.load(), PreviewWidth);
    wxImage expected;
    expected.ResampleNearest(plain.GetSubImage(wxRect(o.atX, o.atY, 526, 369)), 684, 480, 8);
    ASSERT_EQ(zoomed.GetWidth(), 684);
    EXPECT_EQ(memcmp(zoomed.GetData(), expected.GetData(), size_t(expected.GetDataSize())), 0)
        << "origin " << o.x << "," << o.y;
  }
  // A capture is never zoomed.
  wxImage full;
  ASSERT_TRUE(Capture(full));
  EXPECT_EQ(full.GetWidth(), SensorWidth);
}

// A grab that waits for its frame (the camera never has one, or every read
// of it fails) gives up when a setter wants the lock; the next grab works.
TEST_F(CameraIFTest, ASetterAbortsAWaitingGrab) {
  OpenCamera();
  FrozenClock frozen;
  ScopedClock useFrozen(frozen);
  struct Case {
    CameraFault fault;
    std::function<void()> setter;
  };
  const Case cases[] = {
      {CameraFault::NeverReady, [] { KMCameraIF::SetFocus(5); }},
      {CameraFault::ShortChunk, [] { KMCameraIF::SetExposure(77); }},
  };
  for (const Case& c : cases) {
    camera.InjectFault({c.fault, -1, 0, -1, 1});
    log.Clear();
    std::atomic<int> result{-1};
    wxImage out;
    const size_t before = camera.RequestCount();
    std::thread grab([&] { result = Preview(out) ? 1 : 0; });
    while (camera.RequestCount() < before + 20) std::this_thread::yield();
    c.setter();
    grab.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(log.Contains("aborted"));
    camera.ClearFaults();
    EXPECT_TRUE(Preview(out));
  }
}

// Without a camera the grab waits the exposure; a setter ends the wait.
TEST_F(CameraIFTest, ASetterAbortsTheEmulationsExposureWait) {
  UseRuntimePictures();
  KMCameraIF::SetExposure(1000);
  FrozenClock frozen;
  ScopedClock useFrozen(frozen);
  std::atomic<int> result{-1};
  wxImage out;
  std::thread grab([&] { result = Preview(out) ? 1 : 0; });
  while (frozen.sleeps.load() < 20) std::this_thread::yield();
  KMCameraIF::SetIris(3);
  grab.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(g_iCurIris.load(), 3);
}

// A preview that wants the camera while a capture waits for its frame
// waits its turn: the capture is the user's picture and is not given up for
// a live frame (the live view may ask just as a capture starts).
TEST_F(CameraIFTest, APreviewWaitsForARunningCapture) {
  UseRuntimePictures();
  KMCameraIF::SetExposure(1000);
  // Time stands until the test moves it; the capture thread's own waits
  // are counted (other threads may sleep on the clock too).
  struct SteppedClock : Clock {
    uint32_t NowMs() override { return now.load(); }
    void SleepMs(uint32_t) override {
      if (std::this_thread::get_id() == captureThread.load()) captureSleeps.fetch_add(1);
      std::this_thread::yield();
    }
    std::atomic<uint32_t> now{5000};
    std::atomic<std::thread::id> captureThread{};
    std::atomic<uint64_t> captureSleeps{0};
  } stepped;
  ScopedClock useStepped(stepped);
  std::atomic<int> captured{-1}, previewed{-1};
  std::atomic<bool> previewAsked{false};
  wxImage capture, preview;
  std::thread grab([&] {
    stepped.captureThread.store(std::this_thread::get_id());
    captured = Capture(capture) ? 1 : 0;
  });
  while (stepped.captureSleeps.load() < 20) std::this_thread::yield();
  std::thread live([&] {
    previewAsked = true;
    previewed = Preview(preview) ? 1 : 0;
  });
  while (!previewAsked.load()) std::this_thread::yield();
  const uint64_t asked = stepped.captureSleeps.load();
  while (stepped.captureSleeps.load() < asked + 200) std::this_thread::yield();
  EXPECT_FALSE(g_bCameraAbort.load());
  EXPECT_EQ(previewed.load(), -1) << "the preview waits for the capture";
  stepped.now.store(5000 + 2000);
  grab.join();
  while (previewed.load() == -1) stepped.now.fetch_add(100);  // the preview's own exposure
  live.join();
  EXPECT_EQ(captured.load(), 1);
  EXPECT_EQ(capture.GetWidth(), SensorWidth);
  EXPECT_EQ(previewed.load(), 1);
}

// A setter that raised the abort while the frame was arriving: the frame is
// not delivered either.
TEST_F(CameraIFTest, AnAbortRaisedWhileTheFrameArrivesFailsTheGrab) {
  UseRuntimePictures();  // a fallback picture would be there
  OpenCamera();
  camera.SetFrameSource([](const CameraFrameRequest&, std::vector<uint16_t>& samples) {
    g_bCameraAbort = true;
    samples.assign(size_t(PreviewWidth) * PreviewHeight, 90);
  });
  wxImage out;
  EXPECT_FALSE(Preview(out));
  EXPECT_FALSE(out.IsOk());
  camera.SetFrameSource([](const CameraFrameRequest&, std::vector<uint16_t>& samples) {
    samples.assign(size_t(PreviewWidth) * PreviewHeight, 90);
  });
  ASSERT_TRUE(Preview(out));
  EXPECT_EQ(SampleAt(out, 10, 10), 90u);
}

TEST_F(CameraIFTest, FrameWaitIsBoundedAndOnlyAPreviewFallsBack) {
  OpenCamera();
  camera.InjectFault({CameraFault::NeverReady, -1, 0, -1, 0});
  wxImage out;
  uint32_t start = clock.NowMs();
  EXPECT_FALSE(Capture(out));  // no fallback picture for a capture
  EXPECT_GE(clock.NowMs() - start, KMCameraIF::FrameWaitLimitMs);
  EXPECT_LT(clock.NowMs() - start, KMCameraIF::FrameWaitLimitMs + 1000);
  EXPECT_TRUE(log.Contains("no frame in time"));

  EXPECT_FALSE(Preview(out));  // no "./res/pie/Preview.tif" here
  UseRuntimePictures();
  ASSERT_TRUE(Preview(out));
  wxImage fallback;
  ASSERT_TRUE(fallback.LoadFile("res/pie/Preview.tif"));
  ASSERT_EQ(out.GetWidth(), fallback.GetWidth());
  for (int x = 0; x < PreviewWidth; x += 37) {
    const uint32_t v = SampleAt(fallback, x, 240);
    EXPECT_EQ(SampleAt(out, x, 240), v < 3 ? 0 : v);
  }
}

TEST_F(CameraIFTest, TheFallbackPictureIsFittedToThePreviewOrRefused) {
  OpenCamera();
  camera.InjectFault({CameraFault::NeverReady, -1, 0, -1, 0});
  ASSERT_EQ(mkdir("res", 0777), 0);
  ASSERT_EQ(mkdir("res/pie", 0777), 0);
  wxImage colour(30, 20, false, 3, 16);
  for (int i = 0; i < 30 * 20 * 3; ++i) {
    const uint16_t v = i % 3 == 0 ? 25600 : 12800;  // grey 16627, 64 at 8 bits
    memcpy(colour.GetData() + 2 * i, &v, 2);
  }
  ASSERT_TRUE(colour.SaveFile("res/pie/Preview.tif", wxBITMAP_TYPE_TIF));
  wxImage out;
  ASSERT_TRUE(Preview(out));
  EXPECT_EQ(out.GetWidth(), PreviewWidth);
  EXPECT_EQ(out.GetChannels(), 1);
  EXPECT_EQ(out.GetBits(), 8);
  EXPECT_EQ(SampleAt(out, 600, 400), 64u);
  ASSERT_TRUE(test::WriteFile("res/pie/Preview.tif", "no picture"));
  EXPECT_FALSE(Preview(out));
}

TEST_F(CameraIFTest, ACameraInTheOtherModeIsSetAgainOrEndsTheGrab) {
  OpenCamera();
  // Left in full mode by someone else: the grab sends its mode again.
  KMCameraIF::SetImageMode(0);
  ASSERT_EQ(camera.Mode(), ModeFull);
  wxImage out;
  ASSERT_TRUE(Preview(out));
  EXPECT_EQ(camera.Mode(), ModePreview);
  EXPECT_EQ(out.GetWidth(), PreviewWidth);

  // A camera that stays in full mode ends the preview at once.
  KMCameraIF::SetImageMode(0);
  camera.InjectFault({CameraFault::StatusReply, CodeImageMode, 0, -1, 2});
  const uint32_t start = clock.NowMs();
  EXPECT_FALSE(Preview(out));
  EXPECT_LT(clock.NowMs() - start, 1000u);
  EXPECT_TRUE(log.Contains("frames do not match its mode"));
}

TEST_F(CameraIFTest, TransportFailureOpensTheCameraAgainAndSendsItsSettings) {
  UseRuntimePictures();
  OpenCamera();
  KMCameraIF::SetExposure(50);
  wxImage out;
  ASSERT_TRUE(Preview(out));
  camera.ClearRequests();
  camera.InjectFault({CameraFault::WriteFails, CodeImageStatus, 0, 1, 0});
  EXPECT_TRUE(Preview(out));  // the fallback picture
  EXPECT_TRUE(KMCameraIF::IsCameraOpen());
  const auto modes = test::RequestsWithCode(camera, CodeImageMode);
  const auto exposures = test::RequestsWithCode(camera, CodeExposure);
  const auto gains = test::RequestsWithCode(camera, CodeGain);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].bytes[OffPayload], ModePreview);
  ASSERT_EQ(exposures.size(), 1u);
  EXPECT_EQ(GetLE32(exposures[0].bytes.data() + OffPayload), 50000u);
  ASSERT_EQ(gains.size(), 1u);
  EXPECT_EQ(GetLEFloat(gains[0].bytes.data() + OffPayload + 2), 5.0f);
  EXPECT_TRUE(Capture(out));

  // The camera is gone: the re-open fails and the grabs emulate.
  camera.SetPresent(false);
  EXPECT_FALSE(Capture(out));
  EXPECT_FALSE(KMCameraIF::IsCameraOpen());
  EXPECT_EQ(g_pCameraDevice.load(), nullptr);
  camera.ClearRequests();
  ASSERT_TRUE(Capture(out));
  EXPECT_EQ(camera.RequestCount(), 0u);
  wxImage picture;
  ASSERT_TRUE(picture.LoadFile("emu/zoom00_focus00.jpg"));
  const uint32_t v = uint32_t(SampleAt(picture, 100, 100) * 0.2f) << 8;
  EXPECT_EQ(SampleAt(out, 400, 400), v < 400 ? 0 : v);
}

TEST_F(CameraIFTest, FocusSweepWithoutACameraVisitsTheRangeAndWithOneCopiesNothing) {
  class SweepClock : public VirtualClock {
   public:
    void SleepMs(uint32_t ms) override {
      if (ms == 500) positions.push_back(g_iCurFocus.load());
      VirtualClock::SleepMs(ms);
    }
    std::vector<int> positions;
  } sweepClock;
  {
    ScopedClock use(sweepClock);
    int position = -1;
    KMCameraIF::FocusSweep(&position);
    EXPECT_EQ(position, 12);
  }
  std::vector<int> expected;
  for (int f = 0; f <= 24; ++f) expected.push_back(f);
  for (int f = 23; f >= 12; --f) expected.push_back(f);
  EXPECT_EQ(sweepClock.positions, expected);

  OpenCamera();
  g_iCurFocus = 7;
  int position = -77;
  KMCameraIF::FocusSweep(&position);
  EXPECT_EQ(position, -77);
  EXPECT_EQ(g_iCurFocus.load(), 7);
}

TEST_F(CameraIFTest, FirmwareUpdateWaitsForTheCameraToProgramItself) {
  const uint32_t size = 51200;
  std::vector<unsigned char> buffer(size + 200, 0);
  for (uint32_t i = 0; i < size; ++i) buffer[100 + i] = static_cast<unsigned char>(i * 7);
  EXPECT_TRUE(KMCameraIF::UpdateFW(buffer.data() + 100, size));  // no camera
  EXPECT_EQ(camera.RequestCount(), 0u);

  OpenCamera();
  uint32_t start = clock.NowMs();
  EXPECT_TRUE(KMCameraIF::UpdateFW(buffer.data() + 100, size));
  EXPECT_GE(clock.NowMs() - start, 11000u);
  EXPECT_LT(clock.NowMs() - start, 12000u);
  EXPECT_EQ(camera.Firmware(), std::vector<unsigned char>(buffer.begin() + 100, buffer.begin() + 100 + size));

  camera.InjectFault({CameraFault::StatusReply, CodeFirmware, 0, 1, 6});
  start = clock.NowMs();
  EXPECT_FALSE(KMCameraIF::UpdateFW(buffer.data() + 100, size));
  EXPECT_LT(clock.NowMs() - start, 1000u);
}

}  // namespace
}  // namespace km
