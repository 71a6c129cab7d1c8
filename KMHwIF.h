// The hardware as the screens use it. The screens only write the wanted
// values (KMHwState.h); two service threads push them to the devices every
// 100 ms: the IO-board thread polls the board's status and applies the
// light and the filter, the camera thread applies the preview exposure and
// moves each lens motor whose wanted position is not the one last sent.
// Here too: the exposure table, the one capture entry of the system, the
// clocks, the camera's presence test, the hardware start and stop, and the
// focus tables (a focus position per plate kind and zoom step, factory and
// operator copy) with the focus operations.
#pragma once

#include <atomic>
#include <cstdint>

#include "KMThread.h"
#include "image/image.h"

namespace km {

// Preview exposure times in ms by exposure level, and their labels ("3ms"
// to "20sec").
constexpr int ExposureLevelCount = 24;
extern const int32_t ExposureTable[ExposureLevelCount];
extern const char* const ExposureLabels[ExposureLevelCount];
// True for a level that indexes the table (0 to 23).
bool IsExposureLevel(int32_t level);

// GetTickMs at the start of the last KMHwIF::Capture.
extern std::atomic<uint32_t> g_iCaptureStart;

// A focus table: positions by plate kind (row) and zoom step (column), -1
// where unset. Entries are single atomic words; the tables are all -1 from
// static construction on.
class FocusTable {
 public:
  static constexpr int Kinds = 4;
  static constexpr int ZoomSteps = 100;
  static constexpr int32_t Unset = -1;
  // Unset outside the table.
  int32_t Get(int kind, int zoom) const;
  // Nothing outside the table.
  void Set(int kind, int zoom, int32_t position);
  void Clear();
  void CopyFrom(const FocusTable& other);

 private:
  struct Entry {
    std::atomic<int32_t> position{Unset};
  };
  Entry m_entries[Kinds][ZoomSteps];
};
extern FocusTable g_iFocusOrg;  // factory
extern FocusTable g_iFocusOp;   // operator
// Row names: "uv", "white", "rgb", "cr".
extern const char* const FocusLightKinds[FocusTable::Kinds];
// The files: "%s/focus_org.xml" in "./storage/app", "%s/focus_op.xml" in
// "./storage/sd/data".
extern const char* const FocusFactoryFile;
extern const char* const FocusOperatorFile;

// The service threads: one step, then 100 ms, until stopped. The thread
// base starts the thread; the constructor sets the run state, then the
// start gate; the destructor stops the loop and waits until its running
// step has ended.
class KMHwIFServiceThread : public wxThreadAdv {
 public:
  ~KMHwIFServiceThread() override;
  void ThreadMain() final;

 protected:
  KMHwIFServiceThread(const char* name, void (*step)());

 private:
  const char* m_name;
  void (*m_step)();
  std::atomic<int32_t> m_runState{RunStopRequested};
};

// Applies the preview exposure and the wanted lens (KMHwIF::ServiceCamera).
class KMHwIFCameraThread : public KMHwIFServiceThread {
 public:
  KMHwIFCameraThread();
};

// Polls the board, applies light and filter (KMHwIF::ServiceIOBoard).
class KMHwIFIOBoardThread : public KMHwIFServiceThread {
 public:
  KMHwIFIOBoardThread();
};

// The running threads (null while stopped).
extern std::atomic<KMHwIFCameraThread*> g_pHwCameraThread;
extern std::atomic<KMHwIFIOBoardThread*> g_pHwIOBoardThread;

// The presence test's USB vendor id (a setting): 0x05E3 unless
// KM_PRESENCE_VID (hexadecimal, "0x" optional) says otherwise, read on first
// use.
uint16_t PresenceTestVendorId();
void SetPresenceTestVendorId(uint16_t vendor);
// Reads the environment again (start-up and tests).
void LoadPresenceTestVendorIdFromEnvironment();

namespace KMHwIF {

// Pause between two service steps, and the bound of MoveFocus's wait.
constexpr uint32_t ServicePeriodMs = 100;
constexpr uint32_t LensMoveLimitMs = 10000;

// Reads the board's clock into the system clock (a year before 2017 becomes
// 2017; nothing when the board's clock cannot be read), then starts the
// camera thread and the IO-board thread. A second Start does nothing.
void Start();
// Stops the camera thread, then the IO-board thread, each after its
// running step.
void Stop();

// One step of each thread.
void ServiceIOBoard();
void ServiceCamera();
// The preview exposure the camera thread applies: g_iExposureMs when it is
// not 0, else the level's time; -1 for a level outside the table.
int32_t WantedExposureMs();

// Every frame of the system: mode 0 a capture frame, any other a preview,
// at binning 1 and the wanted zoom step, with the lens correction and the
// resize as asked (KMCameraIF::Grab).
bool Capture(int mode, wxImage& output, bool lensCorrection, bool resize);
// Milliseconds since the last Capture started.
uint32_t GetCaptureElapsed();

// True when a device with PresenceTestVendorId and product 0x81C9 or 0x5001
// is on the bus.
bool IsCameraPresent();

// The board's clock, or the computer's local time without a board.
void GetRTC(int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute, int32_t& second);
// Sets the board's clock and the system clock, with the display's sleep
// suspended meanwhile; the activity timer restarts.
void SetRTC(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// Focus tables. The row is the plate's (g_iPlateLight: 8 "white", 7 "cr",
// 12 "rgb", any other "uv"), the column g_iZoom; a zoom step outside 0 to 99
// has no entry.
int FocusTableIndex();
// Both files; a missing operator file makes the operator table a copy of
// the factory table. False when the factory file could not be read.
bool LoadFocusTables();
// Writes both files whole, every set entry; false (and a log line) when a
// file could not be written.
bool SaveFocusTables();
// The factory table over the operator table, then both saved.
bool ResetFocusTables();
// g_iFocus from the operator entry, else the factory entry, held at
// g_iFocusMax; unchanged when both are unset.
void LoadFocusForZoom();
// g_iFocus into the operator table (and the factory table in factory mode).
void StoreFocusForZoom();
// The autofocus range: 5 either side of the factory entry within 0 to
// g_iFocusMax, the whole range in factory mode or without an entry; g_iFocus
// at its start and g_bAutoFocus raised.
void StartAutoFocus();
// The focus motor to g_iFocus, then a wait for the lens (polled every
// 100 ms): false when it has not stopped within LensMoveLimitMs.
bool MoveFocus();

}  // namespace KMHwIF

}  // namespace km
