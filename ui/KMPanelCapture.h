// The capture screen (panel 0, the screen shown at start-up): the live
// view, the exposure stepper, the light buttons, Capture and the continuous
// series over the 24 exposure levels, the thumbnail of the newest image, the
// digital zoom and further buttons (lens, filter, presets, save, print,
// correction runs, MTF) of which this edition shows only some; hidden ones
// are built and keep their actions.
//
// While shown, a 100 ms status timer follows the plate the board reports
// and its status flag (light button labels, the wanted light, the UV
// plate's exposure swap), the Save and Print buttons' states and the zoom
// bars. Five taps on the background reveal the correction controls and the
// board's serial.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/scrolbar.h>
#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "KMThread.h"
#include "image/image.h"
#include "ui/KMPanelLive.h"
#include "widgets/KMPanelBase.h"
#include "widgets/wxButtonFix1.h"
#include "widgets/wxButtonFixPie.h"
#include "widgets/wxImageViewer.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

class KMPanelCapture : public KMPanelBase {
 public:
  // Timer ids.
  enum : int { ID_TIMER_CAPTURE_STATUS = 0, ID_TIMER_UV_BLINK = 1, ID_TIMER_CONTINUOUS = 2 };
  static constexpr int StatusPeriodMs = 100;
  static constexpr int ContinuousPeriodMs = 2000;
  // The continuous series: one capture per exposure level 0 to 23, each
  // after this pause once its level is set.
  static constexpr int SeriesLength = 24;
  static constexpr uint32_t SeriesLevelPauseMs = 500;
  // Taps on the background that reveal the correction controls.
  static constexpr int RevealTaps = 5;
  // The fill of the text buttons and of the MTF button while measuring.
  static const wxColour TextButtonFill;
  static const wxColour MtfActiveFill;
  // The digital zoom's highest level.
  static constexpr int MaxDigitalZoom = 6;
  // The thumbnail's size.
  static constexpr int ThumbnailWidth = 76;
  static constexpr int ThumbnailHeight = 64;

  // Built by the main frame, first of the panels, and hidden; sets
  // gPanelCapture.
  explicit KMPanelCapture(wxWindow* parent);
  // Stores the serial typed into the revealed serial field on the board
  // when it is not empty and differs from the serial read at the reveal.
  ~KMPanelCapture() override;

  void OnPanelEnter() override;
  void OnPanelLeave() override;
  // Stops the live view's worker.
  void StopWorkers() override;

  // Every button of the screen, told apart by the event's object.
  void OnButton(wxCommandEvent& event);
  // The zoom bars move the digital zoom's origin.
  void OnScroll(wxScrollEvent& event);
  // By timer id: the status timer, the UV blink, the continuous series.
  void OnTimer(wxTimerEvent& event);
  // Taps on the background (the reveal).
  void OnLeftDown(wxMouseEvent& event);

  // Exposure label and index from g_iExposureLevel; the stepper's ends
  // disabled.
  void RefreshExposure();
  // "Filter\n" and the name of the wanted slot.
  void RefreshFilterLabel();
  // The zoom bars from the zoom the grab delivered.
  void RefreshZoomBars();
  // Digital zoom off, bars reset, Zoom Out disabled, Zoom In enabled.
  void ResetDigitalZoom();
  // Holds the light and switches the board's UV light on or off by phase.
  void BlinkUV();
  // The board's light off.
  void UVOff();
  // The main frame's sleep releases the two light buttons.
  void ReleaseLightButtons();

  // Where the progress dialogs opened here go: over the live view, its
  // width and the given height (they centre themselves on this screen).
  wxPoint ProgressDialogPosition() const;
  wxSize ProgressDialogSize(int height = 50) const;

