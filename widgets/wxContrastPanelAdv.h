// The panel that carries one histogram and contrast control with the
// controls that steer it: an "Auto" toggle, "Reset", the "X-Scale" choice
// ("Full" or "Auto"), the "Y-Scale" choice ("Linear" or "Log") with a
// slider for the height of the histogram, "Lower" and "Upper" fields that
// show and take the levels as numbers 0 to 65535, and a "Gamma" slider. A
// 33 ms poll keeps the controls and the inner control consistent; where a
// control changed, it calls the panel's own handler with a synthetic event.
#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "widgets/wxButtonFix.h"
#include "widgets/wxContrastAdj.h"
#include "widgets/wxRadioButtonFix.h"
#include "widgets/wxSliderFix.h"
#include "widgets/wxStaticTextFix.h"
#include "widgets/wxTextCtrlFix.h"

namespace km {

class wxContrastPanelAdv : public wxPanel {
 public:
  wxContrastPanelAdv(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~wxContrastPanelAdv() override;

  // The layout, matching the inner control's display modes: 0 the compact
  // bar alone on navy, 1 the "Auto" toggle and the compact bar with ramp,
  // 2 every control with the full histogram. Any other value only sets the
  // inner control's mode.
  void SetMode(int mode);
  // Gamma 1.0, the toggle and automatic mode set to the flag, the Y slider
  // at 0, the full visible range with the levels at its ends.
  void Reset(bool automatic);

  void OnButton(wxCommandEvent& event);
  void OnCheck(wxCommandEvent& event);
  void OnRadio(wxCommandEvent& event);
  void OnScroll(wxScrollEvent& event);
  void OnPollTimer(wxTimerEvent& event);
  void OnText(wxCommandEvent& event);

  wxStaticTextFix* lowerLabel;
  wxStaticTextFix* upperLabel;
  wxStaticTextFix* gammaLabel;
  wxButtonFix* autoToggle;
  wxContrastAdj* contrastAdj;
  wxSliderFix* yScaleSlider;
  wxStaticTextFix* yMaxLabel;
  wxSliderFix* gammaSlider;
  wxStaticTextFix* gammaValueLabel;
  wxStaticTextFix* xScaleLabel;
  wxStaticTextFix* yScaleLabel;
  wxButtonFix* fullButton;
  wxRadioButtonFix* linearRadio;
  wxButtonFix* xAutoButton;
  wxRadioButtonFix* logRadio;
  wxTextCtrlFix* lowerText;
  wxTextCtrlFix* upperText;
  wxButtonFix* resetButton;
  wxTimer pollTimer;
  bool shownAuto = true;
  bool shownLinear = true;
  bool shownLog = false;

 private:
  // The 17 controls besides the inner control.
  std::vector<wxWindow*> Controls() const;
};

// The inner control's gamma for a gamma slider value: 1 / (value / 10).
float GammaForSlider(int value);

}  // namespace km
