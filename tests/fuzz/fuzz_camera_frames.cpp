// Drives the frame read of the camera's command layer (status polls, then
// full or preview frames) against a simulated camera whose every reply comes
// from the fuzzer's bytes.
//
// Input: byte 0 picks the mode (bit 0: 1 preview, 0 full) and the number of
// status polls (bits 1-2, plus one). Then one record per reply
// (FuzzCameraReplies.h).
//
// The camera's request log is cleared for each input: it holds only what
// this input caused (one request per reply record, and at most two that go
// unanswered once the records run out), and a log that holds more traps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCameraReplies.h"
#include "KMClock.h"
#include "KMLog.h"
#include "KMUSBCameraSDK.h"
#include "platform/CameraTransport.h"
#include "sim/SimulatedCamera.h"

namespace {

// The camera stays open across runs: opening it allocates the layer's two
// 12 MB buffers, which would dominate every run.
struct Setup {
  km::VirtualClock clock;
  km::SimulatedCamera camera;
  std::vector<unsigned char> full;
  std::vector<unsigned char> preview;
  bool open = false;
  Setup()
      : full(km::CameraWire::UnpackedFullBytes), preview(km::CameraWire::PreviewFrameBytes) {
    km::SetLogSink(nullptr);
    km::Selection<km::Clock>::Set(&clock);
    camera.SetReplyScript(&km::fuzz::ScriptedCameraReply);
    km::Selection<km::CameraTransport>::Set(&camera);
    open = km::KMUSBCameraSDK::Init() == km::KMUSBCameraSDK::CAM_OK;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* setup = new Setup;
  if (size < 1 || !setup->open) return 0;
  setup->camera.ClearRequests();
  km::fuzz::CameraReplies() = km::fuzz::ReplyStream{data + 1, size - 1, 0};
  const int mode = data[0] & 1;
  const int polls = ((data[0] >> 1) & 3) + 1;

  // The mode the camera accepted decides the kind of frame and destination.
  km::g_iCameraImageMode = mode;
  km::g_iCameraFrameBytes =
      mode ? km::CameraWire::PreviewFrameBytes : km::CameraWire::FullFrameBytes;
  std::vector<unsigned char>& destination = mode ? setup->preview : setup->full;
  for (int i = 0; i < polls; ++i) {
    uint32_t total = 0, chunk = 0;
    const int status = km::KMUSBCameraSDK::GetImageStatus(&total, &chunk);
    if (status == km::KMUSBCameraSDK::CAM_OK || status == km::KMUSBCameraSDK::CAM_IMAGE_WAITING) {
      km::KMUSBCameraSDK::GetImageData(destination.data(), int(total), int(chunk));
    } else if (status < 0) {
      break;
    }
  }
  const size_t records = (size - 1 + 2) / 3;  // a record takes 3 bytes at least
  if (setup->camera.RequestCount() > records + 2) __builtin_trap();
  return 0;
}
