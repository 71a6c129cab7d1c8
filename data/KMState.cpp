#include "data/KMState.h"

#include "KMDefine.h"
#include "KMThread.h"

namespace km {

std::atomic<int32_t> g_iSleep{0};
std::atomic<int32_t> g_iSaveType{0};
std::atomic<bool> g_bImageResHi{true};
std::atomic<bool> g_bSaturation{false};
std::atomic<bool> g_bInvert{false};
std::atomic<bool> g_bInfo{false};
std::atomic<int32_t> g_iLang{0};
std::atomic<bool> g_bMouse{true};
std::atomic<bool> g_bNet{true};
std::atomic<int32_t> g_iNetMode{1};
std::atomic<int32_t> g_iNetIP{0};
std::atomic<uint8_t> g_ucNetAddr[NetAddressBytes] = {{192}, {168}, {0}, {1}};
std::atomic<uint8_t> g_ucNetMask[NetAddressBytes] = {{255}, {255}, {255}, {0}};
std::atomic<uint8_t> g_ucNetGateway[NetAddressBytes] = {{192}, {168}, {0}, {254}};
std::atomic<bool> g_bCorrection{true};

std::atomic<uint32_t> g_iLastActivity{GetTickMs()};

// The texts and tables are built on first use and never destroyed: worker
// threads that read them late in the shutdown still find them.
wxString& g_strNetSSID() {
  static wxString* value = new wxString("BANDORA820");
  return *value;
}

wxString& g_strDirectory() {
  static wxString* value = new wxString;
  return *value;
}

void KMPreset::Reset() {
  name = "Empty";
  iris = 0;
  zoom = 0;
  focus = 0;
  filter = 0;
  exptime = 5;
}

KMPresetTable& PresetTable() {
  static KMPresetTable* table = new KMPresetTable;
  return *table;
}

KMFilterSlotNames& FilterSlotNames() {
  static KMFilterSlotNames* names = new KMFilterSlotNames{"Empty", "1", "2", "3", "4", "5"};
  return *names;
}

KMAnnotationTexts& AnnotationTexts() {
  static KMAnnotationTexts* texts = new KMAnnotationTexts;
  return *texts;
}

KMAnnotationPositions& AnnotationPositions() {
  static KMAnnotationPositions* positions = new KMAnnotationPositions;
  return *positions;
}

wxMutex& g_mtxActivity() {
  static RecursiveMutex* mutex = new RecursiveMutex;
  return *mutex;
}

namespace KMState {

void ResetSleepTimer() {
  AutoMutex lock(g_mtxActivity());
  g_iLastActivity.store(GetTickMs());
}

bool IsSleepTime() {
  const int32_t minutes = g_iSleep.load();
  if (minutes <= 0) return false;
  const uint32_t idle = GetTickMs() - g_iLastActivity.load();
  // In 64 bits: a sleep time above 71582 minutes would wrap 32 bits and
  // sleep far too early; such a time is simply never reached.
  return static_cast<uint64_t>(idle) > static_cast<uint64_t>(minutes) * 60000u;
}

void ClearAnnotations() {
  for (wxString& text : AnnotationTexts()) text.clear();
}

}  // namespace KMState

}  // namespace km
