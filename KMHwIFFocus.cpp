// The focus tables and the focus operations of KMHwIF.
#include <algorithm>
#include <cstdio>

#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMXml.h"

namespace km {

FocusTable g_iFocusOrg;
FocusTable g_iFocusOp;

const char* const FocusLightKinds[FocusTable::Kinds] = {"uv", "white", "rgb", "cr"};
const char* const FocusFactoryFile = "focus_org.xml";
const char* const FocusOperatorFile = "focus_op.xml";

// Callers pass g_iZoom on unchecked, so the bounds test is what keeps a zoom step of 100 from
// reading past the row; it reads as unset instead.
int32_t FocusTable::Get(int kind, int zoom) const {
  if (kind < 0 || kind >= Kinds || zoom < 0 || zoom >= ZoomSteps) return Unset;
  return m_entries[kind][zoom].position.load();
}

void FocusTable::Set(int kind, int zoom, int32_t position) {
  if (kind < 0 || kind >= Kinds || zoom < 0 || zoom >= ZoomSteps) return;
  m_entries[kind][zoom].position.store(position);
}

void FocusTable::Clear() {
  for (auto& row : m_entries) {
    for (Entry& entry : row) entry.position.store(Unset);
  }
}

// Unset entries are copied as well, so a position that only this table had is lost.
void FocusTable::CopyFrom(const FocusTable& other) {
  for (int kind = 0; kind < Kinds; ++kind) {
    for (int zoom = 0; zoom < ZoomSteps; ++zoom) Set(kind, zoom, other.Get(kind, zoom));
  }
}

namespace {

constexpr const char* Source = "KMHwIF";
constexpr const char* FactoryFolder = "./storage/app";
constexpr const char* OperatorFolder = "./storage/sd/data";
// Entries either side of the factory focus that the autofocus searches.
constexpr int AutoFocusReach = 5;
constexpr uint32_t LensPollMs = 100;

wxString TablePath(const char* folder, const char* file) { return wxString::Format("%s/%s", folder, file); }

// Zoom step 7 gives "z7". The leading letter is needed because an XML element name cannot begin
// with a digit. These names tie SaveTable to LoadTable, so changing them makes existing files read
// as empty.
std::string EntryName(int zoom) {
  char name[16];
  snprintf(name, sizeof name, "z%d", zoom);
  return name;
}

// A negative position in a file is no position: it reads as unset.
bool LoadTable(const wxString& path, FocusTable& table) {
  KMXml xml;
  if (!xml.Load(path)) return false;
  KMXmlNode root = xml.GetRoot();
  if (!root.IsValid()) return false;
  for (int kind = 0; kind < FocusTable::Kinds; ++kind) {
    KMXmlNode row = root.GetChild(FocusLightKinds[kind]);
    // A missing row or entry is skipped and does not fail the load. The table keeps what it held
    // there, which is why LoadFocusTables clears both tables first.
    if (!row.IsValid()) continue;
    for (int zoom = 0; zoom < FocusTable::ZoomSteps; ++zoom) {
      const KMXmlNode entry = row.GetChild(EntryName(zoom).c_str());
      if (!entry.IsValid()) continue;
      const int position = entry.GetInt("value", FocusTable::Unset);
      table.Set(kind, zoom, position < 0 ? FocusTable::Unset : position);
    }
  }
  return true;
}

// Every set entry of every row (also behind an unset one); every row, also
// an empty one.
bool SaveTable(const char* folder, const char* file, const FocusTable& table) {
  KMXml xml("1.0", "root");
  KMXmlNode root = xml.GetRoot();
  for (int kind = 0; kind < FocusTable::Kinds; ++kind) {
    KMXmlNode row = root.AddChild(FocusLightKinds[kind]);
    for (int zoom = 0; zoom < FocusTable::ZoomSteps; ++zoom) {
      const int32_t position = table.Get(kind, zoom);
      if (position != FocusTable::Unset) row.AddChild(EntryName(zoom).c_str()).SetInt("value", position);
    }
  }
  const wxString path = TablePath(folder, file);
  // The folder has to exist before the save, and the save is not tried when it cannot be made.
  if (MakeFolderPath(wxString::FromUTF8(folder), 0777) && xml.Save(path)) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "focus table %s not written", path.utf8_str().data());
  return false;
}

int32_t WithinFocusRange(int32_t position) {
  if (position < 0) position = 0;
  const int32_t maximum = g_iFocusMax.load();
  return position > maximum ? maximum : position;
}

}  // namespace

