#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "KMClock.h"
#include "KMCommand.h"
#include "KMDefine.h"
#include "KMNet.h"
#include "KMTestSupport.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"

namespace km {
namespace {

using Commands = std::vector<std::string>;

const Commands AllDown = {"killall hostapd", "start-stop-daemon -K -q -x /usr/sbin/dnsmasq", "ifdown eth0 -f",
                          "ifdown wlan0 -f"};

Commands Concat(Commands a, const Commands& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class FakeNetInfo : public KMNet::NetInfo {
 public:
  void MacAddress(uint8_t mac[6]) override {
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(0xa0 + i);
  }
  bool LocalIPv4(uint8_t address[4]) override {
    ++lookups;
    if (!hasAddress) return false;
    const uint8_t a[4] = {10, 0, 0, 7};
    std::copy(a, a + 4, address);
    return true;
  }
  std::atomic<bool> hasAddress{false};
  std::atomic<int> lookups{0};
};

// Keeps the network settings of the process as they were.
struct SavedSettings {
  KMNet::Settings s = KMNet::CurrentSettings();
  ~SavedSettings() {
    g_bNet = s.net;
    g_iNetMode = s.mode;
    g_iNetIP = s.ip;
    g_strNetSSID() = s.ssid;
    for (int i = 0; i < 4; ++i) {
      g_ucNetAddr[i] = s.addr[i];
      g_ucNetMask[i] = s.mask[i];
      g_ucNetGateway[i] = s.gateway[i];
    }
  }
};

void SetBytes(std::atomic<uint8_t>* target, std::initializer_list<int> bytes) {
  int i = 0;
  for (int b : bytes) target[i++] = static_cast<uint8_t>(b);
}

void SetWired(bool dhcp) {
  g_bNet = true;
  g_iNetMode = 0;
  g_iNetIP = dhcp ? 0 : 1;
}

void SetAccessPoint(const wxString& ssid) {
  g_bNet = true;
  g_iNetMode = 1;
  g_strNetSSID() = ssid;
}

const std::string AccessPointNetwork =
    "auto lo\n"
    "iface lo inet loopback\n"
    "\n"
    "auto wlan0\n"
    "iface wlan0 inet static\n"
    "address 192.168.0.1\n"
    "netmask 255.255.255.0\n";

std::string HostapdConf(const std::string& ssid, const std::string& passphrase) {
  return "interface=wlan0\n"
         "driver=nl80211\n"
         "ctrl_interface=/var/run/hostapd\n"
         "ctrl_interface_group=0\n"
         "ssid=" + ssid + "\n"
         "hw_mode=g\n"
         "channel=8\n"
         "wpa_passphrase=" + passphrase + "\n"
         "wpa_key_mgmt=WPA-PSK\n"
         "wpa_pairwise=CCMP\n"
         "rsn_pairwise=CCMP\n"
         "beacon_int=100\n"
         "auth_algs=3\n"
         "wmm_enabled=1\n";
}

class NetTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(MakeFolderPath("./storage/sd", 0777));
    KMNet::reconfigurePending.Clear();
  }
  void TearDown() override {
    KMNet::reconfigurePending.Clear();
    TempDirTest::TearDown();
  }

  // One turn of a thread that the test drives; the commands it ran.
  Commands TurnAfterRequest(KMNetThread& thread) {
    KMNet::reconfigurePending = true;
    commands.Clear();
    thread.Turn();
    return commands.Commands();
  }

