// The wanted hardware state: process-wide values that the screens, the
// factory panels and the settings write and the hardware service threads
// apply (light, filter, exposure, lens), and the board state the IO-board
// thread publishes for the screens. Each is one atomic word or byte, read
// and written without a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace km {

// Light the IO-board thread keeps switched on (a LightCode; 14 = off).
extern std::atomic<int32_t> g_iLight;
// While set, the IO-board thread leaves the light alone.
extern std::atomic<bool> g_bLightHold;
// Filter-wheel slot 0 to 5.
extern std::atomic<int32_t> g_iFilter;
// Preview exposure level: an index into the exposure table, 0 to 23.
extern std::atomic<int32_t> g_iExposureLevel;
// Exposure override in ms; when not 0 it replaces the level's time.
extern std::atomic<uint32_t> g_iExposureMs;
// Wanted iris, zoom step and focus positions.
extern std::atomic<int32_t> g_iIris;
extern std::atomic<int32_t> g_iZoom;
extern std::atomic<int32_t> g_iFocus;
// Factory focus mode, set by the factory panels while shown.
extern std::atomic<bool> g_bFocusFactory;
// Autofocus sweep requested; the live view sweeps and clears it.
extern std::atomic<bool> g_bAutoFocus;
// First and last focus position of the autofocus sweep.
extern std::atomic<int32_t> g_iFocusLow;
extern std::atomic<int32_t> g_iFocusHigh;

// Published by the IO-board thread: the plate in the cabinet (a LightCode),
// the board's status flag and its power-button request (never cleared).
extern std::atomic<int32_t> g_iPlateLight;
extern std::atomic<bool> g_bStatusFlag;
extern std::atomic<bool> g_bShutdownRequest;

}  // namespace km
