// The network screen: its layout, which controls the radio pairs show, the
// partner rule, what OK stores, saves and requests, Cancel, the MAC row, and
// the way back to the settings screen in the running program.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

#include "KMNet.h"
#include "KMTestSupport.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "ui/AppTestSupport.h"
#include "ui/KMPanelNetwork.h"

namespace km {
namespace {

using test::FileExists;
using test::HaveTool;
using test::ReadFile;
using test::RunCommand;
using test::AppTest;

// A platform whose interface has the given hardware address.
class FixedNetInfo : public KMNet::NetInfo {
 public:
  explicit FixedNetInfo(std::vector<uint8_t> mac) : m_mac(std::move(mac)) {}
  void MacAddress(uint8_t mac[6]) override {
    for (int i = 0; i < 6; ++i) mac[i] = m_mac[i];
  }
  bool LocalIPv4(uint8_t[4]) override { return false; }

 private:
  std::vector<uint8_t> m_mac;
};

// The network settings the tests start from: on, access point, DHCP.
void SetNetworkSettings() {
  g_bNet.store(true);
  g_iNetMode.store(1);
  g_iNetIP.store(0);
  g_strNetSSID() = "Cabinet";
  const uint8_t addr[4] = {192, 168, 0, 1}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 0, 254};
  for (int i = 0; i < 4; ++i) {
    g_ucNetAddr[i].store(addr[i]);
    g_ucNetMask[i].store(mask[i]);
    g_ucNetGateway[i].store(gw[i]);
  }
}

// A touch on a shown button: press, release, then the click it posted.
void Press(wxButtonFixPie* button) {
  ASSERT_TRUE(button->IsShown()) << button->GetLabel();
  for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    wxMouseEvent event(type);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }
  wxTheApp->ProcessPendingEvents();
}

class NetworkScreenTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(RunCommand("mkdir -p storage/sd/data"), 0);
    SetNetworkSettings();
    KMNet::reconfigurePending.Clear();
    m_frame = new wxFrame(nullptr, wxID_ANY, "network", wxPoint(0, 0), wxSize(1024, 700));
    m_panel = new KMPanelNetwork(m_frame);
    m_frame->Show();
    m_panel->OnPanelEnter();
  }
  void TearDown() override {
    m_frame->Destroy();
    test::Settle();
    KMNet::reconfigurePending.Clear();
    SetNetworkSettings();
    TempDirTest::TearDown();
  }

  // The names of the screen's dependent controls that are shown.
  std::set<std::string> Shown() const {
    std::set<std::string> shown;
    const std::pair<const char*, wxWindow*> controls[] = {
        {"Wired", m_panel->wiredButton},   {"Wireless", m_panel->wirelessButton},
        {"DHCP", m_panel->dhcpButton},     {"STATIC", m_panel->staticButton},
        {"SSID", m_panel->ssidField},      {"address", m_panel->addressFields[0]},
        {"mask", m_panel->maskFields[0]},  {"gateway", m_panel->gatewayFields[0]}};
    for (const auto& [name, window] : controls) {
      if (window->IsShown()) shown.insert(name);
    }
    // The fields of one row go together.
    for (auto* row : {&m_panel->addressFields, &m_panel->maskFields, &m_panel->gatewayFields}) {
      for (wxTextCtrlFix* field : *row) EXPECT_EQ(field->IsShown(), (*row)[0]->IsShown());
    }
    return shown;
  }
  // ON, OFF, OK, Cancel and the MAC fields are always there.
  void ExpectAlwaysShown() const {
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_panel->onButton, m_panel->offButton,
                                                        m_panel->okButton, m_panel->cancelButton}) {
      EXPECT_TRUE(w->IsShown());
    }
    for (wxTextCtrlFix* field : m_panel->macFields) EXPECT_TRUE(field->IsShown());
  }

  wxFrame* m_frame = nullptr;
  KMPanelNetwork* m_panel = nullptr;
};