  SavedSettings saved;
  test::LogCapture log;
  RecordingCommandRunner commands;
  Selection<CommandRunner>::Scoped useCommands{commands};
  FakeNetInfo info;
  Selection<KMNet::NetInfo>::Scoped useInfo{info};
};

TEST_F(NetTest, InterfaceFileOfEachVariantByteForByte) {
  KMNet::Settings s;
  s.mode = 0;
  s.ip = 1;
  const uint8_t addr[4] = {10, 0, 0, 5}, mask[4] = {255, 0, 0, 0}, gateway[4] = {10, 0, 0, 1};
  std::copy(addr, addr + 4, s.addr);
  std::copy(mask, mask + 4, s.mask);
  std::copy(gateway, gateway + 4, s.gateway);
  EXPECT_EQ(KMNet::InterfaceFileText(s),
            "auto lo\niface lo inet loopback\n\niface eth0 inet static\naddress 10.0.0.5\nnetmask 255.0.0.0\n"
            "gateway 10.0.0.1\n");
  s.ip = 0;
  EXPECT_EQ(KMNet::InterfaceFileText(s), "auto lo\niface lo inet loopback\n\niface eth0 inet dhcp\n");
  s.mode = 7;  // any mode but 0 is the access point; its address is fixed
  EXPECT_EQ(KMNet::InterfaceFileText(s), AccessPointNetwork);

  // Written by a turn, through the settings.
  SetWired(false);
  SetBytes(g_ucNetAddr, {10, 0, 0, 5});
  SetBytes(g_ucNetMask, {255, 0, 0, 0});
  SetBytes(g_ucNetGateway, {10, 0, 0, 1});
  KMNetThread thread(false);
  TurnAfterRequest(thread);
  EXPECT_EQ(test::ReadFile(KMNet::InterfaceFilePath),
            "auto lo\niface lo inet loopback\n\niface eth0 inet static\naddress 10.0.0.5\nnetmask 255.0.0.0\n"
            "gateway 10.0.0.1\n");
  EXPECT_FALSE(test::FileExists(KMNet::HostapdFilePath)) << "hostapd.conf is written for the access point only";
}

TEST_F(NetTest, HostapdConfInOrderOwnerOnlyAndThePassphraseNeverLogged) {
  // An earlier file readable by all is replaced by an owner-only one.
  ASSERT_TRUE(test::WriteFile(KMNet::HostapdFilePath, "old"));
  ASSERT_EQ(chmod(KMNet::HostapdFilePath, 0644), 0);
  SetAccessPoint("Lab 3");
  KMNetThread thread(false);
  TurnAfterRequest(thread);
  const std::string passphrase = KMNet::accessPointPassphrase();
  EXPECT_EQ(passphrase, KMNet::FactoryPassphrase);
  EXPECT_EQ(test::ReadFile(KMNet::HostapdFilePath), HostapdConf("Lab 3", passphrase));
  EXPECT_EQ(test::ReadFile(KMNet::InterfaceFilePath), AccessPointNetwork);
  struct stat st {};
  ASSERT_EQ(stat(KMNet::HostapdFilePath, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find(passphrase), std::string::npos) << line;
  for (const std::string& c : commands.Commands()) EXPECT_EQ(c.find(passphrase), std::string::npos) << c;

  // A passphrase that hostapd would refuse is not taken.
  EXPECT_FALSE(KMNet::SetAccessPointPassphrase("short"));
  EXPECT_FALSE(KMNet::SetAccessPointPassphrase("line\nfeed passphrase"));
  EXPECT_EQ(KMNet::accessPointPassphrase(), passphrase);
}

TEST_F(NetTest, PassphraseLivesInTheAccessFileBesideTheAccounts) {
  const std::string path = "storage/app/access.xml";
  // No file: the factory value.
  EXPECT_TRUE(KMNet::LoadAccessPointPassphrase(path));
  EXPECT_EQ(KMNet::accessPointPassphrase(), KMNet::FactoryPassphrase);

  ASSERT_TRUE(MakeFolderPath("storage/app", 0777));
  ASSERT_TRUE(test::WriteFile(path, "<?xml version=\"1.0\" ?>\n<root>\n<admin value=\"$y$hash\" />\n</root>\n"));
  ASSERT_TRUE(KMNet::SaveAccessPointPassphrase("lab wifi 2026", path));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string file = test::ReadFile(path);
  EXPECT_NE(file.find("<admin value=\"$y$hash\""), std::string::npos) << file;
  EXPECT_NE(file.find("<accesspoint value=\"lab wifi 2026\""), std::string::npos) << file;

  ASSERT_TRUE(KMNet::SetAccessPointPassphrase(KMNet::FactoryPassphrase));
  EXPECT_TRUE(KMNet::LoadAccessPointPassphrase(path));
  EXPECT_EQ(KMNet::accessPointPassphrase(), "lab wifi 2026");

  // Unusable in the file: the factory value, and the text is not logged.
  ASSERT_TRUE(test::WriteFile(path, "<root><accesspoint value=\"tiny\"/></root>"));
  ASSERT_TRUE(KMNet::SetAccessPointPassphrase(KMNet::FactoryPassphrase));
  EXPECT_FALSE(KMNet::LoadAccessPointPassphrase(path));
  EXPECT_EQ(KMNet::accessPointPassphrase(), KMNet::FactoryPassphrase);
  EXPECT_TRUE(log.Contains("unusable"));
  EXPECT_FALSE(log.Contains("tiny"));
  // A refused passphrase and a file that cannot be read leave both as they were.
  EXPECT_FALSE(KMNet::SaveAccessPointPassphrase("tiny", path));
  ASSERT_TRUE(test::WriteFile(path, "<root><admin"));
  EXPECT_FALSE(KMNet::SaveAccessPointPassphrase("a good passphrase", path));
  EXPECT_EQ(test::ReadFile(path), "<root><admin");
  EXPECT_EQ(KMNet::accessPointPassphrase(), KMNet::FactoryPassphrase);
}

TEST_F(NetTest, SSIDWithoutControlCharactersAndCutAt32BytesOnACharacter) {
  const struct {
    wxString ssid;
    std::string written;
  } cases[] = {
      {"Lab\nwpa_passphrase=0000000000", "Labwpa_passphrase=0000000000"},
      {"tab\there\r\x7f", "tabhere"},
      {wxString('A', 40), std::string(32, 'A')},
      // 31 bytes and a three-byte character: the character is left out whole.
      {wxString('B', 31) + wxString::FromUTF8("\xe5\x90\x8d"), std::string(31, 'B')},
      {wxString::FromUTF8("R\xc3\xa4um 2"), "R\xc3\xa4um 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(KMNet::SafeSSID(c.ssid), c.written);
  }
  SetAccessPoint("Lab\nwpa_passphrase=0000000000");
  KMNetThread thread(false);
  TurnAfterRequest(thread);
  const std::string conf = test::ReadFile(KMNet::HostapdFilePath);
  EXPECT_EQ(conf, HostapdConf("Labwpa_passphrase=0000000000", KMNet::accessPointPassphrase()));
}

TEST_F(NetTest, CommandOrderOfEachConfiguration) {
  KMNetThread thread(false);
  const struct {
    const char* what;
    std::function<void()> set;
    Commands expected;
    bool hostapdWritten;
  } cases[] = {
      {"access point", [] { SetAccessPoint("AP"); },
       Concat(AllDown, {"ifup wlan0", "start-stop-daemon -S -x /usr/sbin/dnsmasq", "hostapd -B /etc/hostapd.conf"}),
       true},
      {"wired DHCP", [] { SetWired(true); }, Concat(AllDown, {"ifup eth0"}), false},
      {"wired static", [] { SetWired(false); }, Concat(AllDown, {"ifup eth0"}), false},
      {"access point, network off",
       [] {
         SetAccessPoint("AP");
         g_bNet = false;
       },
       AllDown, true},
      {"wired, network off",
       [] {
         SetWired(true);
         g_bNet = false;
       },
       AllDown, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(KMNet::HostapdFilePath);
    unlink(KMNet::InterfaceFilePath);
    c.set();
    EXPECT_EQ(TurnAfterRequest(thread), c.expected);
    EXPECT_TRUE(test::FileExists(KMNet::InterfaceFilePath));
    EXPECT_EQ(test::FileExists(KMNet::HostapdFilePath), c.hostapdWritten);
  }

  // From the access point to wired: hostapd and dnsmasq stop and wlan0 goes
  // down before eth0 is configured.
  SetAccessPoint("AP");
  TurnAfterRequest(thread);
  SetWired(true);
  EXPECT_EQ(TurnAfterRequest(thread), Concat(AllDown, {"ifup eth0"}));
  EXPECT_EQ(test::ReadFile(KMNet::InterfaceFilePath), "auto lo\niface lo inet loopback\n\niface eth0 inet dhcp\n");
}

TEST_F(NetTest, DhcpRestartOnlyWhileWiredDhcpHasNoAddress) {
  KMNetThread thread(false);
  SetWired(true);
  TurnAfterRequest(thread);
  const Commands restart = {"ifdown eth0 -f", "ifup eth0"};
  for (int turn = 0; turn < 3; ++turn) {
    commands.Clear();
    thread.Turn();
    EXPECT_EQ(commands.Commands(), restart) << turn;
  }
  info.hasAddress = true;
  commands.Clear();
  thread.Turn();
  EXPECT_TRUE(commands.Commands().empty());

  // Static, off, or the access point: never restarted, never looked up.
  info.hasAddress = false;
  for (auto set : {std::function<void()>([] { SetWired(false); }), std::function<void()>([] {
                     SetWired(true);
                     g_bNet = false;
                   }),
                   std::function<void()>([] { SetAccessPoint("AP"); })}) {
    set();
    TurnAfterRequest(thread);
    const int lookups = info.lookups.load();
    commands.Clear();
    thread.Turn();
    EXPECT_TRUE(commands.Commands().empty());
    EXPECT_EQ(info.lookups.load(), lookups);
  }
}

TEST_F(NetTest, NetworkScreenChoiceSurvivesTheSettingsScreenAndIsApplied) {
  // The network screen's OK: wired DHCP chosen, the settings saved and the
  // request raised. The settings screen then shows and reloads the file:
  // the reload keeps the choice.
  ASSERT_TRUE(MakeFolderPath("./storage/sd/data", 0777));
  SetWired(true);
  ASSERT_TRUE(KMState::Save());
  KMNet::reconfigurePending = true;
  ASSERT_TRUE(KMState::Load(KMState::LoadMoment::Reload));
  EXPECT_EQ(g_iNetMode.load(), 0);
  // Whatever a screen writes into the values after the request does not
  // reach the turn that applies it.
  g_iNetMode = 1;
  g_strNetSSID() = "written later";
  KMNetThread thread(false);
  commands.Clear();
  thread.Turn();
  EXPECT_EQ(commands.Commands(), Concat(AllDown, {"ifup eth0"}));
  EXPECT_EQ(test::ReadFile(KMNet::InterfaceFilePath), "auto lo\niface lo inet loopback\n\niface eth0 inet dhcp\n");
  EXPECT_FALSE(KMNet::reconfigurePending);
  // Without a new request the next turn applies nothing.
  info.hasAddress = true;
  commands.Clear();
  thread.Turn();
  EXPECT_TRUE(commands.Commands().empty());
}

// The write of both files in a child whose file size limit kills it after
// `limit` bytes.
int WriteFilesKilledAfter(rlim_t limit, const KMNet::Settings& s) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit r = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    KMNet::WriteFiles(s);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST_F(NetTest, KilledWriteKeepsTheOldFiles) {
  ASSERT_TRUE(test::WriteFile(KMNet::InterfaceFilePath, "old network\n"));
  ASSERT_TRUE(test::WriteFile(KMNet::HostapdFilePath, "old hostapd\n"));
  KMNet::Settings s;
  s.mode = 1;
  s.ssid = "AP";
  // Killed inside the interface file, then inside hostapd.conf.
  for (rlim_t limit : {rlim_t(40), rlim_t(AccessPointNetwork.size() + 40)}) {
    SCOPED_TRACE(limit);
    const int status = WriteFilesKilledAfter(limit, s);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const std::string network = test::ReadFile(KMNet::InterfaceFilePath);
    EXPECT_TRUE(network == "old network\n" || network == AccessPointNetwork) << network;
    EXPECT_EQ(test::ReadFile(KMNet::HostapdFilePath), "old hostapd\n");
  }
  // A file that cannot be written is logged, the other still written.
  ASSERT_EQ(unlink(KMNet::InterfaceFilePath), 0);
  ASSERT_TRUE(MakeFolderPath(KMNet::InterfaceFilePath, 0777));  // a folder in its place
  EXPECT_FALSE(KMNet::WriteFiles(s));
  EXPECT_TRUE(log.Contains("cannot write ./storage/sd/network"));
  EXPECT_EQ(test::ReadFile(KMNet::HostapdFilePath), HostapdConf("AP", KMNet::accessPointPassphrase()));
}

TEST_F(NetTest, MacAddressFromSysClassNetZerosWhenAbsent) {
  auto put = [](const std::string& name, const std::string& text) {
    ASSERT_TRUE(MakeFolderPath("sys/" + name, 0777));
    ASSERT_TRUE(test::WriteFile("sys/" + name + "/address", text));
  };
  KMNet::SystemNetInfo none("./nothing-here");
  uint8_t mac[6] = {1, 1, 1, 1, 1, 1};
  none.MacAddress(mac);
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), std::vector<uint8_t>(6, 0));

  put("lo", "00:00:00:00:00:00\n");
  put("enp3s0", "02:00:00:00:00:09\n");
  KMNet::SystemNetInfo sys("./sys");
  sys.MacAddress(mac);
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{2, 0, 0, 0, 0, 9}));
  put("eth0", "00:1a:2B:3c:4d:5e\n");
  put("wlan0", "not an address\n");
  g_iNetMode = 1;  // the access point's interface first, but it has no address
  sys.MacAddress(mac);
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  put("wlan0", "0e:0e:0e:0e:0e:0e\n");
  sys.MacAddress(mac);
  EXPECT_EQ(mac[0], 0x0e);
  g_iNetMode = 0;
  sys.MacAddress(mac);
  EXPECT_EQ(mac[0], 0x00);
  EXPECT_EQ(mac[1], 0x1a);

