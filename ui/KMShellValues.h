// Process-wide values owned by the application shell that the lower layers
// read: engineer mode, the live preview's digital zoom, the two remembered
// exposure levels of the UV plate's status flag, and the count of running
// progress dialogs.
#pragma once

#include <atomic>
#include <cstdint>

namespace km {

// Nonzero while engineer mode is on ("/opt/setting.engineer.mode").
extern std::atomic<unsigned char> g_bEngineerMode;
// Digital-zoom level of the live preview, 0 = off.
extern std::atomic<int> g_iDigitalZoom;
// Top-left corner of the digital-zoom crop in preview pixels.
extern std::atomic<int> g_iZoomOriginX;
extern std::atomic<int> g_iZoomOriginY;
// Hand-off between the screens (1: zoom changed) and the grab (2: delivered).
extern std::atomic<int> g_iDigitalZoomState;
// Exposure levels taken when the status flag changes to set or to clear.
extern std::atomic<int32_t> g_iExposureLevelStatusOn;
extern std::atomic<int32_t> g_iExposureLevelStatusOff;

// Progress dialogs (capture, correction, print, export, ...) running now.
// The power-button shutdown waits while one runs, so that it never cuts a
// capture or an export off.
extern std::atomic<int> g_iProgressDialogsRunning;
inline bool IsProgressDialogRunning() { return g_iProgressDialogsRunning.load() > 0; }

// Counts one progress dialog as running for the lifetime of the scope (the
// progress-dialog base holds one while its worker runs).
class ProgressDialogScope {
 public:
  ProgressDialogScope() { g_iProgressDialogsRunning.fetch_add(1); }
  ~ProgressDialogScope() { g_iProgressDialogsRunning.fetch_sub(1); }
  ProgressDialogScope(const ProgressDialogScope&) = delete;
  ProgressDialogScope& operator=(const ProgressDialogScope&) = delete;
};

}  // namespace km