// The rows and fields stand where the screen's layout puts them, computed
// from the sizes of the buttons, labels and fields.
TEST_F(NetworkScreenTest, ControlsStandAtTheirPlaces) {
  struct Place {
    const char* name;
    wxWindow* window;
    wxRect rect;
  };
  KMPanelNetwork& p = *m_panel;
  const Place places[] = {
      {"ON", p.onButton, {150, 2, 120, 85}},           {"OFF", p.offButton, {291, 2, 120, 85}},
      {"Wired", p.wiredButton, {150, 92, 120, 85}},    {"Wireless", p.wirelessButton, {291, 92, 120, 85}},
      {"DHCP", p.dhcpButton, {150, 182, 120, 85}},     {"STATIC", p.staticButton, {291, 182, 120, 85}},
      {"SSID", p.ssidField, {150, 288, 240, 44}},      {"address 0", p.addressFields[0], {150, 353, 60, 44}},
      {"address 3", p.addressFields[3], {393, 353, 60, 44}}, {"mask 1", p.maskFields[1], {231, 418, 60, 44}},
      {"gateway 2", p.gatewayFields[2], {312, 483, 60, 44}}, {"MAC 0", p.macFields[0], {150, 548, 60, 44}},
      {"MAC 5", p.macFields[5], {555, 548, 60, 44}},   {"OK", p.okButton, {882, 372, 120, 85}},
      {"Cancel", p.cancelButton, {882, 478, 120, 85}}};
  for (const Place& place : places) {
    EXPECT_EQ(place.window->GetRect(), place.rect) << place.name;
  }
  // Each row label ends 22 pixels left of the column and is centred on its
  // row: the 90-pixel rows of the buttons, the fields' height.
  const std::pair<const char*, int> rowCentres[] = {
      {"Network", 45},     {"Mode", 135},        {"IP Mode", 225},       {"SSID", 288 + 22},
      {"IP Address", 375}, {"Mask", 418 + 22},   {"Gateway", 483 + 22},  {"MAC", 548 + 22}};
  std::map<wxString, wxRect> labels;
  for (wxWindow* child : p.GetChildren()) {
    if (auto* label = dynamic_cast<wxStaticTextFix*>(child)) labels[label->label] = label->GetRect();
  }
  EXPECT_EQ(labels.size(), 8u);
  for (const auto& [text, centre] : rowCentres) {
    ASSERT_EQ(labels.count(text), 1u) << text;
    const wxRect r = labels[text];
    EXPECT_EQ(r.x + r.width + 22, 150) << text;
    EXPECT_NEAR(r.y + r.height / 2.0, centre, 1.0) << text;
  }
  for (wxTextCtrlFix* field : p.macFields) {
    EXPECT_FALSE(field->IsEnabled());
    EXPECT_EQ(field->maxLength, 2);
  }
  EXPECT_EQ(p.ssidField->maxLength, 20);
  EXPECT_EQ(p.addressFields[0]->maxLength, 3);
  EXPECT_EQ(p.okButton->fillColours.released, wxColour(97, 128, 185));
  EXPECT_EQ(p.GetBackgroundColour(), wxColour(0, 0, 0));
}

