#include "KMHwIF.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMDefine.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMPlatform.h"
#include "KMUSB.h"
#include "KMUSBIOBoard.h"
#include "KMUSBIOBoardSDK.h"
#include "data/KMState.h"

namespace km {

// Levels 21 to 23 take the times their labels give.
const int32_t ExposureTable[ExposureLevelCount] = {
    3,    5,    15,   30,   70,   143,  286,  429,  572,   715,   858,   1000,
    2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 12000, 15000, 20000,
};

const char* const ExposureLabels[ExposureLevelCount] = {
    "3ms",  "5ms",  "15ms", "30ms", "70ms", "143ms", "286ms", "429ms", "572ms", "715ms",  "858ms",  "1sec",
    "2sec", "3sec", "4sec", "5sec", "6sec", "7sec",  "8sec",  "9sec",  "10sec", "12sec", "15sec", "20sec",
};

bool IsExposureLevel(int32_t level) { return level >= 0 && level < ExposureLevelCount; }

std::atomic<uint32_t> g_iCaptureStart{0};
std::atomic<KMHwIFCameraThread*> g_pHwCameraThread{nullptr};
std::atomic<KMHwIFIOBoardThread*> g_pHwIOBoardThread{nullptr};

namespace {

constexpr const char* Source = "KMHwIF";
// The camera's product ids of the presence test.
constexpr int PresenceProductId = 0x81C9;
constexpr int PresenceProductIdAlternate = 0x5001;
constexpr uint16_t PresenceDefaultVendorId = 0x05E3;
// The board's clock may lag behind the software's age; the system clock
// never goes before this year.
constexpr int32_t EarliestYear = 2017;

std::atomic<uint16_t> g_presenceVendorId{PresenceDefaultVendorId};
std::atomic<bool> g_presenceVendorIdLoaded{false};
std::once_flag g_presenceVendorIdOnce;

// A 16-bit hexadecimal id ("0x" optional); false for anything else.
bool ParseUsbId(const char* text, uint16_t& id) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const unsigned long value = strtoul(text, &end, 16);
  if (end == text || *end != '\0' || value == 0 || value > 0xFFFF) return false;
  id = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

void LoadPresenceTestVendorIdFromEnvironment() {
  g_presenceVendorIdLoaded.store(true);
  g_presenceVendorId.store(PresenceDefaultVendorId);
  const char* text = getenv("KM_PRESENCE_VID");
  if (!text || !*text) return;
  uint16_t id = 0;
  if (ParseUsbId(text, id)) {
    g_presenceVendorId.store(id);
    return;
  }
  WriteLog(LOG_WARNING, Source, __LINE__, "KM_PRESENCE_VID=\"%s\" is not a hexadecimal USB id; keeping 0x%04X", text,
           unsigned(PresenceDefaultVendorId));
}

uint16_t PresenceTestVendorId() {
  std::call_once(g_presenceVendorIdOnce, [] {
    if (!g_presenceVendorIdLoaded.load()) LoadPresenceTestVendorIdFromEnvironment();
  });
  return g_presenceVendorId.load();
}

void SetPresenceTestVendorId(uint16_t vendor) {
  g_presenceVendorIdLoaded.store(true);
  g_presenceVendorId.store(vendor);
}

KMHwIFServiceThread::KMHwIFServiceThread(const char* name, void (*step)()) : m_name(name), m_step(step) {
  WriteLog(LOG_MESSAGE, Source, __LINE__, "%s service thread started", m_name);
  m_runState.store(RunRunning);
  m_start.store(true);  // last: the body may run from here on
}

KMHwIFServiceThread::~KMHwIFServiceThread() {
  StopWorker(m_runState);
  WriteLog(LOG_MESSAGE, Source, __LINE__, "%s service thread stopped", m_name);
}

void KMHwIFServiceThread::ThreadMain() {
  while (m_runState.load() != RunStopRequested) {
    m_step();
    SleepMs(KMHwIF::ServicePeriodMs);
  }
  m_runState.store(RunEnded);
}

KMHwIFCameraThread::KMHwIFCameraThread() : KMHwIFServiceThread("camera", KMHwIF::ServiceCamera) {}

KMHwIFIOBoardThread::KMHwIFIOBoardThread() : KMHwIFServiceThread("IO-board", KMHwIF::ServiceIOBoard) {}

namespace KMHwIF {

void Start() {
  if (g_pHwCameraThread.load() || g_pHwIOBoardThread.load()) return;
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool boardClock;
  {
    // Without a board the clock would be the computer's own.
    AutoMutex lock(IoBoardMutex());
    boardClock = KMUSBIOBoardSDK::IsConnect() == KMUSBIOBoardSDK::IO_OK &&
                 KMUSBIOBoard::GetRTC(year, month, day, hour, minute, second);
  }
  if (boardClock) {
    if (year < EarliestYear) year = EarliestYear;
    SetSystemClock(year, month, day, hour, minute, second);
  } else {
    WriteLog(LOG_WARNING, Source, __LINE__, "board clock not read; the system clock is left alone");
  }
  g_pHwCameraThread.store(new KMHwIFCameraThread);
  g_pHwIOBoardThread.store(new KMHwIFIOBoardThread);
}

void Stop() {
  delete g_pHwCameraThread.exchange(nullptr);
  delete g_pHwIOBoardThread.exchange(nullptr);
}

void ServiceIOBoard() {
  KMUSBIOBoard::PollStatus();
  g_bStatusFlag.store(KMUSBIOBoard::GetStatusFlag());
  if (KMUSBIOBoard::TakeShutdownRequest()) g_bShutdownRequest.store(true);
  g_iPlateLight.store(KMUSBIOBoard::GetPlateLight());
  if (!g_bLightHold.load()) KMUSBIOBoard::SetLight(g_iLight.load());
  KMUSBIOBoard::SetFilter(g_iFilter.load());
}

int32_t WantedExposureMs() {
  const uint32_t overrideMs = g_iExposureMs.load();
  if (overrideMs != 0) return overrideMs > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(overrideMs);
  const int32_t level = g_iExposureLevel.load();
  return IsExposureLevel(level) ? ExposureTable[level] : -1;
}

namespace {

// A lens motor follows its wanted value: moved when the wanted position (held
// at the motor's maximum, as the setters hold it) is not the one last sent.
void FollowLensMotor(const std::atomic<int32_t>& wanted, const std::atomic<int32_t>& maximum,
                     const std::atomic<int32_t>& current, bool (*set)(int)) {
  const int32_t position = std::min(wanted.load(), maximum.load());
  if (position != current.load()) set(position);
}

}  // namespace

void ServiceCamera() {
  // One step at a time: a capture's own step waits for the service thread's,
  // so a value that thread read just before a change is never sent after the
  // capture applied the new one (the setter would abort the capture's grab).
  static std::mutex serviceMutex;
  std::lock_guard<std::mutex> step(serviceMutex);
  const int32_t ms = WantedExposureMs();
  if (ms >= 0) KMCameraIF::SetExposure(ms);
  // The lens follows the screens' wanted values; the setters take the camera
  // lock, so no grab is cut short by a move that is not needed.
  FollowLensMotor(g_iZoom, g_iZoomMax, g_iCurZoom, KMCameraIF::SetZoom);
  FollowLensMotor(g_iFocus, g_iFocusMax, g_iCurFocus, KMCameraIF::SetFocus);
  FollowLensMotor(g_iIris, g_iIrisMax, g_iCurIris, KMCameraIF::SetIris);
}

bool Capture(int mode, wxImage& output, bool lensCorrection, bool resize) {
  g_iCaptureStart.store(GetTickMs());
  return KMCameraIF::Grab(mode, 1, output, g_iZoom.load(), lensCorrection, resize);
}

uint32_t GetCaptureElapsed() { return GetTickMs() - g_iCaptureStart.load(); }

bool IsCameraPresent() {
  const int vendor = PresenceTestVendorId();
  return KMUSB::IsDevicePresent(PresenceProductId, vendor) ||
         KMUSB::IsDevicePresent(PresenceProductIdAlternate, vendor);
}

void GetRTC(int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute, int32_t& second) {
  KMUSBIOBoard::GetRTC(year, month, day, hour, minute, second);
}

void SetRTC(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  // The display must not fall asleep over the change of clock.
  const int32_t sleep = g_iSleep.exchange(0);
  KMUSBIOBoard::SetRTC(year, month, day, hour, minute, second);
  SetSystemClock(year, month, day, hour, minute, second);
  KMState::ResetSleepTimer();
  g_iSleep.store(sleep);
}

}  // namespace KMHwIF

}  // namespace km