  // Through the module, under its lock, from the selected source.
  ASSERT_TRUE(KMNet::GetMacAddress(mac));
  EXPECT_EQ(mac[5], 0xa5);
}

TEST(NetSystemTest, LocalAddressIsNeverTheLoopback) {
  KMNet::SystemNetInfo sys;
  uint8_t address[4] = {0, 0, 0, 0};
  if (sys.LocalIPv4(address)) {
    EXPECT_NE(address[0], 0);
    EXPECT_NE(address[0], 127);
  }
}

// A clock whose sleeps wait for the test: the thread's turns are counted
// in sleeps of 100 ms.
class GateClock : public Clock {
 public:
  uint32_t NowMs() override {
    std::lock_guard<std::mutex> l(m_lock);
    return m_now;
  }
  void SleepMs(uint32_t ms) override {
    std::unique_lock<std::mutex> l(m_lock);
    m_now += ms;
    ++m_sleeps;
    m_changed.notify_all();
    m_changed.wait(l, [&] { return m_sleeps <= m_allowed; });
  }
  // Waits until the thread has entered its n-th sleep.
  void WaitForSleeps(int n) {
    std::unique_lock<std::mutex> l(m_lock);
    m_changed.wait(l, [&] { return m_sleeps >= n; });
  }
  void Allow(int n) {
    std::lock_guard<std::mutex> l(m_lock);
    m_allowed += n;
    m_changed.notify_all();
  }
  int Sleeps() {
    std::lock_guard<std::mutex> l(m_lock);
    return m_sleeps;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  uint32_t m_now = 0;
  int m_sleeps = 0;
  int m_allowed = 0;
};

TEST_F(NetTest, ThreadTurnsEverySecondAndStopEndsItWithinATurn) {
  GateClock clock;
  ScopedClock useClock(clock);
  SetAccessPoint("AP");
  ASSERT_TRUE(KMNet::Start());
  EXPECT_TRUE(KMNet::IsRunning());
  clock.WaitForSleeps(1);
  EXPECT_EQ(commands.Commands(),
            Concat(Concat({"ifup lo"}, AllDown),
                   {"ifup wlan0", "start-stop-daemon -S -x /usr/sbin/dnsmasq", "hostapd -B /etc/hostapd.conf"}));

  // A request between turns is applied at the next, one second later.
  SetWired(true);
  KMNet::reconfigurePending = true;
  commands.Clear();
  clock.Allow(10);
  clock.WaitForSleeps(11);
  EXPECT_EQ(clock.NowMs(), KMNetThread::TurnMs + KMNetThread::SleepStepMs);
  EXPECT_EQ(commands.Commands(), Concat(AllDown, {"ifup eth0"}));

  // Stopped in the middle of a turn's sleep: the rest of the sleep is cut
  // short and no further turn follows (wired DHCP without an address would
  // look the address up and restart eth0).
  commands.Clear();
  const int lookups = info.lookups.load();
  std::future<bool> stopped = std::async(std::launch::async, [] { return KMNet::Stop(); });
  while (stopped.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) clock.Allow(1);
  EXPECT_TRUE(stopped.get());
  EXPECT_LE(clock.Sleeps(), 20);
  EXPECT_TRUE(commands.Commands().empty());
  EXPECT_EQ(info.lookups.load(), lookups);
  EXPECT_FALSE(KMNet::IsRunning());
}

}  // namespace
}  // namespace km
