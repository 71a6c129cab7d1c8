// The cabinet's network: its own wireless access point (wlan0, hostapd and
// dnsmasq) or a client on the wired Ethernet (eth0, by DHCP or with a static
// address), as the network settings say. The network thread KMNetThread
// wakes every second; when a reconfiguration was requested it takes the
// interfaces down, writes the interface file "./storage/sd/network" and, for
// the access point, "./storage/sd/hostapd.conf", and brings them up again
// through the command layer. In wired DHCP mode it restarts eth0 every turn
// until the host has an address.
//
// A request copies the network settings under a lock at the moment it is
// raised, so the thread never reads values that a screen is writing, and a
// screen that reloads the settings afterwards cannot change what is applied.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <wx/string.h>

#include "KMSelection.h"
#include "KMThread.h"

namespace km {

namespace KMNet {

extern const char* const InterfaceFilePath;  // "./storage/sd/network"
extern const char* const HostapdFilePath;    // "./storage/sd/hostapd.conf"

// The network settings as one value: what a request applies.
struct Settings {
  bool net = true;      // interfaces and daemons are started
  int32_t mode = 1;     // 0 wired (eth0), any other value access point (wlan0)
  int32_t ip = 0;       // wired: 0 DHCP, any other value static
  wxString ssid;        // the access point's name as set
  uint8_t addr[4] = {192, 168, 0, 1};
  uint8_t mask[4] = {255, 255, 255, 0};
  uint8_t gateway[4] = {192, 168, 0, 254};

  bool AccessPoint() const { return mode != 0; }
  bool WiredDhcp() const { return mode == 0 && ip == 0; }
};

// The current values of the settings (g_bNet, g_iNetMode, ...).
Settings CurrentSettings();

// KMNet::reconfigurePending: a new configuration is wanted. Raising it
// (Raise, or "= true" as the screens write it) copies the current settings
// under the request's lock; the thread takes the copy and clears the flag
// in one step, so a request raised while one is applied is applied again at
// the next turn.
class ReconfigureRequest {
 public:
  void Raise();
  // Takes the request: false when none is pending; otherwise clears it and
  // gives the settings copied when it was last raised.
  bool Take(Settings& settings);
  bool IsRaised() const { return m_pending.load(); }
  explicit operator bool() const { return IsRaised(); }
  ReconfigureRequest& operator=(bool raise);
  // Drops a pending request (tests, and the thread's stop).
  void Clear();

 private:
  std::atomic<bool> m_pending{false};
};
extern ReconfigureRequest reconfigurePending;

// The WPA passphrase of the access point: the element "accesspoint" of the
// web server's access file "./storage/app/access.xml" (owner-only, beside
// the account hashes). The factory value holds until the file gives
// another. Never logged.
extern const char* const FactoryPassphrase;
extern const char* const AccessFilePath;
std::string accessPointPassphrase();
// Why a passphrase cannot be used (hostapd takes 8 to 63 printable 7-bit
// characters); empty when it can.
std::string PassphraseProblem(const std::string& passphrase);
// Sets the passphrase in force; false (nothing changed) when it is refused.
bool SetAccessPointPassphrase(const std::string& passphrase);
// Reads the passphrase from the access file. A missing file or entry keeps
// the factory value (true); an entry that cannot be used is logged and the
// factory value kept (false).
bool LoadAccessPointPassphrase(const std::string& path = AccessFilePath);
// Stores the passphrase in the access file, keeping the file's other
// entries, and puts it in force. False (file and value unchanged) when the
// passphrase is refused or the file cannot be read or written.
bool SaveAccessPointPassphrase(const std::string& passphrase, const std::string& path = AccessFilePath);

// The access point's name as it goes into hostapd.conf: UTF-8 without
// control characters, cut to at most 32 bytes on a character boundary.
std::string SafeSSID(const wxString& ssid);

// The texts of the two files (every line ends in a line feed).
std::string InterfaceFileText(const Settings& settings);
std::string HostapdFileText(const Settings& settings, const std::string& passphrase);

// Writes the interface file, and for the access point hostapd.conf (mode
// 0600 before its first byte), each whole; a failure is logged and the
// other file is still written. True when every file was written.
bool WriteFiles(const Settings& settings);

// Runs the commands of one reconfiguration: everything down, the files,
// then up as the settings say.
void Apply(const Settings& settings);

// Where the interface's hardware address and the host's address come from;
// tests put their own in (Selection<NetInfo>).
class NetInfo {
 public:
  virtual ~NetInfo() = default;
  // The six bytes of the interface's hardware address; zeros when none.
  virtual void MacAddress(uint8_t mac[6]) = 0;
  // The first IPv4 address of an interface that is up and not the loopback
  // (first byte not 0); false when there is none.
  virtual bool LocalIPv4(uint8_t address[4]) = 0;
};

// The system's: /sys/class/net for the hardware address (the interface of
// the mode in force first, then the other of eth0 and wlan0, then the first
// other interface in name order), getifaddrs for the address.
class SystemNetInfo : public NetInfo {
 public:
  explicit SystemNetInfo(std::string sysClassNet = "/sys/class/net") : m_sysClassNet(std::move(sysClassNet)) {}
  void MacAddress(uint8_t mac[6]) override;
  bool LocalIPv4(uint8_t address[4]) override;

 private:
  std::string m_sysClassNet;
};

// Starts the network thread with a request for the settings in force; true.
bool Start();
// Stops and joins the network thread (after its current turn); true.
bool Stop();
bool IsRunning();

// Under its own lock: the hardware address (six zero bytes when there is
// none); true.
bool GetMacAddress(uint8_t mac[6]);
// Under its own lock: the host's first IPv4 address; false when it has none.
bool GetLocalIPv4(uint8_t address[4]);

}  // namespace KMNet

template <>
KMNet::NetInfo& DefaultSelection<KMNet::NetInfo>();

// The network thread: "ifup lo" once, then one turn per second until it is
// stopped.
class KMNetThread : public wxThreadAdv {
 public:
  static constexpr uint32_t TurnMs = 1000;
  // The turn's sleep is taken in steps, so a stop ends it early.
  static constexpr uint32_t SleepStepMs = 100;

  // With startThread false no loop runs: the caller drives Turn itself.
  explicit KMNetThread(bool startThread = true);
  ~KMNetThread() override;
  KMNetThread(const KMNetThread&) = delete;
  KMNetThread& operator=(const KMNetThread&) = delete;

  void ThreadMain() override;
  // One turn without its sleep: a pending request is applied; otherwise, in
  // wired DHCP mode with the network on and no address, eth0 is restarted.
  void Turn();
  // Requests the end of the loop and waits for it.
  void Stop();

 private:
  std::atomic<int32_t> m_runState{RunRunning};
  // The settings last applied; the DHCP check follows them.
  KMNet::Settings m_applied;
  bool m_haveApplied = false;
};

}  // namespace km
