// The three lens set-up dialogs: a narrow strip at the right of the screen
// with a close button "X", a "+" button, an inverted vertical slider and a
// "-" button (the focus dialog also "Auto"). They change only the wanted
// lens values g_iFocus, g_iIris and g_iZoom and the focus tables; the
// camera thread moves the motors after them. Each writes the value into
// its opener's button as "%d" after every change and releases that button
// when it closes.
//
// The capture screen runs them modally as local objects; the factory panels
// keep them on the heap and show them without a modal run. "X" ends a modal
// run, and hides a dialog that is shown without one.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "widgets/KMButtonCore.h"
#include "widgets/wxButtonFixPie.h"
#include "widgets/wxSliderFix.h"

namespace km {

// What the three share: window name "dialog", no title bar, at (824, 11),
// 80 x 460, white on black, not centred; buttons with id 5101.
class KMDialogSetupLens : public wxDialog {
 public:
  wxButtonFixPie* closeButton = nullptr;
  wxButtonFixPie* plusButton = nullptr;
  wxButtonFixPie* minusButton = nullptr;
  wxSliderFix* slider = nullptr;

 protected:
  // value: the wanted value the dialog sets; maximum: its largest value;
  // button: the opener's button of that value (may be null).
  KMDialogSetupLens(wxWindow* parent, const wxString& caption, std::atomic<int32_t>& value,
                    const std::atomic<int32_t>& maximum, wxButtonBaseFix* button);

  // The controls, each placed below the one made before it.
  wxButtonFixPie* MakeButton(const wxString& label, int y, int side);
  void MakeSlider(int y, int height);

  // The wanted value shown on the slider (maximum - value) and on the
  // opener's button.
  virtual void ShowValue();
  // After the wanted value changed: the focus tables.
  virtual void AfterChange() {}
  // After "X": the focus dialog saves the focus tables in factory mode.
  virtual void AfterClose() {}
  // A click of a control of the derived dialog; true when handled.
  virtual bool HandleClick(wxObject*) { return false; }
  // The slider is ignored (during a focus search).
  virtual bool SliderLocked() const { return false; }

  std::atomic<int32_t>& m_value;
  const std::atomic<int32_t>& m_maximum;
  wxButtonBaseFix* m_button;

 private:
  void OnButton(wxCommandEvent& event);
  void OnSlider(wxScrollEvent& event);
  // "+" (1) or "-" (-1): nothing at the limit.
  void Step(int delta);
  void CloseDialog();
};

// Focus, with the automatic focus search. focusButton: the opener's focus
// button.
class KMDialogSetupFocus : public KMDialogSetupLens {
 public:
  KMDialogSetupFocus(wxWindow* parent, wxButtonBaseFix* focusButton);
  ~KMDialogSetupFocus() override;

  wxButtonFixPie* autoButton = nullptr;
  // Watches the search every 500 ms while it runs.
  wxTimer timer;

  // How often the search is watched.
  static constexpr int WatchMs = 500;

 private:
  void AfterChange() override;
  void AfterClose() override;
  bool HandleClick(wxObject* object) override;
  bool SliderLocked() const override;
  void OnTimer(wxTimerEvent& event);
  void EnableButtons(bool enable);
};

class KMDialogSetupIris : public KMDialogSetupLens {
 public:
  KMDialogSetupIris(wxWindow* parent, wxButtonBaseFix* irisButton);
};

// Zoom: the focus follows each zoom step (the focus tables) and is shown on
// the opener's focus button as well.
class KMDialogSetupZoom : public KMDialogSetupLens {
 public:
  KMDialogSetupZoom(wxWindow* parent, wxButtonBaseFix* zoomButton, wxButtonBaseFix* focusButton);

 private:
  void ShowValue() override;
  void AfterChange() override;
  wxButtonBaseFix* m_focusButton;
};

}  // namespace km
