/*
 * Turns the network settings into configuration files and a fixed series of commands. Raise copies
 * the settings under RequestLock, and the network thread takes that copy in Turn and hands it to
 * Apply, so the thread never reads the live settings for a reconfiguration. The passphrase travels
 * apart from them: it has its own lock and is read when hostapd.conf is written, not when the
 * request is raised. Start loads the passphrase and raises a request before it creates the thread,
 * so the first turn already has work.
 */
#include "KMNet.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "KMClock.h"
#include "KMCommand.h"
#include "KMDefine.h"
#include "KMLog.h"
#include "KMXml.h"
#include "data/KMState.h"

namespace km {

namespace KMNet {

const char* const InterfaceFilePath = "./storage/sd/network";
const char* const HostapdFilePath = "./storage/sd/hostapd.conf";
const char* const FactoryPassphrase = "4817302659";
const char* const AccessFilePath = "./storage/app/access.xml";

namespace {

// The copy of the settings that the last request took, under its lock.
std::mutex& RequestLock() {
  static std::mutex* lock = new std::mutex;  // outlives every thread
  return *lock;
}
// Read and written only with RequestLock held: Raise fills it, Take copies it out.
Settings& RequestedSettings() {
  static Settings* settings = new Settings;
  return *settings;
}

std::mutex& PassphraseLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
// Guarded by PassphraseLock. It begins with the factory value, so a passphrase is in force even
// before anything was loaded.
std::string& Passphrase() {
  static std::string* passphrase = new std::string(FactoryPassphrase);
  return *passphrase;
}

std::string Dotted(const uint8_t bytes[4]) {
  return FormatCLocale("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// The one network thread, created by Start and deleted by Stop, both on the
// GUI thread.
std::mutex& ThreadLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
// Gives a reference to the pointer itself, so that Start and Stop can replace it; use it only with
// ThreadLock held.
KMNetThread*& TheThread() {
  static KMNetThread* thread = nullptr;
  return thread;
}

// Wants six colon-separated hexadecimal groups and nothing after them: a further character would
// fill tail, make the count 7 and refuse the line. An address of six zeros also counts as none, so
// that the caller goes on to the next interface.
bool ReadMac(const std::string& path, uint8_t mac[6]) {
  std::ifstream in(path);
  std::string text;
  if (!in || !std::getline(in, text)) return false;
  unsigned v[6];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
    return false;
  bool any = false;
  for (int i = 0; i < 6; ++i) {
    mac[i] = static_cast<uint8_t>(v[i]);
    any = any || mac[i] != 0;
  }
  return any;
}

}  // namespace

// The fields are loaded one by one with no lock around them; call it where nothing else is
// changing the settings, so that the values belong together.
Settings CurrentSettings() {
  Settings s;
  s.net = g_bNet.load();
  s.mode = g_iNetMode.load();
  s.ip = g_iNetIP.load();
  s.ssid = g_strNetSSID();
  for (int i = 0; i < 4; ++i) {
    s.addr[i] = g_ucNetAddr[i].load();
    s.mask[i] = g_ucNetMask[i].load();
    s.gateway[i] = g_ucNetGateway[i].load();
  }
  return s;
}

ReconfigureRequest reconfigurePending;

// Copy and flag change under one lock, so Take cannot find the flag set beside an older copy. Two
// requests before the next turn become one, with the later copy.
void ReconfigureRequest::Raise() {
  Settings copy = CurrentSettings();
  std::lock_guard<std::mutex> hold(RequestLock());
  // wxString copies share their data; the thread gets its own.
  copy.ssid = wxString(copy.ssid.wc_str());
  RequestedSettings() = copy;
  m_pending.store(true);
}

bool ReconfigureRequest::Take(Settings& settings) {
  std::lock_guard<std::mutex> hold(RequestLock());
  // exchange reads and clears the flag at once, so each request is handed out a single time;
  // settings stays untouched when none is pending.
  if (!m_pending.exchange(false)) return false;
  settings = RequestedSettings();
  settings.ssid = wxString(settings.ssid.wc_str());
  return true;
}

ReconfigureRequest& ReconfigureRequest::operator=(bool raise) {
  if (raise)
    Raise();
  else
    Clear();
  return *this;
}

void ReconfigureRequest::Clear() {
  std::lock_guard<std::mutex> hold(RequestLock());
  m_pending.store(false);
}

// The copy is made under the lock, so the caller can go on using it while another thread sets a
// new passphrase.
std::string accessPointPassphrase() {
  std::lock_guard<std::mutex> hold(PassphraseLock());
  return Passphrase();
}

// Length is counted in bytes. With unsigned char the bytes of a UTF-8 sequence, 0x80 and up,
// compare above 0x7e and are refused; a line feed, 0x0a, falls below 0x20, which keeps the
// passphrase on its own line of hostapd.conf.
std::string PassphraseProblem(const std::string& passphrase) {
  if (passphrase.size() < 8 || passphrase.size() > 63) return "a passphrase has 8 to 63 characters";
  for (unsigned char c : passphrase)
    if (c < 0x20 || c > 0x7e) return "a passphrase has printable 7-bit characters only";
  return std::string();
}

// The one place that changes the value in force, so what WriteFiles puts into hostapd.conf is the
// factory value or has passed PassphraseProblem.
bool SetAccessPointPassphrase(const std::string& passphrase) {
  if (!PassphraseProblem(passphrase).empty()) return false;
  std::lock_guard<std::mutex> hold(PassphraseLock());
  Passphrase() = passphrase;
  return true;
}

namespace {
const char* const PassphraseKey = "accesspoint";
}  // namespace

// Nothing is reset here: without a usable entry the value in force before the call stays, which is
// the factory one unless another was set earlier.
bool LoadAccessPointPassphrase(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return true;
  KMXml xml;
  if (!xml.Load(wxString::FromUTF8(path.c_str()))) {
    KM_LOG(LOG_ERROR, "KMNet: access file %s unreadable, factory passphrase of the access point", path.c_str());
    return false;
  }
  KMXmlNode entry = xml.GetRoot().GetChild(PassphraseKey);
  if (!entry.IsValid() || !entry.HasAttribute("value")) return true;
  const std::string passphrase = entry.GetString("value", "").utf8_string();
  if (!SetAccessPointPassphrase(passphrase)) {
    KM_LOG(LOG_ERROR, "KMNet: the access point's passphrase in %s is unusable (%s), factory passphrase kept",
           path.c_str(), PassphraseProblem(passphrase).c_str());
    return false;
  }
  return true;
}

// The file is written before the value in memory changes, so a failed write leaves the passphrase
// in force as it was.
bool SaveAccessPointPassphrase(const std::string& passphrase, const std::string& path) {
  if (!PassphraseProblem(passphrase).empty()) return false;
  KMXml xml;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    // The account hashes stay as they are; a file that cannot be read is
    // not replaced.
    if (!xml.Load(wxString::FromUTF8(path.c_str()))) return false;
  } else {
    xml.Create("1.0", "root");
    // "./storage/app/access.xml" gives the folder "./storage/app". A path without a slash, or with
    // its only slash at the start, has no folder to make.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeFolderPath(wxString::FromUTF8(path.substr(0, slash).c_str()), 0777);
  }
  xml.GetRoot().GetChild(PassphraseKey, true).SetString("value", wxString::FromUTF8(passphrase.c_str()));
  std::string text;
  xml.ToString(text);
  if (!WriteFileWhole(path, text.data(), text.size(), 0600)) {
    KM_LOG(LOG_ERROR, "KMNet: cannot write %s", path.c_str());
    return false;
  }
  return SetAccessPointPassphrase(passphrase);
}

std::string SafeSSID(const wxString& ssid) {
  constexpr size_t MaxSSIDBytes = 32;
  std::string out;
  for (wxString::const_iterator it = ssid.begin(); it != ssid.end(); ++it) {
    const wxUniChar c = *it;
    const uint32_t code = c.GetValue();
    // Dropping control characters, the line feed among them, keeps the name on a single line of
    // hostapd.conf.
    if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) continue;
    const std::string bytes = wxString(c).utf8_string();
    // Only whole characters are added: after 31 bytes a two-byte character would make 33, so the
    // name ends at 31. The loop stops instead of skipping, so that no shorter character from
    // further on slips in behind a gap.
    if (out.size() + bytes.size() > MaxSSIDBytes) break;
    out += bytes;
  }
  return out;
}

// The loopback comes first, then one of three stanzas: wlan0 static, eth0 static or eth0 by DHCP.
// The access point's address is fixed; addr, mask and gateway count only in wired static mode.
std::string InterfaceFileText(const Settings& s) {
  std::string text = "auto lo\niface lo inet loopback\n\n";
  if (s.AccessPoint()) {
    text += "auto wlan0\niface wlan0 inet static\naddress 192.168.0.1\nnetmask 255.255.255.0\n";
  } else if (s.ip != 0) {
    text += "iface eth0 inet static\n";
    text += "address " + Dotted(s.addr) + "\n";
    text += "netmask " + Dotted(s.mask) + "\n";
    text += "gateway " + Dotted(s.gateway) + "\n";
  } else {
    text += "iface eth0 inet dhcp\n";
  }
  return text;
}

// The name is cleaned here, but the passphrase goes in as given: pass one that PassphraseProblem
// accepts.
std::string HostapdFileText(const Settings& s, const std::string& passphrase) {
  std::string text =
      "interface=wlan0\n"
      "driver=nl80211\n"
      "ctrl_interface=/var/run/hostapd\n"
      "ctrl_interface_group=0\n";
  text += "ssid=" + SafeSSID(s.ssid) + "\n";
  text += "hw_mode=g\nchannel=8\n";
  text += "wpa_passphrase=" + passphrase + "\n";
  text +=
      "wpa_key_mgmt=WPA-PSK\n"
      "wpa_pairwise=CCMP\n"
      "rsn_pairwise=CCMP\n"
      "beacon_int=100\n"
      "auth_algs=3\n"
      "wmm_enabled=1\n";
  return text;
}

bool WriteFiles(const Settings& s) {
  bool ok = true;
  const std::string network = InterfaceFileText(s);
  if (!WriteFileWhole(InterfaceFilePath, network.data(), network.size())) {
    KM_LOG(LOG_ERROR, "KMNet: cannot write %s", InterfaceFilePath);
    ok = false;
  }
  // In wired mode an existing hostapd.conf is left alone; Apply starts no hostapd then.
  if (s.AccessPoint()) {
    // The passphrase is in it: owner-only from its first byte.
    const std::string hostapd = HostapdFileText(s, accessPointPassphrase());
    if (!WriteFileWhole(HostapdFilePath, hostapd.data(), hostapd.size(), 0600)) {
      KM_LOG(LOG_ERROR, "KMNet: cannot write %s", HostapdFilePath);
      ok = false;
    }
  }
  return ok;
}

// Both interfaces and both daemons are stopped whatever the new mode is, because the settings
// passed in do not tell which mode was running. This happens before the files are rewritten, and
// only the chosen interface comes up afterwards.
void Apply(const Settings& s) {
  RunCommand("killall hostapd");
  RunCommand("start-stop-daemon -K -q -x /usr/sbin/dnsmasq");
  RunCommand("ifdown eth0 -f");
  RunCommand("ifdown wlan0 -f");
  WriteFiles(s);
  // With the network off the files are still written, but everything stays down.
  if (!s.net) return;
  if (s.AccessPoint()) {
    RunCommand("ifup wlan0");
    RunCommand("start-stop-daemon -S -x /usr/sbin/dnsmasq");
    RunCommand("hostapd -B /etc/hostapd.conf");
  } else {
    RunCommand("ifup eth0");
  }
}

void SystemNetInfo::MacAddress(uint8_t mac[6]) {
  std::fill(mac, mac + 6, 0);
  std::vector<std::string> order;
  if (g_iNetMode.load() != 0)
    order = {"wlan0", "eth0"};
  else
    order = {"eth0", "wlan0"};
  if (DIR* dir = opendir(m_sysClassNet.c_str())) {
    std::vector<std::string> others;
    while (struct dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || name == "lo" || name == order[0] || name == order[1]) continue;
      others.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting keeps the choice the same from call to call while the
    // interfaces stay the same.
    std::sort(others.begin(), others.end());
    order.insert(order.end(), others.begin(), others.end());
  }
  for (const std::string& name : order) {
    uint8_t found[6];
    if (ReadMac(m_sysClassNet + "/" + name + "/address", found)) {
      std::copy(found, found + 6, mac);
      return;
    }
  }
}

bool SystemNetInfo::LocalIPv4(uint8_t address[4]) {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    KM_LOG(LOG_ERROR, "KMNet: getifaddrs failed");
    return false;
  }
  bool found = false;
  // Ends through found instead of a return, so that the list is freed after a hit too.
  for (struct ifaddrs* i = list; i && !found; i = i->ifa_next) {
    // ifa_addr may be null for an interface without an address, so it is tested before the family
    // is read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    const uint32_t host = ntohl(in->sin_addr.s_addr);
    if ((host >> 24) == 0) continue;
    for (int b = 0; b < 4; ++b) address[b] = static_cast<uint8_t>(host >> (24 - 8 * b));
    found = true;
  }
  freeifaddrs(list);
  return found;
}

// Called again while the thread exists, it creates no second one but reloads the passphrase and
// requests another reconfiguration.
bool Start() {
  std::lock_guard<std::mutex> hold(ThreadLock());
  // POSIX sockets need no library start; the request makes the first turn
  // apply the settings, with the passphrase of the access file.
  LoadAccessPointPassphrase();
  reconfigurePending.Raise();
  if (!TheThread()) TheThread() = new KMNetThread(true);
  return true;
}

// The pointer is taken out under the lock and deleted outside it: the destructor waits for the
// worker, and IsRunning should not be held up that long. With no thread, delete gets null and does
// nothing.
bool Stop() {
  KMNetThread* thread;
  {
    std::lock_guard<std::mutex> hold(ThreadLock());
    thread = TheThread();
    TheThread() = nullptr;
  }
  delete thread;
  return true;
}

bool IsRunning() {
  std::lock_guard<std::mutex> hold(ThreadLock());
  return TheThread() != nullptr;
}

bool GetMacAddress(uint8_t mac[6]) {
  static wxMutex* lock = new wxMutex;
  AutoMutex hold(*lock);
  Selection<NetInfo>::Get().MacAddress(mac);
  return true;
}

bool GetLocalIPv4(uint8_t address[4]) {
  static wxMutex* lock = new wxMutex;
  AutoMutex hold(*lock);
  return Selection<NetInfo>::Get().LocalIPv4(address);
}

}  // namespace KMNet

