// The network screen (panel 4 of the panel switch): the network on or off,
// wired Ethernet or the cabinet's own access point, DHCP or a static
// address for the wired mode, the access point's name, the static address,
// mask and gateway, and the interface's MAC address for reference. OK
// stores the choices in the settings, saves them and asks the network
// thread to apply them; Cancel stores nothing. Both return to the settings
// screen.
//
// The fields open no on-screen keyboard: they are plain text fields of the
// kit. The access point's name is stored as typed; the network thread
// reduces it to a safe form where it writes hostapd.conf.
#pragma once

#include <array>
#include <cstdint>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "widgets/KMPanelBase.h"
#include "widgets/wxButtonFixPie.h"
#include "widgets/wxStaticTextFix.h"
#include "widgets/wxTextCtrlFix.h"

namespace km {

class KMPanelNetwork : public KMPanelBase {
 public:
  // Layout constants of the screen.
  static constexpr int ButtonColumnX = 150;
  static constexpr int RowHeight = 90;
  static constexpr int Gap = 22;
  static constexpr int ButtonWidth = 120;
  static constexpr int ButtonHeight = 85;
  static constexpr int SsidFieldWidth = 240;
  static constexpr int ByteFieldWidth = 60;
  static constexpr int LabelFontSize = 14;
  static constexpr int FieldFontSize = 16;
  // The longest texts the fields take (kept by the fields, not applied).
  static constexpr int SsidMaxLength = 20;
  static constexpr int ByteMaxLength = 3;
  static constexpr int MacMaxLength = 2;

  explicit KMPanelNetwork(wxWindow* parent);

  // Fills the screen from the settings.
  void OnPanelEnter() override;
  void OnPanelLeave() override;

  // Shows or hides the controls that depend on the radio pairs.
  void UpdateVisibility();

  // Reads a field as OK stores it: its leading decimal number (none gives
  // 0), the low eight bits kept.
  static uint8_t FieldByte(const wxString& text);

  // The controls, in the order of the screen.
  wxButtonFixPie* onButton;
  wxButtonFixPie* offButton;
  wxButtonFixPie* wiredButton;
  wxButtonFixPie* wirelessButton;
  wxButtonFixPie* dhcpButton;
  wxButtonFixPie* staticButton;
  wxButtonFixPie* okButton;
  wxButtonFixPie* cancelButton;
  wxTextCtrlFix* ssidField;
  std::array<wxTextCtrlFix*, 4> addressFields;
  std::array<wxTextCtrlFix*, 4> maskFields;
  std::array<wxTextCtrlFix*, 4> gatewayFields;
  std::array<wxTextCtrlFix*, 6> macFields;

 private:
  // The pair's first button at (ButtonColumnX, y + 2), the second beside
  // it, the label centred in the row to their left.
  void AddRadioRow(int y, const wxString& label, const wxString& first, const wxString& second,
                   wxButtonFixPie*& firstButton, wxButtonFixPie*& secondButton);
  // A row of byte fields at (ButtonColumnX, y) with the label to their left.
  template <size_t N>
  void AddByteRow(int y, const wxString& label, std::array<wxTextCtrlFix*, N>& fields);
  // Puts a row label 22 pixels left of x, centred on a row of that height.
  void AddRowLabel(const wxString& label, int x, int rowY, int rowHeight);
  wxButtonFixPie* AddButton(const wxString& label, const wxPoint& position, int mode);
  wxTextCtrlFix* AddField(const wxPoint& position, int width, int inputKind, int maximum, int maxLength);
  // Stores the screen in the settings, saves them and requests the network
  // configuration.
  void Store();

  void OnButton(wxCommandEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnText(wxCommandEvent& event);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace km