namespace KMHwIF {

int FocusTableIndex() {
  // The results are row numbers and must follow the order of FocusLightKinds: 0 "uv", 1 "white", 2
  // "rgb", 3 "cr". Reordering one without the other would file positions under the wrong plate.
  switch (g_iPlateLight.load()) {
    case 8:
      return 1;
    case 12:
      return 2;
    case 7:
      return 3;
    default:
      return 0;
  }
}

bool LoadFocusTables() {
  g_iFocusOrg.Clear();
  g_iFocusOp.Clear();
  const bool factory = LoadTable(TablePath(FactoryFolder, FocusFactoryFile), g_iFocusOrg);
  if (!factory) WriteLog(LOG_WARNING, Source, __LINE__, "no factory focus table");
  // LoadTable fails only before it sets an entry, so the copy never mixes with a half-read
  // operator table. Without a factory file either, both tables stay unset.
  if (!LoadTable(TablePath(OperatorFolder, FocusOperatorFile), g_iFocusOp)) g_iFocusOp.CopyFrom(g_iFocusOrg);
  return factory;
}

bool SaveFocusTables() {
  const bool factory = SaveTable(FactoryFolder, FocusFactoryFile, g_iFocusOrg);
  // Saved before the results are combined, so a failed factory file does not keep the operator
  // file from being written.
  const bool operatorTable = SaveTable(OperatorFolder, FocusOperatorFile, g_iFocusOp);
  return factory && operatorTable;
}

bool ResetFocusTables() {
  g_iFocusOp.CopyFrom(g_iFocusOrg);
  return SaveFocusTables();
}

void LoadFocusForZoom() {
  const int kind = FocusTableIndex();
  const int zoom = g_iZoom.load();
  int32_t position = g_iFocusOp.Get(kind, zoom);
  if (position == FocusTable::Unset) position = g_iFocusOrg.Get(kind, zoom);
  if (position == FocusTable::Unset) return;
  // The stored position may lie beyond the present maximum: with g_iFocusMax at 300, an entry of
  // 320 gives 300. The table itself keeps 320.
  g_iFocus.store(std::min(position, g_iFocusMax.load()));
}

void StoreFocusForZoom() {
  const int kind = FocusTableIndex();
  const int zoom = g_iZoom.load();
  const int32_t position = g_iFocus.load();
  g_iFocusOp.Set(kind, zoom, position);
  if (g_bFocusFactory.load()) g_iFocusOrg.Set(kind, zoom, position);
}

void StartAutoFocus() {
  const int32_t factory = g_iFocusOrg.Get(FocusTableIndex(), g_iZoom.load());
  if (g_bFocusFactory.load() || factory == FocusTable::Unset) {
    g_iFocusLow.store(0);
    g_iFocusHigh.store(g_iFocusMax.load());
  } else {
    // Both ends are held in range separately, so the span shrinks near a limit: with a maximum of
    // 200, a factory entry of 3 gives 0 to 8 and one of 198 gives 193 to 200.
    g_iFocusLow.store(WithinFocusRange(factory - AutoFocusReach));
    g_iFocusHigh.store(WithinFocusRange(factory + AutoFocusReach));
  }
  g_iFocus.store(g_iFocusLow.load());
  // Raised last, so that a thread that sees the flag also finds the new range and start position.
  g_bAutoFocus.store(true);
}

bool MoveFocus() {
  KMCameraIF::SetFocus(g_iFocus.load());
  const uint32_t begin = GetTickMs();
  // The lens is asked before the first pause, so one that is already at rest costs no wait.
  while (!KMCameraIF::IsLensReady()) {
    // The unsigned difference stays right when the tick counter wraps: from 4294967290 to 4 it
    // gives 10 ms. Giving up ends only the wait; no stop is sent to the motor here.
    if (GetTickMs() - begin >= LensMoveLimitMs) {
      WriteLog(LOG_ERROR, Source, __LINE__, "focus motor still moving after %u ms", unsigned(LensMoveLimitMs));
      return false;
    }
    SleepMs(LensPollMs);
  }
  return true;
}

}  // namespace KMHwIF

}  // namespace km
