#include "data/KMStateFile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KMCameraIF.h"
#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMThread.h"
#include "KMXml.h"
#include "data/KMState.h"
#include "ui/KMShellValues.h"

namespace km {

namespace {

// --- The keys of the file ----------------------------------------------------
//
// One table drives both directions. Each key names the value it holds (the
// kind of the pointer is the key's type: integers, bytes that keep the low
// 8 bits of the number read, booleans "True"/"False", texts), the default a
// load takes when the key is missing, optionally the range a loaded integer
// is brought into, and the value a load leaves whatever the file held.

using ValueRef = std::variant<std::atomic<int32_t>*, int32_t*, std::atomic<uint8_t>*, std::atomic<bool>*, wxString*>;

// A missing key keeps the value it has.
struct KeepCurrent {};
// A missing key takes a value known only at run time.
using DefaultOf = int32_t (*)();
using ReadDefault = std::variant<KeepCurrent, int32_t, bool, const char*, DefaultOf>;

using Range = int32_t (*)(int32_t);

struct StateKey {
  StateKey(std::string k, ValueRef v, ReadDefault d, Range r = nullptr, std::optional<int32_t> after = {},
           bool afterStartUpOnly = false)
      : key(std::move(k)), value(v), readDefault(d), range(r), afterLoad(after), startUpOnly(afterStartUpOnly) {}
  std::string key;
  ValueRef value;
  ReadDefault readDefault;
  Range range;
  std::optional<int32_t> afterLoad;
  // afterLoad holds for the start-up load only.
  bool startUpOnly;
};

int32_t IrisMaximum() { return g_iIrisMax.load(); }

int32_t FilterSlotRange(int32_t slot) { return std::clamp(slot, 0, FilterSlotCount - 1); }
int32_t SaveTypeRange(int32_t type) { return std::clamp(type, 0, 3); }
// The zoom maximum is known only once the camera started; the focus
// tables bound every zoom step that indexes them.
int32_t ZoomRange(int32_t step) { return std::clamp(step, 0, FocusTable::ZoomSteps - 1); }
int32_t ExposureLevelRange(int32_t level) { return std::clamp(level, 0, ExposureLevelCount - 1); }

constexpr uint8_t DefaultNetAddr[NetAddressBytes] = {192, 168, 0, 1};
constexpr uint8_t DefaultNetMask[NetAddressBytes] = {255, 255, 255, 0};
constexpr uint8_t DefaultNetGateway[NetAddressBytes] = {192, 168, 0, 254};

std::string Numbered(const char* format, int n) { return FormatCLocale(format, n); }

// In file order: 12 settings, 6 keys for each of the 10 presets (focus
// before zoom), 6 filter names, 4 network settings, 12 address bytes, the
// save folder and the correction switch.
std::vector<StateKey> BuildStateKeys() {
  std::vector<StateKey> keys = {
      {"iris", &g_iIris, &IrisMaximum},
      {"focus", &g_iFocus, KeepCurrent{}},
      {"zoom", &g_iZoom, KeepCurrent{}, &ZoomRange},
      {"filter", &g_iFilter, KeepCurrent{}, &FilterSlotRange},
      {"sleep", &g_iSleep, 0},
      {"savetype", &g_iSaveType, 0, &SaveTypeRange},
      {"imagereshi", &g_bImageResHi, true},
      {"saturation", &g_bSaturation, false},
      {"invert", &g_bInvert, false},
      {"info", &g_bInfo, false},
      {"lang", &g_iLang, 0},
      {"mouse", &g_bMouse, true, nullptr, 0},
  };
  for (int i = 0; i < PresetCount; ++i) {
    KMPreset& preset = PresetTable()[i];
    keys.push_back({Numbered("preset_%d_name", i), &preset.name, "Empty"});
    keys.push_back({Numbered("preset_%d_iris", i), &preset.iris, 0});
    keys.push_back({Numbered("preset_%d_focus", i), &preset.focus, 0});
    keys.push_back({Numbered("preset_%d_zoom", i), &preset.zoom, 0, &ZoomRange});
    keys.push_back({Numbered("preset_%d_filter", i), &preset.filter, 0, &FilterSlotRange});
    keys.push_back({Numbered("preset_%d_exptime", i), &preset.exptime, 5, &ExposureLevelRange});
  }
  for (int i = 0; i < FilterSlotCount; ++i)
    keys.push_back({Numbered("filter_%d", i), &FilterSlotNames()[i], KeepCurrent{}});
  // The cabinet starts as its own access point with the network on; a
  // reload (the settings screen) keeps what the network screen stored, which
  // the network thread may not have applied yet.
  keys.push_back({"net", &g_bNet, true, nullptr, 1, true});
  keys.push_back({"netmode", &g_iNetMode, 0, nullptr, 1, true});
  keys.push_back({"netip", &g_iNetIP, 0});
  keys.push_back({"netssid", &g_strNetSSID(), "Bandscope9K"});
  const struct {
    const char* format;
    std::atomic<uint8_t>* bytes;
    const uint8_t* readDefault;
  } addresses[] = {
      {"netaddr%d", g_ucNetAddr, DefaultNetAddr},
      {"netmask%d", g_ucNetMask, DefaultNetMask},
      {"netgetway%d", g_ucNetGateway, DefaultNetGateway},  // the file spells it so
  };
  for (const auto& address : addresses)
    for (int i = 0; i < NetAddressBytes; ++i)
      keys.push_back({Numbered(address.format, i), &address.bytes[i], int32_t{address.readDefault[i]}});
  keys.push_back({"directory", &g_strDirectory(), KeepCurrent{}});
  keys.push_back({"correction", &g_bCorrection, true});
  return keys;
}

const std::vector<StateKey>& StateKeys() {
  static const std::vector<StateKey>* keys = new std::vector<StateKey>(BuildStateKeys());
  return *keys;
}

// Saves from the capture worker and the user interface take turns; a load
// does not read values half written by another load. Taken alone.
wxMutex& StateFileMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex;
  return *mutex;
}

int32_t IntDefault(const ReadDefault& d, int32_t current) {
  if (const int32_t* fixed = std::get_if<int32_t>(&d)) return *fixed;
  if (const DefaultOf* of = std::get_if<DefaultOf>(&d)) return (*of)();
  return current;
}

bool BoolDefault(const ReadDefault& d, bool current) {
  if (const bool* fixed = std::get_if<bool>(&d)) return *fixed;
  return current;
}

wxString TextDefault(const ReadDefault& d, const wxString& current) {
  if (const char* const* fixed = std::get_if<const char*>(&d)) return wxString::FromUTF8(*fixed);
  return current;
}

// Overload set for std::visit.
template <class... F>
struct Visitor : F... {
  using F::operator()...;
};
template <class... F>
Visitor(F...) -> Visitor<F...>;

void ReadKey(const KMXmlNode& node, const StateKey& key, bool startUp) {
  const bool forced = key.afterLoad && (startUp || !key.startUpOnly);
  auto readInt = [&](int32_t current) {
    int32_t value = node.GetInt("value", IntDefault(key.readDefault, current));
    if (key.range) value = key.range(value);
    return forced ? *key.afterLoad : value;
  };
  std::visit(Visitor{
                 [&](std::atomic<int32_t>* v) { v->store(readInt(v->load())); },
                 [&](int32_t* v) { *v = readInt(*v); },
                 [&](std::atomic<uint8_t>* v) { v->store(static_cast<uint8_t>(readInt(v->load()))); },
                 [&](std::atomic<bool>* v) {
                   const bool value = node.GetBool("value", BoolDefault(key.readDefault, v->load()));
                   v->store(forced ? *key.afterLoad != 0 : value);
                 },
                 [&](wxString* v) { *v = node.GetString("value", TextDefault(key.readDefault, *v)); },
             },
             key.value);
}

void WriteKey(KMXmlNode& node, const StateKey& key) {
  std::visit(Visitor{
                 [&](std::atomic<int32_t>* v) { node.SetInt("value", v->load()); },
                 [&](int32_t* v) { node.SetInt("value", *v); },
                 [&](std::atomic<uint8_t>* v) { node.SetInt("value", v->load()); },
                 [&](std::atomic<bool>* v) { node.SetBool("value", v->load()); },
                 [&](wxString* v) { node.SetString("value", *v); },
             },
             key.value);
}

}  // namespace

