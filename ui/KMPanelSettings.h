// The settings screen (panel 2 of the panel switch): the file type of saved
// images (a bit-depth pair and a format triple), the capture-information
// stamp, the sleep time, the image corrections and the language; a manual
// clock entry; the about dialog with its factory reset; Done back to the
// capture screen. Changes are in force in memory at once and reach the
// settings file only through Done (or the network button, built hidden);
// every entry reloads the file. Every sixth press on the background opens
// the factory menu while engineer mode is on.
//
// The date and time buttons with their icons and the network button with
// its caption are built hidden, and nothing shows them.
#pragma once

#include <cstdint>

#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "widgets/KMPanelBase.h"
#include "widgets/wxButtonFix.h"
#include "widgets/wxButtonFix1.h"
#include "widgets/wxButtonFixPie.h"
#include "widgets/wxStaticTextFix.h"
#include "widgets/wxTextCtrlFix.h"

namespace km {

class KMPanelSettings : public KMPanelBase {
 public:
  static constexpr int ClockTimerMs = 500;
  // Background presses after which the next one opens the factory menu.
  static constexpr int32_t FactoryTapCount = 5;

  // Builds the screen (the main frame keeps it hidden until it is shown)
  // and sets g_pSettingsPanel before anything else.
  explicit KMPanelSettings(wxWindow* parent);
  ~KMPanelSettings() override;

  // Reloads the settings file and sets the controls from the values: the
  // toggles' values (their fills, the correction label and the three state
  // members keep what the last press set), the format buttons, the date
  // and time texts and the clock entry's fields; hides the Clock button from
  // 2020 on; starts clockTimer.
  void OnPanelEnter() override;
  // The save type as the format buttons say; clockTimer stops. Saves
  // nothing.
  void OnPanelLeave() override;

  // Shows or hides the twelve controls of the manual clock entry together.
  void ShowClockEntry(bool show);

  wxButtonFix1* aboutButton;
  wxButtonFix1* clockButton;
  wxButtonFix1* correctionButton;
  wxButtonFixPie* networkButton;
  wxButtonFixPie* bit8Button;
  wxButtonFixPie* bit16Button;
  wxButtonFixPie* tiffButton;
  wxButtonFixPie* jpgButton;
  wxButtonFixPie* bmpButton;
  wxButtonFix1* infoButton;
  wxButtonFix1* sleepButton;
  wxButtonFix1* englishButton;
  wxButtonFix1* traditionalButton;
  wxButtonFix1* simplifiedButton;
  wxButtonFixPie* dateIcon;
  wxButtonFix* dateButton;
  wxButtonFixPie* timeIcon;
  wxButtonFix* timeButton;
  wxButtonFix1* doneButton;
  wxTextCtrlFix* yearField;
  wxTextCtrlFix* monthField;
  wxTextCtrlFix* dayField;
  wxTextCtrlFix* hourField;
  wxTextCtrlFix* minuteField;
  wxStaticTextFix* secondsLabel;
  wxStaticTextFix* dateCaption;
  wxStaticTextFix* dateSeparators[2];
  wxStaticTextFix* timeCaption;
  wxStaticTextFix* timeSeparators[2];
  wxStaticTextFix* networkCaption;
  wxTimer clockTimer;
  int32_t tapCount = 0;
  bool infoOn;
  bool sleepOn;
  bool correctionOn;

 private:
  void BuildRows();
  void BuildClockEntry();
  // A row's caption: 22 pixels left of the row's first button, centred in
  // the row less 20.
  wxStaticTextFix* RowCaption(const wxString& text, int rowTop);
  void ShowClockTexts();

  void OnButton(wxCommandEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnTextChanged(wxCommandEvent& event);
  void OnFormatButton(wxObject* source);
  void OnLanguageButton(int lang);
  void OnSleepButton();

  wxDECLARE_EVENT_TABLE();
};

// The one settings screen; set by its constructor, never cleared.
extern KMPanelSettings* g_pSettingsPanel;

}  // namespace km