  // The controls, in the screen's order.
  wxButtonFixPie* lightButton = nullptr;
  wxButtonFixPie* uvButton = nullptr;
  wxButtonFix1* zoomOutButton = nullptr;
  wxButtonFix1* zoomInButton = nullptr;
  wxButtonFixPie* irisButton = nullptr;
  wxButtonFixPie* zoomButton = nullptr;
  wxButtonFixPie* focusButton = nullptr;
  wxButtonFixPie* filterButton = nullptr;
  wxButtonFix1* autoExposureButton = nullptr;
  wxButtonFix1* continuousButton = nullptr;
  wxButtonFix1* captureButton = nullptr;
  wxButtonFix1* settingButton = nullptr;
  wxButtonFix1* exposureDownButton = nullptr;
  wxButtonFix1* exposureLabelButton = nullptr;
  wxButtonFix1* exposureUpButton = nullptr;
  wxButtonFix1* mtfButton = nullptr;
  wxButtonFix1* saveMtfButton = nullptr;
  wxStaticTextFix* serialLabel = nullptr;
  wxTextCtrl* serialField = nullptr;
  wxButtonFixPie* memoryButton = nullptr;
  wxButtonFixPie* saveButton = nullptr;
  wxImageViewer* thumbnailViewer = nullptr;
  wxButtonFix1* darkImageButton = nullptr;
  wxButtonFix1* correctionButton = nullptr;
  wxButtonFix1* flatFieldButton = nullptr;
  wxButtonFix1* distortionButton = nullptr;
  wxButtonFixPie* printButton = nullptr;
  // The live view (a child window of this screen).
  KMPanelLive* live = nullptr;

  // The exposure level shown; g_iExposureLevel after every refresh.
  int32_t exposureIndex = 5;
  // The steps of a correction run (read by the correction dialog).
  std::atomic<int32_t> correctionStep{0};
  wxStaticTextFix* noImageLabel = nullptr;
  // The thumbnail (also the 8-bit copy of the Save action).
  wxImage thumbnailPicture;
  wxScrollBar* zoomBarH = nullptr;
  wxScrollBar* zoomBarV = nullptr;
  // The full frame of the last capture dialog, under captureLock.
  wxImage capturePicture;
  // Held around a capture grab and around the flat-field run; taken before
  // the camera lock.
  RecursiveMutex captureLock;
  wxTimer statusTimer;
  wxTimer uvBlinkTimer;
  wxTimer continuousTimer;
  // The board's status flag as last handled, and the light buttons' states
  // saved when it rose on a UV plate.
  bool statusSeen = false;
  bool rememberedLight = false;
  bool rememberedUV = false;
  // The next capture dialog only measures for the auto exposure.
  std::atomic<bool> autoExposurePreShot{false};
  bool uvBlinkPhase = false;
  // A capture of the continuous series runs.
  bool captureBusy = false;
  int32_t continuousSavedIndex = 0;
  bool continuousRunning = false;
  int32_t continuousStep = 0;
  // 0 correction tables, 1 flat field, 2 distortion (read by the
  // correction dialog); 3 after construction.
  std::atomic<int32_t> correctionKind{0};
  // Taps on the background since the last reveal.
  int32_t tapCount = 0;

 private:
  void BuildControls();
  wxButtonFix1* TextButton(const wxString& label, const wxPoint& position, const wxSize& size,
                           bool defaultColours = false);
  wxButtonFixPie* PictureButton(const wxString& label, const wxPoint& position, const wxSize& size,
                                int fontSize, const wxString& set, const wxString& disabledSet,
                                int mode);
  void ShowThumbnail();
  void StatusTick();
  // The UV button's label by the plate; true when status seen was flipped.
  void FollowPlate();
  void FollowStatusFlag();
  // The zoom bars at position 0, range 0, page 1, disabled.
  void ClearZoomBars();
  // The digital zoom's origin centred on the frame at the zoom level.
  void CentreZoomOrigin();
  void SetButtonEnabled(wxWindow* button, bool enabled);

  // The actions of the buttons.
  void Capture();
  void StartContinuous();
  // Ends a continuous series: timer stopped, its level restored.
  void EndSeries();
  void LightPressed();
  void UVPressed();
  void ExposureDown();
  void ExposureUp();
  void StepExposure(int step);
  void ZoomOut();
  void ZoomIn();
  void OpenSettings();
  void OpenReview();
  void OnSerialText(wxCommandEvent& event);

  // The serial read when the field was revealed.
  wxString m_revealedSerial;
  // The newest capture's preview, loaded for the thumbnail.
  wxImage m_thumbnailSource;

  wxDECLARE_EVENT_TABLE();
};

// The one capture screen; set by its constructor, cleared by its
// destructor.
extern KMPanelCapture* gPanelCapture;

}  // namespace km
