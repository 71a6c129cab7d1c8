// Every value the settings file holds, taken from and put back into the
// process-wide values, and written out one "key=value" line each in file
// order so that two snapshots compare with a readable difference. Shared
// by the settings tests and the settings-file fuzz target.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "KMHwState.h"
#include "data/KMState.h"

namespace km {
namespace test {

// A detached copy of the settings: later changes to the process-wide values do not reach it.
// Take() fills it, Apply() writes it back, and tests compare the text of Describe(). A new setting
// needs a member and a line in all three methods; left out of Describe(), a difference in it would
// go unnoticed. The numbers and flags have no default values, so start from Take() when building a
// snapshot by hand.
struct StateSnapshot {
  // Filled by position in several places, so the member order matters: {"Western", 5, 66, 3, 2,
  // 14} means focus 66 and zoom 3. Swapping two of the integers would still compile.
  struct Preset {
    std::string name;
    int32_t iris, focus, zoom, filter, exptime;
  };

  int32_t iris, focus, zoom, filter, sleep, saveType;
  bool imageResHi, saturation, invert, info;
  int32_t lang;
  bool mouse;
  std::array<Preset, PresetCount> presets;
  std::array<std::string, FilterSlotCount> filterNames;
  bool net;
  int32_t netMode, netIP;
  std::string ssid;
  std::array<uint8_t, NetAddressBytes> addr, mask, gateway;
  std::string directory;
  bool correction;

  // The std::string copies the bytes before the temporary conversion buffer goes away. The copy
  // ends at the first zero character, as does the one in Wide().
  static std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }
  static wxString Wide(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

  // Reads the values one after another without a lock, so the copy is consistent as long as no
  // other thread changes settings meanwhile.
  static StateSnapshot Take() {
    StateSnapshot s;
    s.iris = g_iIris;
    s.focus = g_iFocus;
    s.zoom = g_iZoom;
    s.filter = g_iFilter;
    s.sleep = g_iSleep;
    s.saveType = g_iSaveType;
    s.imageResHi = g_bImageResHi;
    s.saturation = g_bSaturation;
    s.invert = g_bInvert;
    s.info = g_bInfo;
    s.lang = g_iLang;
    s.mouse = g_bMouse;
    for (int i = 0; i < PresetCount; ++i) {
      const KMPreset& p = PresetTable()[i];
      // The braces follow the member order of Preset, with focus before zoom.
      s.presets[i] = {Utf8(p.name), p.iris, p.focus, p.zoom, p.filter, p.exptime};
    }
    for (int i = 0; i < FilterSlotCount; ++i) s.filterNames[i] = Utf8(FilterSlotNames()[i]);
    s.net = g_bNet;
    s.netMode = g_iNetMode;
    s.netIP = g_iNetIP;
    s.ssid = Utf8(g_strNetSSID());
    for (int i = 0; i < NetAddressBytes; ++i) {
      s.addr[i] = g_ucNetAddr[i];
      s.mask[i] = g_ucNetMask[i];
      s.gateway[i] = g_ucNetGateway[i];
    }
    s.directory = Utf8(g_strDirectory());
    s.correction = g_bCorrection;
    return s;
  }

  // Stores the values as they are: no range is applied, no file is written and the activity tick
  // is not stamped. Tests can therefore set up values that a load would alter, such as a network
  // mode of 5.
  void Apply() const {
    g_iIris = iris;
    g_iFocus = focus;
    g_iZoom = zoom;
    g_iFilter = filter;
    g_iSleep = sleep;
    g_iSaveType = saveType;
    g_bImageResHi = imageResHi;
    g_bSaturation = saturation;
    g_bInvert = invert;
    g_bInfo = info;
    g_iLang = lang;
    g_bMouse = mouse;
    for (int i = 0; i < PresetCount; ++i) {
      KMPreset& p = PresetTable()[i];
      p.name = Wide(presets[i].name);
      p.iris = presets[i].iris;
      p.focus = presets[i].focus;
      p.zoom = presets[i].zoom;
      p.filter = presets[i].filter;
      p.exptime = presets[i].exptime;
    }
    for (int i = 0; i < FilterSlotCount; ++i) FilterSlotNames()[i] = Wide(filterNames[i]);
    g_bNet = net;
    g_iNetMode = netMode;
    g_iNetIP = netIP;
    g_strNetSSID() = Wide(ssid);
    for (int i = 0; i < NetAddressBytes; ++i) {
      g_ucNetAddr[i] = addr[i];
      g_ucNetMask[i] = mask[i];
      g_ucNetGateway[i] = gateway[i];
    }
    g_strDirectory() = Wide(directory);
    g_bCorrection = correction;
  }

  // Builds the text that tests compare. The keys and the words True and False are those of the
  // settings file, so a reported difference can be looked up there directly.
  std::string Describe() const {
    std::string out;
    auto line = [&out](const std::string& key, const std::string& value) { out += key + "=" + value + "\n"; };
    // Widening to long long lets one helper take the 32-bit settings, the loop indexes and the
    // address bytes; a byte of 10 comes out as the text "10".
    auto num = [](long long v) { return std::to_string(v); };
    auto flag = [](bool v) { return std::string(v ? "True" : "False"); };
    line("iris", num(iris));
    line("focus", num(focus));
    line("zoom", num(zoom));
    line("filter", num(filter));
    line("sleep", num(sleep));
    line("savetype", num(saveType));
    line("imagereshi", flag(imageResHi));
    line("saturation", flag(saturation));
    line("invert", flag(invert));
    line("info", flag(info));
    line("lang", num(lang));
    line("mouse", flag(mouse));
    for (int i = 0; i < PresetCount; ++i) {
      const Preset& p = presets[i];
      const std::string key = "preset_" + num(i) + "_";
      line(key + "name", p.name);
      line(key + "iris", num(p.iris));
      line(key + "focus", num(p.focus));
      line(key + "zoom", num(p.zoom));
      line(key + "filter", num(p.filter));
      line(key + "exptime", num(p.exptime));
    }
    for (int i = 0; i < FilterSlotCount; ++i) line("filter_" + num(i), filterNames[i]);
    line("net", flag(net));
    line("netmode", num(netMode));
    line("netip", num(netIP));
    line("netssid", ssid);
    for (int i = 0; i < NetAddressBytes; ++i) line("netaddr" + num(i), num(addr[i]));
    for (int i = 0; i < NetAddressBytes; ++i) line("netmask" + num(i), num(mask[i]));
    // The key is spelled this way in the settings file too; the text has to follow it.
    for (int i = 0; i < NetAddressBytes; ++i) line("netgetway" + num(i), num(gateway[i]));
    line("directory", directory);
    line("correction", flag(correction));
    return out;
  }
};

}  // namespace test
}  // namespace km