// What the settings show on entry, for every combination of the three
// choices.
TEST_F(NetworkScreenTest, EntryShowsTheControlsOfTheStoredChoices) {
  using Names = std::set<std::string>;
  const Names addressRows = {"address", "mask", "gateway"};
  struct Case {
    bool net;
    int mode, ip;
    Names shown;
  };
  const Case cases[] = {
      {false, 0, 1, {}},
      {false, 1, 0, {}},
      {true, 1, 0, {"Wired", "Wireless", "SSID"}},
      {true, 1, 1, {"Wired", "Wireless", "SSID"}},
      {true, 0, 0, {"Wired", "Wireless", "DHCP", "STATIC"}},
      {true, 0, 1, {"Wired", "Wireless", "DHCP", "STATIC", "address", "mask", "gateway"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "net " << c.net << " mode " << c.mode << " ip " << c.ip);
    g_bNet.store(c.net);
    g_iNetMode.store(c.mode);
    g_iNetIP.store(c.ip);
    m_panel->OnPanelEnter();
    EXPECT_EQ(Shown(), c.shown);
    ExpectAlwaysShown();
    EXPECT_EQ(m_panel->onButton->GetValue(), c.net);
    EXPECT_EQ(m_panel->offButton->GetValue(), !c.net);
    EXPECT_EQ(m_panel->wirelessButton->GetValue(), c.mode != 0);
    EXPECT_EQ(m_panel->staticButton->GetValue(), c.ip != 0);
  }
}

// Each radio button releases its partner, and the dependent controls follow
// the presses.
TEST_F(NetworkScreenTest, PressesReleaseThePartnerAndUpdateTheScreen) {
  using Names = std::set<std::string>;
  ASSERT_EQ(Shown(), (Names{"Wired", "Wireless", "SSID"}));
  Press(m_panel->wiredButton);
  EXPECT_FALSE(m_panel->wirelessButton->GetValue());
  EXPECT_EQ(Shown(), (Names{"Wired", "Wireless", "DHCP", "STATIC"}));
  Press(m_panel->staticButton);
  EXPECT_FALSE(m_panel->dhcpButton->GetValue());
  EXPECT_EQ(Shown(), (Names{"Wired", "Wireless", "DHCP", "STATIC", "address", "mask", "gateway"}));
  Press(m_panel->wirelessButton);
  EXPECT_FALSE(m_panel->wiredButton->GetValue());
  EXPECT_EQ(Shown(), (Names{"Wired", "Wireless", "SSID"}));
  Press(m_panel->offButton);
  EXPECT_FALSE(m_panel->onButton->GetValue());
  EXPECT_EQ(Shown(), Names{});
  ExpectAlwaysShown();
  Press(m_panel->onButton);
  EXPECT_FALSE(m_panel->offButton->GetValue());
  EXPECT_EQ(Shown(), (Names{"Wired", "Wireless", "SSID"}));
  // Pressing the pressed one keeps it pressed.
  Press(m_panel->onButton);
  EXPECT_TRUE(m_panel->onButton->GetValue());
}

// A field is stored as its leading number with the low eight bits kept;
// text without digits stores 0.
TEST(NetworkScreenFieldTest, FieldBytes) {
  const std::pair<const char*, int> cases[] = {{"300", 44}, {"255", 255}, {"0", 0},   {"", 0},
                                               {"abc", 0},  {"12x4", 12}, {"256", 0}, {" 7", 7}};
  for (const auto& [text, byte] : cases) EXPECT_EQ(KMPanelNetwork::FieldByte(text), byte) << text;
}

// OK stores the screen, writes the whole settings file and raises the
// request with the values; the settings screen's reload afterwards changes
// neither the settings nor the request.
TEST_F(NetworkScreenTest, OkStoresSavesAndRequests) {
  Press(m_panel->wiredButton);
  Press(m_panel->staticButton);
  const char* address[4] = {"10", "0", "300", "5"};
  const char* mask[4] = {"255", "0", "0", "0"};
  const char* gateway[4] = {"10", "x", "0", "1"};
  for (int i = 0; i < 4; ++i) {
    m_panel->addressFields[i]->SetValue(address[i]);
    m_panel->maskFields[i]->SetValue(mask[i]);
    m_panel->gatewayFields[i]->SetValue(gateway[i]);
  }
  m_panel->ssidField->SetValue("Lab \"3\" / west");
  Press(m_panel->okButton);

  EXPECT_TRUE(g_bNet.load());
  EXPECT_EQ(g_iNetMode.load(), 0);
  EXPECT_EQ(g_iNetIP.load(), 1);
  EXPECT_EQ(g_strNetSSID(), "Lab \"3\" / west");
  const uint8_t wantAddr[4] = {10, 0, 44, 5}, wantMask[4] = {255, 0, 0, 0}, wantGw[4] = {10, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_ucNetAddr[i].load(), wantAddr[i]) << i;
    EXPECT_EQ(g_ucNetMask[i].load(), wantMask[i]) << i;
    EXPECT_EQ(g_ucNetGateway[i].load(), wantGw[i]) << i;
  }

  ASSERT_TRUE(FileExists(StateFilePath));
  const std::string xml = ReadFile(StateFilePath);
  EXPECT_NE(xml.find("<netmode value=\"0\""), std::string::npos);
  EXPECT_NE(xml.find("<netip value=\"1\""), std::string::npos);
  EXPECT_NE(xml.find("<netaddr2 value=\"44\""), std::string::npos);
  if (HaveTool("xmllint")) {
    EXPECT_EQ(RunCommand(std::string("xmllint --noout ") + StateFilePath), 0);
  }
  EXPECT_TRUE(KMNet::reconfigurePending.IsRaised());

  // The settings screen reloads the file on every entry.
  ASSERT_TRUE(KMState::Load(KMState::LoadMoment::Reload));
  EXPECT_EQ(g_iNetMode.load(), 0);
  EXPECT_EQ(g_iNetIP.load(), 1);
  KMNet::Settings applied;
  ASSERT_TRUE(KMNet::reconfigurePending.Take(applied));
  EXPECT_EQ(applied.mode, 0);
  EXPECT_EQ(applied.ip, 1);
  EXPECT_TRUE(applied.net);
  EXPECT_EQ(applied.addr[2], 44);
  EXPECT_EQ(applied.gateway[0], 10);
  EXPECT_EQ(applied.ssid, "Lab \"3\" / west");
}

