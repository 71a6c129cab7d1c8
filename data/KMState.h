// The cabinet's settings: one process-wide value per key of the settings
// file, the ten capture presets, the six filter-slot names, the annotation
// slots of the image screen and the inactivity (sleep) timer.
//
// Scalars are std::atomic of one of three kinds (int32_t, bool, uint8_t),
// texts are wxString references built on first use, so that one table of
// (key, kind, address) entries can read and write them all. The wanted lens
// and filter values (g_iIris, g_iFocus, g_iZoom, g_iFilter) and the exposure
// level belong to the hardware state, not to this module.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/thread.h>

namespace km {

// Minutes without activity before the display sleeps; 0 (or less) never.
// Start-up sets 5 just before the settings file is read; the clock setting
// writes it from another thread.
extern std::atomic<int32_t> g_iSleep;
// Format of saved and exported files: 0 16-bit TIFF, 1 TIFF reduced to 8
// bits, 2 JPEG, 3 BMP.
extern std::atomic<int32_t> g_iSaveType;
// High-resolution capture: record names end in 'H', else 'S'.
extern std::atomic<bool> g_bImageResHi;
// Mark saturated pixels in shown images.
extern std::atomic<bool> g_bSaturation;
// New captures are shown inverted.
extern std::atomic<bool> g_bInvert;
// Stamp the capture information on exported, saved and printed images.
extern std::atomic<bool> g_bInfo;
// 0 English, 1 Traditional Chinese, 2 Simplified Chinese.
extern std::atomic<int32_t> g_iLang;
// Kept in the settings file; nothing else acts on it.
extern std::atomic<bool> g_bMouse;
// Network enabled.
extern std::atomic<bool> g_bNet;
// 0 wired, any other value wireless access point.
extern std::atomic<int32_t> g_iNetMode;
// 0 address by DHCP, any other value static address (wired mode).
extern std::atomic<int32_t> g_iNetIP;
// Static IPv4 address, mask and gateway, one byte each.
constexpr int NetAddressBytes = 4;
extern std::atomic<uint8_t> g_ucNetAddr[NetAddressBytes];
extern std::atomic<uint8_t> g_ucNetMask[NetAddressBytes];
extern std::atomic<uint8_t> g_ucNetGateway[NetAddressBytes];
// Run the image corrections on captures.
extern std::atomic<bool> g_bCorrection;

// Name of the access point, "BANDORA820".
wxString& g_strNetSSID();
// Folder last chosen for saving images from the capture screen, "".
wxString& g_strDirectory();

// One capture preset: the lens, filter and exposure level to restore.
struct KMPreset {
  KMPreset() { Reset(); }
  // Name "Empty", iris, zoom, focus and filter 0, exposure level 5.
  void Reset();

  wxString name;
  int32_t iris;
  int32_t zoom;
  int32_t focus;
  int32_t filter;   // filter-wheel slot
  int32_t exptime;  // exposure level (index into the exposure table), not a time
};

constexpr int PresetCount = 10;
using KMPresetTable = std::array<KMPreset, PresetCount>;
// The ten presets, numbered 0 to 9, each reset at construction.
KMPresetTable& PresetTable();

constexpr int FilterSlotCount = 6;
using KMFilterSlotNames = std::array<wxString, FilterSlotCount>;
// Names of the filter-wheel slots 0 to 5: "Empty", "1" to "5".
KMFilterSlotNames& FilterSlotNames();

// The image screen's annotations, burnt into exported images; never stored.
constexpr int AnnotationCount = 30;
using KMAnnotationTexts = std::array<wxString, AnnotationCount>;
using KMAnnotationPositions = std::array<wxPoint, AnnotationCount>;
KMAnnotationTexts& AnnotationTexts();          // initially empty
KMAnnotationPositions& AnnotationPositions();  // initially (0, 0)

// Millisecond tick (GetTickMs) of the last user or remote activity. Stamped
// when the program is loaded, so that a machine that has been up for longer
// than the sleep time does not sleep at the first poll.
extern std::atomic<uint32_t> g_iLastActivity;
// Guards the writes of g_iLastActivity; taken alone.
wxMutex& g_mtxActivity();

namespace KMState {

// Stamps the activity tick: the inactivity count starts again.
void ResetSleepTimer();
// True when g_iSleep is above 0 and more than g_iSleep minutes have passed
// since the last activity (unsigned tick difference, right across the wrap
// of the tick counter).
bool IsSleepTime();
// Empties the 30 annotation texts; the positions keep their values.
void ClearAnnotations();

}  // namespace KMState

}  // namespace km
