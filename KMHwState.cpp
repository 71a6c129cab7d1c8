/*
 * Sets the start values of the shared hardware state: light and plate at code 14, exposure level 3
 * in force because the override is 0, and the remaining positions and flags at 0 or false.
 */
#include "KMHwState.h"

namespace km {

// Constant-initialised: valid before any static constructor runs.
std::atomic<int32_t> g_iLight{14};
std::atomic<bool> g_bLightHold{false};
std::atomic<int32_t> g_iFilter{0};
std::atomic<int32_t> g_iExposureLevel{3};
std::atomic<uint32_t> g_iExposureMs{0};
std::atomic<int32_t> g_iIris{0};
std::atomic<int32_t> g_iZoom{0};
std::atomic<int32_t> g_iFocus{0};
std::atomic<bool> g_bFocusFactory{false};
std::atomic<bool> g_bAutoFocus{false};
std::atomic<int32_t> g_iFocusLow{0};
std::atomic<int32_t> g_iFocusHigh{0};
std::atomic<int32_t> g_iPlateLight{14};
std::atomic<bool> g_bStatusFlag{false};
std::atomic<bool> g_bShutdownRequest{false};

}  // namespace km