// Made on first use and never deleted, so the reference holds until the process ends.
template <>
KMNet::NetInfo& DefaultSelection<KMNet::NetInfo>() {
  static KMNet::SystemNetInfo* info = new KMNet::SystemNetInfo;
  return *info;
}

KMNetThread::KMNetThread(bool startThread) {
  if (startThread) m_start.store(true);
}

// The worker must end here, while the members Turn uses still exist; in the base class's
// destructor they would already be gone.
KMNetThread::~KMNetThread() { Stop(); }

void KMNetThread::Stop() { StopWorker(m_runState); }

void KMNetThread::ThreadMain() {
  RunCommand("ifup lo");
  while (m_runState.load() == RunRunning) {
    Turn();
    // Ten steps of 100 ms, with the run state checked before each, so a stop during the sleep is
    // noticed after about one step.
    for (uint32_t slept = 0; slept < TurnMs && m_runState.load() == RunRunning; slept += SleepStepMs)
      SleepMs(SleepStepMs);
  }
  m_runState.store(RunEnded);
}

// m_applied and m_haveApplied are used here alone, by the one thread that drives the turns, and so
// need no lock.
void KMNetThread::Turn() {
  KMNet::Settings requested;
  if (KMNet::reconfigurePending.Take(requested)) {
    m_applied = requested;
    m_haveApplied = true;
    KMNet::Apply(m_applied);
    // The address check is left to the next turn, which gives the interface the sleep in between
    // to get one.
    return;
  }
  if (!m_haveApplied || !m_applied.net || !m_applied.WiredDhcp()) return;
  uint8_t address[4];
  // An address on whichever interface LocalIPv4 accepts is enough to leave eth0 alone.
  if (KMNet::GetLocalIPv4(address)) return;
  RunCommand("ifdown eth0 -f");
  RunCommand("ifup eth0");
}

}  // namespace km
