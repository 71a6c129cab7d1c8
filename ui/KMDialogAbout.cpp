/*
 * Shows a column of identity rows above two buttons. IdentityLines asks the board for its serial
 * number and formats the remaining values from constants, globals and the software version; the
 * constructor stacks the resulting rows by their measured heights. Both buttons arrive at one
 * handler, which either ends the dialog or starts the confirmed reset.
 */
#include "ui/KMDialogAbout.h"

#include <cstdarg>

#include "KMCameraIF.h"
#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMHwIF.h"
#include "KMNet.h"
#include "KMUSBIOBoard.h"
#include "data/KMStateFile.h"
#include "ui/KMDialogKit.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMPanelSettings.h"
#include "widgets/wxStaticBoxFix.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

namespace {

constexpr const char ModelName[] = "BANDORA820";
// Lines 4 and 11 head the camera's and the board's values.
constexpr int CameraHeading = 3;
// Both heading constants are zero-based positions in the list IdentityLines builds. Adding or
// moving a line there means adjusting them, or the wider gap appears above the wrong row.
constexpr int BoardHeading = 10;

// The attribute lets the compiler check arguments against the format, so a wrong type shows up at
// build time.
wxString Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
wxString Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = VFormatCLocale(format, args);
  va_end(args);
  return wxString::FromUTF8(text);
}

}  // namespace

wxBEGIN_EVENT_TABLE(KMDialogAbout, wxDialog)
  EVT_BUTTON(wxID_ANY, KMDialogAbout::OnButton)
  EVT_LEFT_DOWN(KMDialogAbout::OnLeftDown)
wxEND_EVENT_TABLE()

wxArrayString KMDialogAbout::IdentityLines() {
  wxString serial;
  KMUSBIOBoard::GetSerialNo(serial);
  wxArrayString lines;
  lines.Add(Line("Model:%s", ModelName));
  // A %s needs a plain char pointer, hence utf8_str().data(); the temporary buffer lives until the
  // end of the full statement, long enough for Line to copy the text.
  lines.Add(Line("S/W Version:%s", SoftwareVersion().utf8_str().data()));
  lines.Add(Line("Serial No:%s", serial.utf8_str().data()));
  lines.Add("[Camera]");
  lines.Add(Line("FW Version:%f", double(g_fCameraFWVersion.load())));
  lines.Add(Line("MCU Version:%f", double(g_fCameraMCUVersion.load())));
  lines.Add(Line("FPGA Version:%d", int(g_iCameraFPGAVersion.load())));
  lines.Add(Line("Hardware ID:%d", int(g_ucCameraHardwareID.load())));
  lines.Add(Line("Model ID:%d", int(g_ucCameraModelID.load())));
  lines.Add(Line("SDK Version:%s", g_strCameraSDKVersion.utf8_str().data()));
  lines.Add("[I/O Board]");
  lines.Add(Line("FW Version:%s", g_strBoardFWVersion.utf8_str().data()));
  lines.Add(Line("Device ID:%d", int(int32_t(g_iBoardDeviceID.load()))));
  lines.Add(Line("Hardware ID:%d", int(g_ucBoardHardwareID.load())));
  lines.Add(Line("Model ID:%d", int(g_ucBoardModelID.load())));
  lines.Add(Line("SDK Version:%s", g_strBoardSDKVersion.utf8_str().data()));
  return lines;
}

KMDialogAbout::KMDialogAbout(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Preset", wxPoint(0, 0), wxSize(640, 560), 0, "dialog") {
  Centre(wxBOTH);
  SetBackgroundColour(*wxWHITE);
  wxStaticBoxFix* frame = new wxStaticBoxFix(this, wxID_ANY, LangText(&KMLang::GetKMSetting_About),
                                             wxPoint(0, 0), wxSize(634, 554), 18);
  frame->Centre(wxBOTH);

  const wxArrayString lines = IdentityLines();
  int bottom = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool heading = i == CameraHeading || i == BoardHeading;
    // Each row hangs from the bottom of the one before, so rows follow the real text height. If a
    // row ends at 100, the next starts at 105, or at 122 when it is a heading. The initial -1 is
    // not used, as row 0 has a fixed place.
    const int y = i == 0 ? 44 : bottom + (heading ? 22 : 5);
    wxStaticTextFix* text = new wxStaticTextFix(this, lines[i], wxPoint(22, y), wxSize(-1, -1), 14);
    bottom = BottomEdge(text);
  }

  okButton = StyleDialogButton(new wxButtonFix1(this, wxID_ANY, LangText(&KMLang::GetBase_OK),
                                                wxPoint(275, 480), wxSize(80, 60), "", ""));
  // Placed from the OK button's right edge, so that button must exist first; if it keeps its width
  // of 80 it ends near 355 and this one starts near 475.
  resetButton = StyleDialogButton(
      new wxButtonFix1(this, wxID_ANY, LangText(&KMLang::GetKMAbout_Factory),
                       wxPoint(RightEdge(okButton) + 120, 480), wxSize(130, 60), "", ""));
}

void KMDialogAbout::OnButton(wxCommandEvent& event) {
  if (event.GetEventObject() == okButton) {
    EndRun(*this, wxID_OK);
  } else {
    // Any button other than OK ends here, so a further button needs its own branch before this
    // one.
    FactoryReset();
  }
}

void KMDialogAbout::FactoryReset() {
  if (ShowMessageYesNo(this, "Are you sure?", false) != wxID_YES) return;
  // The defaults are set before the network flag is raised and the panel refreshed, so that both
  // work from the new values.
  KMState::ResetToDefaults();
  KMHwIF::ResetFocusTables();
  KMNet::reconfigurePending.Raise();
  // The pointer is tested because the settings panel may not exist; the reset itself is complete
  // without it.
  if (g_pSettingsPanel) g_pSettingsPanel->OnPanelEnter();
}

}  // namespace km