// Cancel after changes stores, saves and requests nothing; the next entry
// shows the stored values again.
TEST_F(NetworkScreenTest, CancelStoresNothing) {
  Press(m_panel->offButton);
  m_panel->ssidField->SetValue("Other");
  m_panel->addressFields[0]->SetValue("10");
  Press(m_panel->cancelButton);
  EXPECT_TRUE(g_bNet.load());
  EXPECT_EQ(g_iNetMode.load(), 1);
  EXPECT_EQ(g_strNetSSID(), "Cabinet");
  EXPECT_EQ(g_ucNetAddr[0].load(), 192);
  EXPECT_FALSE(FileExists(StateFilePath));
  EXPECT_FALSE(KMNet::reconfigurePending.IsRaised());

  m_panel->OnPanelEnter();
  EXPECT_TRUE(m_panel->onButton->GetValue());
  EXPECT_FALSE(m_panel->offButton->GetValue());
  EXPECT_EQ(m_panel->ssidField->GetValue(), "Cabinet");
  EXPECT_EQ(m_panel->addressFields[0]->GetValue(), "192");
  EXPECT_EQ(m_panel->gatewayFields[3]->GetValue(), "254");
}

// The MAC row shows the interface's address in lower-case hexadecimal, and
// "00" six times where the platform has none.
TEST_F(NetworkScreenTest, MacRowShowsTheHardwareAddress) {
  const std::pair<std::vector<uint8_t>, std::vector<std::string>> cases[] = {
      {{0x00, 0x1a, 0x2b, 0xc0, 0xff, 0x07}, {"00", "1a", "2b", "c0", "ff", "07"}},
      {{0, 0, 0, 0, 0, 0}, {"00", "00", "00", "00", "00", "00"}}};
  for (const auto& [mac, shown] : cases) {
    FixedNetInfo info(mac);
    Selection<KMNet::NetInfo>::Scoped use(info);
    m_panel->OnPanelEnter();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m_panel->macFields[i]->GetValue(), shown[i]) << i;
  }
}

// In the program the screen is panel 4; OK and Cancel lead back to the
// settings screen, whose entry reloads the settings file. The network
// thread then applies what OK chose (wired, static address), not what a
// start-up load would force.
TEST_F(AppTest, NetworkScreenReturnsToTheSettingsScreen) {
  ASSERT_TRUE(StartApp());
  auto* network = dynamic_cast<KMPanelNetwork*>(gMainFrame->GetPanel(PANEL_NETWORK));
  ASSERT_NE(network, nullptr);
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    gMainFrame->ShowPanel(PANEL_NETWORK);
    ASSERT_TRUE(network->IsShown());
    EXPECT_EQ(network->ssidField->GetValue(), g_strNetSSID());
    if (ok) {
      Press(network->onButton);
      Press(network->wiredButton);
      Press(network->staticButton);
      const char* address[4] = {"10", "0", "0", "5"};
      for (int i = 0; i < 4; ++i) network->addressFields[i]->SetValue(address[i]);
    }
    Press(ok ? network->okButton : network->cancelButton);
    EXPECT_FALSE(network->IsShown());
    EXPECT_TRUE(gMainFrame->GetPanel(PANEL_SETTINGS)->IsShown());
  }
  EXPECT_TRUE(FileExists(StateFilePath));
  EXPECT_EQ(g_iNetMode.load(), 0);
  EXPECT_EQ(g_iNetIP.load(), 1);
  EXPECT_TRUE(test::WaitUntil(
      [] {
        const std::string file = ReadFile(KMNet::InterfaceFilePath);
        return file.find("iface eth0 inet static\naddress 10.0.0.5\n") != std::string::npos;
      },
      5000));
}

}  // namespace
}  // namespace km
