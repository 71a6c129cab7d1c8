#include "factory/KMPanelFactory.h"

#include <wx/msgdlg.h>

#include "KMGlobals.h"
#include "KMPlatform.h"
#include "ui/MORAY/KMMain.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

namespace {

constexpr int MenuFontSize = 14;
const wxSize MenuButtonSize(120, 90);
// The first column starts here; each button below stands at the previous
// one's bottom edge plus the gap, the second column at Base's right edge
// plus the gap, at the heights of the first three rows.
constexpr int MenuGap = 22;
constexpr int Column1 = MenuGap;
constexpr int Column2 = Column1 + 120 - 1 + MenuGap;
constexpr int Row(int n) { return MenuGap + n * (90 - 1 + MenuGap); }

wxButtonFix* MenuButton(wxWindow* parent, const wxString& label, const wxPoint& position,
                        const wxSize& size = MenuButtonSize) {
  auto* button = new wxButtonFix(parent, -1, label, position, size, MenuFontSize, wxString(), wxString());
  button->SetButtonMode(BUTTON_MODE_PUSH);
  return button;
}

}  // namespace

wxBEGIN_EVENT_TABLE(KMPanelFactory, KMPanelBase)
  EVT_BUTTON(wxID_ANY, KMPanelFactory::OnButton)
  EVT_TIMER(wxID_ANY, KMPanelFactory::OnTimer)
wxEND_EVENT_TABLE()

KMPanelFactory::KMPanelFactory(wxWindow* parent) : KMPanelBase(parent), m_timer(this, -1) {
  SetForegroundColour(wxColour(255, 255, 255));
  SetBackgroundColour(wxColour(21, 27, 78));
  new wxStaticTextFix(this, FactoryVersion(), wxPoint(0, 0), wxSize(-1, -1), MenuFontSize);
  baseButton = MenuButton(this, "Base", wxPoint(Column1, Row(0)));
  camAlignButton = MenuButton(this, "Camera\nAlignment", wxPoint(Column1, Row(1)));
  focusTableButton = MenuButton(this, "Focus\nTable", wxPoint(Column1, Row(2)));
  irisButton = MenuButton(this, "IRIS\nCalibrate", wxPoint(Column2, Row(1)));
  ldcButton = MenuButton(this, "LDC", wxPoint(Column1, Row(3)));
  emiButton = MenuButton(this, "EMI\nTest", wxPoint(Column1, Row(4)));
  lcdResetButton = MenuButton(this, "LCD\nReset", wxPoint(Column2, Row(2)));
  updateButton = MenuButton(this, "Update", wxPoint(Column2, Row(0)));
  exitButton = MenuButton(this, "Exit", wxPoint(944, 610), wxSize(80, 90));
}

KMPanelFactory::~KMPanelFactory() { m_timer.Stop(); }

void KMPanelFactory::OnPanelEnter() { m_timer.Start(FactoryMenuTimerMs, wxTIMER_CONTINUOUS); }

void KMPanelFactory::OnPanelLeave() { m_timer.Stop(); }

void KMPanelFactory::OnTimer(wxTimerEvent&) {}

void KMPanelFactory::OnButton(wxCommandEvent& event) {
  const wxObject* source = event.GetEventObject();
  if (source == camAlignButton) {
    gMainFrame->ShowPanel(PANEL_FACTORY_CAMALIGN);
  } else if (source == focusTableButton) {
    gMainFrame->ShowPanel(PANEL_FACTORY_FOCUSTABLE);
  } else if (source == ldcButton) {
    gMainFrame->ShowPanel(PANEL_FACTORY_LDC);
  } else if (source == emiButton) {
    gMainFrame->ShowPanel(PANEL_FACTORY_EMI);
  } else if (source == exitButton) {
    gMainFrame->ShowPanel(PANEL_SETTINGS);
  } else if (source == updateButton) {
    // The update dialog comes with the software update's screens.
  } else if (source == irisButton) {
    // The iris calibration has no action on this menu.
  } else if (source == lcdResetButton) {
    ResetLcd();
    wxMessageBox("Success", "Message", wxOK | wxCENTRE);
  }
  // Base has no action.
}

}  // namespace km
