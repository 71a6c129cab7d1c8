/*
 * Puts the process-wide camera and hardware state at known values around each test, and reads
 * results back from frames and recorded requests. The reset runs after the board fixture is set up
 * and again before it is taken down, so service threads left over from a test do not outlive its
 * simulated board. SharpestFocus goes through the real move and capture calls, and the sample
 * helpers read the resulting images directly.
 */
#include "KMHwIFTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "KMHwState.h"
#include "KMUSBCameraSDK.h"
#include "alg/LensCorrection.h"
#include "data/KMState.h"
#include "ui/KMShellValues.h"

namespace km {
namespace test {

void ResetHardwareInterface() {
  // The threads stop before any value is stored, because a running camera or board step would
  // write values such as g_iCurExposure again behind the reset.
  KMHwIF::Stop();
  KMUSBCameraSDK::Exit();
  g_iCameraImageMode.store(CameraWire::ModePreview);
  g_iCameraFrameBytes.store(CameraWire::PreviewFrameBytes);

  g_bCameraAbort.store(false);
  g_bExposureHold.store(false);
  g_iCurFocus.store(0);
  g_iCurIris.store(0);
  g_iCurZoom.store(0);
  g_iCurExposure.store(0);
  g_iFocusMax.store(24);
  g_iIrisMax.store(19);
  g_iZoomMax.store(22);
  g_fCameraFWVersion.store(0);
  g_fCameraMCUVersion.store(0);
  g_iCameraFPGAVersion.store(0);
  g_ucCameraHardwareID.store(0);
  g_ucCameraModelID.store(0);
  g_strCameraSDKVersion = "0.0.0.0";
  g_iReadFrameMode.store(1);
  g_iFrameWidth.store(0);
  g_iFrameHeight.store(0);
  g_fCaptureScale.store(0);
  g_fDigitalZoomFactor.store(0);
  g_iZoomCropWidth.store(0);
  g_iZoomCropHeight.store(0);

  g_iLight.store(14);
  g_bLightHold.store(false);
  g_iFilter.store(0);
  // Level 3 requests 30 ms, but only while g_iExposureMs is 0; any other value there, such as 500,
  // takes the place of the level's time.
  g_iExposureLevel.store(3);
  g_iExposureMs.store(0);
  g_iIris.store(0);
  g_iZoom.store(0);
  g_iFocus.store(0);
  g_bFocusFactory.store(false);
  g_bAutoFocus.store(false);
  g_iFocusLow.store(0);
  g_iFocusHigh.store(0);
  g_iPlateLight.store(14);
  g_bStatusFlag.store(false);
  g_bShutdownRequest.store(false);
  g_iCaptureStart.store(0);

  g_bEngineerMode.store(0);
  g_iDigitalZoom.store(0);
  g_iZoomOriginX.store(0);
  g_iZoomOriginY.store(0);
  g_iDigitalZoomState.store(0);
  g_bImageResHi.store(true);
  g_iSleep.store(0);

  g_iFocusOrg.Clear();
  g_iFocusOp.Clear();
}

void HwTest::SetUp() {
  IOBoardTest::SetUp();
  ResetHardwareInterface();
  // The cabinet's lens: the default maxima of the system.
  board.SetMotorMaxima(24, 19, 22);
}

void HwTest::TearDown() {
  ResetHardwareInterface();
  IOBoardTest::TearDown();
}

void HwTest::OpenCamera() {
  InitBoard();
  // A failed assertion here returns from this function only, so the calling test goes on with the
  // traffic and log not cleared.
  ASSERT_TRUE(KMCameraIF::Init());
  camera.ClearRequests();
  board.ClearTraffic();
  log.Clear();
}

void HwTest::UseRuntimePictures() {
  const std::string runtime = std::string(KM_BINARY_DIR) + "/runtime";
  // The link names are relative and must not exist yet, so a second call in the same working
  // folder fails.
  ASSERT_EQ(symlink((runtime + "/emu").c_str(), "emu"), 0);
  ASSERT_EQ(mkdir("res", 0777), 0);
  ASSERT_EQ(symlink((runtime + "/res/pie").c_str(), "res/pie"), 0);
}

std::vector<CameraRequest> RequestsWithCode(const SimulatedCamera& camera, uint8_t code) {
  std::vector<CameraRequest> out;
  for (const CameraRequest& r : camera.Requests()) {
    if (r.Code() == code) out.push_back(r);
  }
  return out;
}

uint32_t SampleAt(const wxImage& image, int x, int y) {
  // Rows follow each other without padding: in an image 2736 wide, (100, 100) is sample 273700, at
  // byte 547400 when samples have 16 bits.
  const size_t i = size_t(y) * size_t(image.GetWidth()) + size_t(x);
  if (image.GetBits() == 8) return image.GetData()[i];
  uint16_t v;
  memcpy(&v, image.GetData() + 2 * i, 2);
  return v;
}

double MeanIn(const wxImage& image, int x, int y, int width, int height) {
  double sum = 0;
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) sum += SampleAt(image, column, row);
  }
  return sum / (double(width) * height);
}

int SharpestFocus(int low, int high) {
  int best = low;
  // Starting below zero lets a score of 0 still win. Equal scores keep the lower position, and a
  // range with low above high returns low without moving.
  float bestScore = -1;
  for (int focus = low; focus <= high; ++focus) {
    // MoveFocus takes its target from g_iFocus, which is left at high after the sweep, so a caller
    // that wants the returned position must set it.
    g_iFocus = focus;
    EXPECT_TRUE(KMHwIF::MoveFocus());
    wxImage frame, scaled;
    EXPECT_TRUE(KMHwIF::Capture(1, frame, false, false));
    scaled.ResampleBilinear(frame, 640, 480, 8);
    const float score = SharpnessScore(scaled, 120, 90, 400, 300);
    if (score > bestScore) {
      bestScore = score;
      best = focus;
    }
  }
  return best;
}

}  // namespace test
}  // namespace km