namespace KMState {

bool Load() {
  // The first load of the run is start-up's (KMApp::OnInit loads before
  // anything else does).
  static std::atomic<bool> loadedBefore{false};
  return Load(loadedBefore.exchange(true) ? LoadMoment::Reload : LoadMoment::StartUp);
}

bool Load(LoadMoment moment) {
  const bool startUp = moment == LoadMoment::StartUp;
  enum { Read, Missing, Unreadable, NoRoot } outcome = Read;
  {
    AutoMutex lock(StateFileMutex());
    KMXml xml;
    if (!xml.Load(StateFilePath)) {
      outcome = access(StateFilePath, F_OK) == 0 ? Unreadable : Missing;
    } else if (!xml.GetRoot().IsValid()) {
      outcome = NoRoot;
    } else {
      KMXmlNode root = xml.GetRoot();
      for (const StateKey& key : StateKeys()) ReadKey(root.GetChild(key.key.c_str()), key, startUp);
    }
  }
  // A cabinet without a settings file simply starts with its defaults.
  if (outcome == Unreadable)
    KM_LOG(LOG_WARNING, "%s cannot be read; the settings stay as they are", StateFilePath);
  if (outcome == NoRoot)
    KM_LOG(LOG_WARNING, "%s has no root element; the settings stay as they are", StateFilePath);
  if (outcome != Read) return false;
  ResetSleepTimer();
  return true;
}

bool Save() {
  bool written;
  {
    AutoMutex lock(StateFileMutex());
    KMXml xml("1.0", "root");
    KMXmlNode root = xml.GetRoot();
    for (const StateKey& key : StateKeys()) {
      KMXmlNode node = root.AddChild(key.key.c_str());
      WriteKey(node, key);
    }
    written = xml.Save(StateFilePath);
  }
  if (!written) KM_LOG(LOG_ERROR, "%s not written; the old file stays", StateFilePath);
  ResetSleepTimer();
  return written;
}

void ResetToDefaults() {
  g_iExposureLevel.store(5);
  g_iExposureLevelStatusOn.store(5);
  g_iExposureLevelStatusOff.store(5);

  g_iIris.store(g_iIrisMax.load());
  g_iZoom.store(0);  // before the focus is looked up for it
  KMHwIF::LoadFocusForZoom();

  g_iFilter.store(1);
  FilterSlotNames() = {"Empty", "1", "2", "3", "4", "5"};

  g_iSaveType.store(2);
  g_bImageResHi.store(true);
  g_bSaturation.store(false);

  for (KMPreset& preset : PresetTable()) preset.Reset();

  g_bInvert.store(false);
  g_bInfo.store(false);
  g_bCorrection.store(true);
  g_iSleep.store(0);
  {
    AutoMutex lock(g_mtxActivity());
    g_iLastActivity.store(0);
  }

  g_bNet.store(true);
  g_iNetMode.store(1);
  g_iNetIP.store(0);
  g_strNetSSID() = "BANDORA820";
  for (int i = 0; i < NetAddressBytes; ++i) {
    g_ucNetAddr[i].store(DefaultNetAddr[i]);
    g_ucNetMask[i].store(DefaultNetMask[i]);
    g_ucNetGateway[i].store(DefaultNetGateway[i]);
  }
  g_bMouse.store(false);

  Save();
}

}  // namespace KMState

}  // namespace km
