// Feeds the fuzzer's bytes to the IO-board layers as the board's replies to
// every query: the protocol layer's queries and the clock read-back, then
// the board interface's start-up, status poll, serial number, clock, lens
// status and calibration.
//
// Input: one record per reply report: a count byte n (taken modulo 65),
// then n bytes of the packet (report id excluded). When the records run out
// the board falls silent and every further read times out.
#include <cstddef>
#include <cstdint>

#include "KMClock.h"
#include "KMLog.h"
#include "KMUSBIOBoard.h"
#include "KMUSBIOBoardSDK.h"
#include "platform/HidTransport.h"
#include "sim/SimulatedIOBoard.h"

namespace {

using namespace km;
namespace SDK = KMUSBIOBoardSDK;

void ResetLayers() {
  SDK::Close();
  g_uiLDROMPackNo.store(1);
  g_bIOBoardWasConnected.store(false);
  g_iCurLight.store(LIGHT_OFF);
  g_iCurFilter.store(-1);
  g_ucPlateType.store(3);
  g_iBoardPlateLight.store(LIGHT_TRANS_UV);
}

void RunQueries() {
  IOBoardSystemInfo info;
  IOBoardIdentity identity;
  IOBoardDevice device;
  IOBoardStatus status;
  IOBoardRTC rtc;
  int value = 0;
  int32_t position = 0;
  uint8_t states[3];
  uint32_t steps = 0;
  SDK::IsConnect();
  SDK::GetSystemInfo(info);
  (void)info.FirmwareVersion();
  SDK::IsConnect();
  SDK::GetIdentity(identity);
  (void)identity.Serial();
  SDK::IsConnect();
  SDK::GetDevice(device);
  (void)device.FocusMax();
  SDK::IsConnect();
  SDK::GetSystemStatus(status);
  SDK::IsConnect();
  SDK::GetLight(value);
  SDK::IsConnect();
  SDK::GetFilter(value);
  SDK::IsConnect();
  SDK::GetLensPosition(LENS_ZOOM, position);
  SDK::IsConnect();
  SDK::GetLensStatus(states);
  SDK::IsConnect();
  SDK::GetLensCalibrate(LENS_IRIS, value);
  SDK::IsConnect();
  SDK::GetLensLimitPrevStep(LENS_IRIS, steps, 1);
  SDK::IsConnect();
  SDK::GetLensHomeNextStep(LENS_IRIS, steps, 2);
  SDK::IsConnect();
  SDK::GetLensLimitReverseStep(LENS_FOCUS, steps, 3);
  SDK::IsConnect();
  SDK::GetLensHomeReverseStep(LENS_ZOOM, steps, 4);
  SDK::IsConnect();
  SDK::GetRTC(rtc);
  SDK::IsConnect();
  rtc.minute = 30;
  SDK::SetRTC(rtc);
}

void RunInterface() {
  KMUSBIOBoard::Init();
  KMUSBIOBoard::PollStatus();
  KMUSBIOBoard::PollStatus();
  KMUSBIOBoard::TakeShutdownRequest();
  wxString serial;
  KMUSBIOBoard::GetSerialNo(serial);
  KMUSBIOBoard::SetSerialNo("FUZZ");
  int32_t y, mo, d, h, mi, s;
  KMUSBIOBoard::GetRTC(y, mo, d, h, mi, s);
  uint8_t state = 0;
  KMUSBIOBoard::GetLensStatus(state);
  int32_t position = 0;
  KMUSBIOBoard::GetLens(LENS_FOCUS, position);
  KMUSBIOBoard::CalibrateLens(LENS_ZOOM, 1);
  KMUSBIOBoard::Exit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VirtualClock* clock = [] {
    auto* c = new VirtualClock(1000);
    Selection<Clock>::Set(c);
    SetLogSink(nullptr);
    return c;
  }();
  (void)clock;

  SimulatedIOBoard board(IOBoardDefaultVendorId, IOBoardDefaultProductId);
  Selection<HidTransport>::Scoped use(board);
  ResetLayers();
  board.SetScripted(true);
  size_t pos = 0;
  while (pos < size) {
    size_t n = data[pos++] % 65;
    if (n > size - pos) n = size - pos;
    board.PushScriptedReply(data + pos, n);
    pos += n;
  }
  SDK::Init();
  RunQueries();
  RunInterface();
  ResetLayers();
  return 0;
}
