/*
 * Builds the network screen in code and moves values between its controls and the global settings.
 * OnPanelEnter copies the settings into the controls, OnButton keeps the radio pairs exclusive,
 * and UpdateVisibility shows what the current choice needs. Nothing typed or pressed reaches the
 * settings before OK, when Store writes all of them, saves, and then raises the request for the
 * network thread. Cancel needs no undo, because the next entry fills the controls again.
 */
#include "ui/KMPanelNetwork.h"

#include "KMNet.h"
#include "data/KMLang.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "ui/MORAY/KMMain.h"
#include "widgets/KMButtonCore.h"

namespace km {

namespace {

// Input kinds the fields keep for their owner: free text, and numbers.
constexpr int InputKindText = 7;
// Fields made with this kind also get a range of 0 to ByteMaximum.
constexpr int InputKindNumber = 1;
constexpr int SsidMaximum = 65535;
constexpr int ByteMaximum = 255;

const wxColour ScreenBackground(0, 0, 0);
const wxColour ScreenForeground(255, 255, 255);
const wxColour OkCancelFill(97, 128, 185);
const wxColour OkCancelText(255, 255, 255);

const wxPoint OkPosition(882, 372);

// Takes a pointer to one of the language object's getters, so a screen built before a language is
// loaded gets empty labels and no null access.
wxString LangText(wxString (KMLang::*getter)() const) {
  return g_pCurrentLang ? (g_pCurrentLang->*getter)() : wxString();
}

// The edges are the last pixel inside the control: a button at x 150 that is 120 wide ends at 269,
// and the next one, Gap further, starts at 291.
int RightEdge(const wxWindow* w) { return w->GetPosition().x + w->GetSize().x - 1; }
int BottomEdge(const wxWindow* w) { return w->GetPosition().y + w->GetSize().y - 1; }

// The caller's array must hold at least N bytes, as N comes from the fields alone. ChangeValue
// raises no text event.
template <size_t N>
void FillBytes(std::array<wxTextCtrlFix*, N>& fields, const std::atomic<uint8_t>* bytes) {
  for (size_t i = 0; i < N; ++i) fields[i]->ChangeValue(wxString::Format("%d", int(bytes[i].load())));
}

template <size_t N>
void StoreBytes(const std::array<wxTextCtrlFix*, N>& fields, std::atomic<uint8_t>* bytes) {
  for (size_t i = 0; i < N; ++i) bytes[i].store(KMPanelNetwork::FieldByte(fields[i]->GetValue()));
}

template <size_t N>
void ShowAll(std::array<wxTextCtrlFix*, N>& fields, bool show) {
  for (wxTextCtrlFix* field : fields) field->Show(show);
}

}  // namespace

wxBEGIN_EVENT_TABLE(KMPanelNetwork, KMPanelBase)
  EVT_BUTTON(wxID_ANY, KMPanelNetwork::OnButton)
  EVT_TIMER(wxID_ANY, KMPanelNetwork::OnTimer)
  EVT_TEXT(wxID_ANY, KMPanelNetwork::OnText)
wxEND_EVENT_TABLE()

KMPanelNetwork::KMPanelNetwork(wxWindow* parent) : KMPanelBase(parent) {
  // The labels take the panel's colours when they are made.
  SetBackgroundColour(ScreenBackground);
  SetForegroundColour(ScreenForeground);

  // The three radio rows start at y 0, 90 and 180. From there on each row hangs on the bottom edge
  // of the one before, because the field height is left to the control and known only after it is
  // made.
  int rowY = 0;
  AddRadioRow(rowY, "Network", "ON", "OFF", onButton, offButton);
  rowY += RowHeight;
  AddRadioRow(rowY, "Mode", "Wired", "Wireless", wiredButton, wirelessButton);
  rowY += RowHeight;
  AddRadioRow(rowY, "IP Mode", "DHCP", "STATIC", dhcpButton, staticButton);

  ssidField = AddField(wxPoint(ButtonColumnX, BottomEdge(dhcpButton) + Gap), SsidFieldWidth,
                       InputKindText, SsidMaximum, SsidMaxLength);
  AddRowLabel("SSID", ButtonColumnX, ssidField->GetPosition().y, ssidField->GetSize().y);

  AddByteRow(BottomEdge(ssidField) + Gap, "IP Address", addressFields);
  AddByteRow(BottomEdge(addressFields[0]) + Gap, "Mask", maskFields);
  AddByteRow(BottomEdge(maskFields[0]) + Gap, "Gateway", gatewayFields);
  AddByteRow(BottomEdge(gatewayFields[0]) + Gap, "MAC", macFields);
  // The address is for display: the fields take two hex digits instead of three decimal ones, are
  // disabled, and Store does not read them.
  for (wxTextCtrlFix* field : macFields) {
    field->maxLength = MacMaxLength;
    field->Disable();
  }

  okButton = AddButton(LangText(&KMLang::GetBase_OK), OkPosition, BUTTON_MODE_PUSH);
  // Directly under OK: 372 + 85 - 1 + 22 puts it at y 478.
  cancelButton = AddButton(LangText(&KMLang::GetBase_Cancel),
                           wxPoint(OkPosition.x, BottomEdge(okButton) + Gap), BUTTON_MODE_PUSH);
  for (wxButtonFixPie* button : {okButton, cancelButton}) {
    button->SetBackgroundColour(OkCancelFill);
    button->SetForegroundColour(OkCancelText);
  }
}

// The panel is the parent and so deletes the button; the pointers kept in the members must not be
// deleted by hand. The same holds for the fields and labels.
wxButtonFixPie* KMPanelNetwork::AddButton(const wxString& label, const wxPoint& position, int mode) {
  auto* button = new wxButtonFixPie(this, wxID_ANY, label, position, wxSize(ButtonWidth, ButtonHeight),
                                    LabelFontSize, "btn_std_normal", "btn_std_down", "btn_std_disable");
  button->SetButtonMode(mode);
  return button;
}

wxTextCtrlFix* KMPanelNetwork::AddField(const wxPoint& position, int width, int inputKind, int maximum,
                                        int maxLength) {
  auto* field = new wxTextCtrlFix(this, wxID_ANY, "", position, wxSize(width, -1), 0, inputKind,
                                  FieldFontSize, 0, maximum);
  field->maxLength = maxLength;
  return field;
}

// The label is made at the origin first, since its size is known only once it has its text. A
// label of 60 x 20 for x 150 in a row at y 0 of height 90 then moves to (150 - 60 - 22, (90 - 20)
// / 2) = (68, 35).
void KMPanelNetwork::AddRowLabel(const wxString& label, int x, int rowY, int rowHeight) {
  auto* text = new wxStaticTextFix(this, label, wxPoint(0, 0), wxSize(-1, -1), LabelFontSize);
  const wxSize size = text->GetSize();
  text->Move(x - size.x - Gap, rowY + (rowHeight - size.y) / 2);
}

// The buttons are returned through the reference parameters, and the second is placed from the
// first, so their order matters.
void KMPanelNetwork::AddRadioRow(int y, const wxString& label, const wxString& first,
                                 const wxString& second, wxButtonFixPie*& firstButton,
                                 wxButtonFixPie*& secondButton) {
  firstButton = AddButton(first, wxPoint(ButtonColumnX, y + 2), BUTTON_MODE_RADIO);
  secondButton = AddButton(second, wxPoint(RightEdge(firstButton) + Gap, y + 2), BUTTON_MODE_RADIO);
  AddRowLabel(label, ButtonColumnX, y, RowHeight);
}

// Fields 60 wide start at x 150, 231, 312 and 393, each 81 after the last. The label is centred on
// the first field, so N must be at least 1.
template <size_t N>
void KMPanelNetwork::AddByteRow(int y, const wxString& label, std::array<wxTextCtrlFix*, N>& fields) {
  int x = ButtonColumnX;
  for (size_t i = 0; i < N; ++i) {
    fields[i] = AddField(wxPoint(x, y), ByteFieldWidth, InputKindNumber, ByteMaximum, ByteMaxLength);
    x = RightEdge(fields[i]) + Gap;
  }
  AddRowLabel(label, ButtonColumnX, y, fields[0]->GetSize().y);
}

// Values above 255 wrap and are not clamped: 300 is stored as 300 - 256 = 44.
uint8_t KMPanelNetwork::FieldByte(const wxString& text) {
  return uint8_t(uint32_t(wxTextCtrlFix::LeadingNumber(text)) & 0xFFu);
}

// Each pair is set to opposite values, and any mode other than 0 selects the second button. The
// visibility comes last because it is worked out from the buttons, not from the settings.
void KMPanelNetwork::OnPanelEnter() {
  onButton->SetValue(g_bNet.load());
  offButton->SetValue(!g_bNet.load());
  wiredButton->SetValue(g_iNetMode.load() == 0);
  wirelessButton->SetValue(g_iNetMode.load() != 0);
  dhcpButton->SetValue(g_iNetIP.load() == 0);
  staticButton->SetValue(g_iNetIP.load() != 0);

  ssidField->ChangeValue(g_strNetSSID());
  FillBytes(addressFields, g_ucNetAddr);
  FillBytes(maskFields, g_ucNetMask);
  FillBytes(gatewayFields, g_ucNetGateway);

  // Starts as zeros, so bytes that the call does not fill show as 00.
  uint8_t mac[6] = {};
  KMNet::GetMacAddress(mac);
  for (size_t i = 0; i < macFields.size(); ++i) macFields[i]->ChangeValue(wxString::Format("%02x", mac[i]));

  UpdateVisibility();
}

void KMPanelNetwork::OnPanelLeave() {}

// The conditions build on each other: the address rows need network on, wired and static together.
// With wireless chosen they stay hidden even if static is still pressed. Hiding a control keeps
// its value, so switching back shows the earlier choice. Row labels and the MAC fields are not
// touched.
void KMPanelNetwork::UpdateVisibility() {
  const bool on = onButton->GetValue();
  const bool wired = on && wiredButton->GetValue();
  const bool wireless = on && wirelessButton->GetValue();
  const bool staticAddress = wired && staticButton->GetValue();

  wiredButton->Show(on);
  wirelessButton->Show(on);
  dhcpButton->Show(wired);
  staticButton->Show(wired);
  ssidField->Show(wireless);
  ShowAll(addressFields, staticAddress);
  ShowAll(maskFields, staticAddress);
  ShowAll(gatewayFields, staticAddress);
}

// Hidden controls are stored as well, so a static address survives a change to DHCP. The request
// is raised last, since it copies the settings as they stand at that moment.
void KMPanelNetwork::Store() {
  g_bNet.store(onButton->GetValue());
  g_iNetMode.store(wirelessButton->GetValue() ? 1 : 0);
  g_iNetIP.store(staticButton->GetValue() ? 1 : 0);
  g_strNetSSID() = ssidField->GetValue();
  StoreBytes(addressFields, g_ucNetAddr);
  StoreBytes(maskFields, g_ucNetMask);
  StoreBytes(gatewayFields, g_ucNetGateway);
  KMState::Save();
  // The request copies the settings now: a later reload of the settings
  // screen cannot change what the network thread applies.
  KMNet::reconfigurePending.Raise();
}

void KMPanelNetwork::OnButton(wxCommandEvent& event) {
  wxObject* const sender = event.GetEventObject();
  if (sender == okButton || sender == cancelButton) {
    // Both buttons leave for the settings screen, and storing has to come before the switch.
    if (sender == okButton) Store();
    if (gMainFrame) gMainFrame->ShowPanel(PANEL_SETTINGS);
    return;
  }
  // Each radio button clears its partner.
  const std::pair<wxButtonFixPie*, wxButtonFixPie*> pairs[] = {
      {onButton, offButton}, {wiredButton, wirelessButton}, {dhcpButton, staticButton}};
  // Only the partner is cleared here; the pressed button, being in radio mode, has set itself. The
  // visibility is worked out after that, when the pair is consistent again.
  for (const auto& [first, second] : pairs) {
    if (sender == first || sender == second) {
      (sender == first ? second : first)->SetValue(false);
      UpdateVisibility();
      return;
    }
  }
}

void KMPanelNetwork::OnTimer(wxTimerEvent&) {}

// Typing has no effect of its own; the texts are read when OK is pressed.
void KMPanelNetwork::OnText(wxCommandEvent&) {}

}  // namespace km
