// The main frame: the program's only top-level window. Its constructor
// starts the services of the other layers in a fixed order, loads the
// language, checks that the correction tables belong to this cabinet,
// builds the full-screen panels and shows the capture screen. Two timers
// drive the web server's accept step, the inactivity sleep with its wake-up
// and the power-button shutdown. ShowPanel is the one way to switch screens.
#pragma once

#include <vector>

#include <wx/frame.h>
#include <wx/menuitem.h>
#include <wx/timer.h>

#include "widgets/KMPanelBase.h"

namespace km {

// The panels of the panel switch.
enum PanelIndex : int {
  PANEL_CAPTURE = 0,
  PANEL_IMAGE = 1,
  PANEL_SETTINGS = 2,
  PANEL_THUMBNAIL = 3,
  PANEL_NETWORK = 4,
  PANEL_FACTORY = 5,
  PANEL_FACTORY_CAMALIGN = 6,
  PANEL_FACTORY_FOCUSTABLE = 7,
  PANEL_FACTORY_LDC = 8,
  PANEL_FACTORY_EMI = 9,
};
constexpr int PanelCount = 10;

// Timer ids of the frame.
enum : int { ID_TIMER_IDLE = 0, ID_TIMER_WEB = 1 };
constexpr int IdleTimerMs = 1000;
constexpr int WebTimerMs = 500;
// Seconds the shutdown dialog counts down.
constexpr int ShutdownCountSeconds = 5;

// Ids of the emulation commands of the debug menu (the frame builds no menu).
enum : int {
  ID_MENU_SHUTDOWN_REQUEST = 1101,
  ID_MENU_STATUS_ON = 1201,
  ID_MENU_STATUS_OFF = 1202,
  ID_MENU_PLATE_5 = 1301,
  ID_MENU_PLATE_8 = 1302,
  ID_MENU_PLATE_12 = 1303,
  ID_MENU_PLATE_7 = 1304,
};

// The ten panel slots of the frame and the switch between them.
class PanelSlots {
 public:
  // The panel of a slot; null when not built or outside 0 to 9.
  KMPanelBase* Get(int index) const;
  void Set(int index, KMPanelBase* panel);
  // For each slot in index order, a panel that is shown is hidden and then
  // receives OnPanelLeave; then the panel of the index is shown and then
  // receives OnPanelEnter (so a panel already shown is left and entered
  // again). An index outside 0 to 9, or of an empty slot, leaves every panel
  // hidden.
  void Show(int index);
  // Every panel built, in slot order.
  std::vector<KMPanelBase*> Built() const;

 private:
  KMPanelBase* m_panels[PanelCount] = {};
};

class KMMain : public wxFrame {
 public:
  explicit KMMain(const wxString& title);
  ~KMMain() override;

  // The panel switch (PanelSlots::Show); the first request for
  // PANEL_FACTORY builds panels 5 to 9 first. Counts as activity.
  void ShowPanel(int index);

  // Both timers: the web accept step (web timer only), sleep and wake, the
  // power-button shutdown, cursor activity.
  void OnTimer(wxTimerEvent& event);
  // The emulation commands of the debug menu.
  void OnMenu(wxCommandEvent& event);

  // The panel of a slot; null when not built or outside 0 to 9.
  KMPanelBase* GetPanel(int index) const { return m_panels.Get(index); }
  // The slots themselves (the frame owns the panels as child windows).
  PanelSlots& Panels() { return m_panels; }
  // The start-up verdict of the correction-table check: true when this
  // cabinet's tables are missing (the capture screen then offers its
  // Correction button).
  bool IsCorrectionTableMissing() const { return m_correctionTableMissing; }
  bool IsAsleep() const { return m_asleep; }

 private:
  // Builds a panel into its slot, hidden.
  template <class Panel>
  void BuildPanel(int slot) {
    m_panels.Set(slot, new Panel(this));
    m_panels.Get(slot)->Hide();
  }
  void BuildFactoryPanels();
  // Button clicks and key presses that reach the frame end here.
  void OnButton(wxCommandEvent&) {}
  void OnKey(wxKeyEvent&) {}

  // Emulation commands: status flag on, off, plate 5, 8, 12, 7.
  wxMenuItem* m_menuItems[6] = {};
  wxTimer m_timerIdle;
  wxTimer m_timerWeb;
  wxPoint m_lastCursor;
  bool m_asleep = false;
  bool m_correctionTableMissing = false;
  PanelSlots m_panels;

  wxDECLARE_EVENT_TABLE();
};

// The one main frame; set early in its constructor, cleared when it is
// destroyed.
extern KMMain* gMainFrame;

// Source name of the frame's log lines.
constexpr const char MainLogSource[] = "ui/MORAY/KMMain";

}  // namespace km
