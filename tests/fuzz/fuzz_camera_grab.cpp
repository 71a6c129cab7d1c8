// Drives the camera interface's grab (the status polls, the frame read, the
// mode check, the re-open after a transport failure, the fallback, the
// digital zoom, the engineer copy and the noise floor) against a simulated
// camera whose every reply comes from the fuzzer's bytes, on virtual time.
//
// Input: byte 0: bit 0 a preview (1) or a capture (0), bits 1-2 the
// digital-zoom level, bit 3 engineer mode, bit 4 the camera link believes
// the camera is in full mode; bytes 1 and 2: the zoom origin (x 4). Then one
// record per reply (FuzzCameraReplies.h).
//
// Every grab ends within the frame wait's bound and the waits of its last
// poll, chunk reads and re-open; a delivered frame has its mode's size.
// Either failure traps.
#include <cstddef>
#include <cstdint>

#include "FuzzCameraReplies.h"
#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMLog.h"
#include "KMUSBCameraSDK.h"
#include "platform/CameraTransport.h"
#include "sim/SimulatedCamera.h"
#include "ui/KMShellValues.h"

namespace {

// The frame wait, then the longest tail: a full frame's chunks each asked
// for until the read gives up, and a re-open.
constexpr uint32_t GrabBoundMs = km::KMCameraIF::FrameWaitLimitMs + 30000;

struct Setup {
  km::VirtualClock clock;
  km::SimulatedCamera camera;
  Setup() {
    km::SetLogSink(nullptr);
    km::Selection<km::Clock>::Set(&clock);
    camera.SetReplyScript(&km::fuzz::ScriptedCameraReply);
    km::Selection<km::CameraTransport>::Set(&camera);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* setup = new Setup;
  if (size < 3) return 0;
  // A re-open of an earlier input may have left the camera closed.
  if (!km::g_pCameraDevice.load() && km::KMUSBCameraSDK::Init() != km::KMUSBCameraSDK::CAM_OK) return 0;
  setup->camera.ClearRequests();
  km::fuzz::CameraReplies() = km::fuzz::ReplyStream{data + 3, size - 3, 0};

  const bool preview = (data[0] & 1) != 0;
  km::g_iDigitalZoom = (data[0] >> 1) & 3;
  km::g_bEngineerMode = (data[0] >> 3) & 1;
  const int linkMode = (data[0] >> 4) & 1 ? km::CameraWire::ModeFull : km::CameraWire::ModePreview;
  km::g_iCameraImageMode = linkMode;
  km::g_iCameraFrameBytes =
      linkMode == km::CameraWire::ModeFull ? km::CameraWire::FullFrameBytes : km::CameraWire::PreviewFrameBytes;
  km::g_iReadFrameMode = 1;
  km::g_iZoomOriginX = data[1] * 4;
  km::g_iZoomOriginY = data[2] * 4;
  km::g_bCameraAbort = false;

  km::wxImage out;
  const uint32_t start = setup->clock.NowMs();
  const bool grabbed = km::KMCameraIF::Grab(preview ? 1 : 0, 1, out, 0, false, false);
  if (setup->clock.NowMs() - start > GrabBoundMs) __builtin_trap();
  if (grabbed) {
    const int width = preview ? 684 : 2736;
    const int height = preview ? 480 : 1920;
    const int bits = preview ? 8 : 16;
    if (out.GetWidth() != width || out.GetHeight() != height || out.GetBits() != bits || out.GetChannels() != 1) {
      __builtin_trap();
    }
  }
  return 0;
}
