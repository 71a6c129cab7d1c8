/*
 * Defines the shared atomics with their start values: zero throughout, except the two exposure
 * levels, which begin at 5.
 */
#include "ui/KMShellValues.h"

namespace km {

std::atomic<unsigned char> g_bEngineerMode{0};
std::atomic<int> g_iDigitalZoom{0};
std::atomic<int> g_iZoomOriginX{0};
std::atomic<int> g_iZoomOriginY{0};
std::atomic<int> g_iDigitalZoomState{0};
std::atomic<int32_t> g_iExposureLevelStatusOn{5};
std::atomic<int32_t> g_iExposureLevelStatusOff{5};
std::atomic<int> g_iProgressDialogsRunning{0};

}  // namespace km
