// The frame the four factory procedure panels share: the live camera view,
// the column of the plate indicator with the Iris, Zoom, Focus and Filter
// buttons, the exposure stepper with Exit below the view, and one action
// button in the bottom right corner. The frame builds the controls, runs
// the entry and leave steps each panel puts together in its own order,
// keeps one lens dialog open at a time, follows the plate with the
// indicator and applies the exposure arrows' rule. Each procedure panel
// adds its action, its timer work and, for the two with a worker, the
// worker loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "KMThread.h"
#include "widgets/KMPanelBase.h"
#include "widgets/wxButtonFix.h"

namespace km {

class KMPanelLive;
class KMDialogSetupIris;
class KMDialogSetupZoom;
class KMDialogSetupFocus;

// Where the frame's controls stand.
constexpr int FactoryColumnX = 939;
constexpr int FactoryColumnButton = 85;
constexpr int FactoryBottomY = 610;
// The live view keeps the preview's aspect in the 939 x 610 area left of
// the column and above the bottom row, centred in it.
constexpr int FactoryViewAreaWidth = 939;
constexpr int FactoryViewAreaHeight = 610;
// The frame's timer period.
constexpr int FactoryFrameTimerMs = 100;

// The live view's rectangle in the panel: 869 x 610 at (35, 0).
wxRect FactoryLiveViewRect();

// The plate indicator's text for a plate the IO board reports: "UV", "White",
// "RGB" or "CR"; null for any other code.
const char* FactoryPlateLabel(int32_t plate);

// How long a zoom step of an analysis has waited for its sweep and its lens,
// on the device clock, against ZoomStepTimeLimitMs of the focus range and
// the preview exposure in force when the step began. Its words are atomic:
// a worker starts steps while the main thread reads them.
class ZoomStepWatch {
 public:
  void Start();
  bool Expired() const;
  uint32_t LimitMs() const { return m_limitMs.load(); }

 private:
  std::atomic<uint32_t> m_startMs{0};
  std::atomic<uint32_t> m_limitMs{0};
};

class KMPanelFactoryFrame : public KMPanelBase {
 public:
  ~KMPanelFactoryFrame() override;

  // Stops the live view's worker.
  void StopWorkers() override;

  // The button handler: the action button goes to OnAction, the other
  // buttons get the frame's reactions.
  void OnButton(wxCommandEvent& event);
  // The timer handler: the plate indicator, then OnTick.
  void OnTimer(wxTimerEvent& event);

  bool IsTimerRunning() const { return timer.IsRunning(); }
  // Whether the live view grabs.
  bool IsLiveRunning() const;

  // The controls, in the order they are built.
  wxButtonFix* plateButton = nullptr;
  wxButtonFix* irisButton = nullptr;
  wxButtonFix* zoomButton = nullptr;
  wxButtonFix* focusButton = nullptr;
  wxButtonFix* filterButton = nullptr;
  wxButtonFix* exposureDownButton = nullptr;
  wxButtonFix* exposureLabel = nullptr;
  wxButtonFix* exposureUpButton = nullptr;
  wxButtonFix* exitButton = nullptr;
  KMPanelLive* liveView = nullptr;
  // "Analyze" or "Run"; none on the camera alignment panel.
  wxButtonFix* actionButton = nullptr;
  // The panel's copy of the preview exposure level.
  int32_t exposureLevel = 5;
  // The open lens dialog of each lens, or none; the panel owns them.
  KMDialogSetupIris* irisDialog = nullptr;
  KMDialogSetupZoom* zoomDialog = nullptr;
  KMDialogSetupFocus* focusDialog = nullptr;

 protected:
  // Builds the controls (the action button only with a label) and sets the
  // colours.
  KMPanelFactoryFrame(wxWindow* parent, const wxString& actionLabel);

  // The entry steps in their order: live running; factory focus mode on
  // (with factoryFocus); the exposure level and its label; the arrows;
  // epi-white light (with epiWhite); the lens and filter labels; the timer.
  void EnterFrame(bool factoryFocus, bool epiWhite);
  // The leave steps: the lens dialogs closed, live running off; factory
  // focus mode off and both focus tables saved (with factoryFocus); the
  // timer stopped.
  void LeaveFrame(bool factoryFocus);

  // Entry steps.
  void SetLiveRunning(bool running);
  // g_iExposureLevel into the panel's level, its text into the label.
  void TakeExposureLevel();
  // Down enabled exactly when the level is not 0, up when it is not 23;
  // only what differs changes.
  void ApplyArrowRule();
  // "Iris\n%d", "Zoom\n%d", "Focus\n%d" and "Filter\n" with the slot's name.
  void WriteLensLabels();
  void StartTimer();
  // Leave steps: each lens button released, its dialog closed; the timer.
  void CloseLensDialogs();
  void StopTimer();

  // The Filter button shows the wanted slot's name.
  void WriteFilterLabel();
  void WriteZoomAndFocusLabels();
  // Disables the lens button, closing its dialog first when it has one.
  void DisableLensButton(wxButtonFix* button);
  // What an analysis locks: Exit, the lens buttons (their dialogs closed),
  // Filter and the exposure arrows; and what its end gives back: Analyze,
  // Exit, Zoom, Focus, Filter and the arrows by their rule (Iris stays
  // disabled).
  void LockForAnalysis();
  void UnlockAfterAnalysis();

  // True when the lens reports ready now; false also while a grab holds
  // the camera, so that the main thread never waits for a frame.
  static bool IsLensReadyNow();

  // The panel's action (its button's click).
  virtual void OnAction() {}
  // The panel's timer work after the plate indicator.
  virtual void OnTick() {}

  wxTimer timer;

 private:
  void OnLensButton(wxButtonFix* button);
  void OnFilterButton();
  void StepExposure(int step);
  // The lens button's dialog closed and forgotten, the button released.
  void CloseLensDialog(wxButtonFix* button);
  void UpdatePlateIndicator();

  wxDECLARE_EVENT_TABLE();
};

// The frame of the two procedures with a worker loop of their own (the
// lens-distortion table and the EMI test): the worker runs from the panel's
// construction until the panel is stopped. Its loop tests the run state on
// every pass and within its pauses; StopWorkers ends and joins it, then the
// live view's worker.
class KMPanelFactoryWorkerFrame : public KMPanelFactoryFrame, public KMThread {
 public:
  ~KMPanelFactoryWorkerFrame() override;
  void StopWorkers() override;
  // True while the worker loop runs.
  bool IsWorkerRunning() const { return m_runState.load() == RunRunning; }

 protected:
  KMPanelFactoryWorkerFrame(wxWindow* parent, const wxString& actionLabel);
  // The derived constructor's last step: the worker may run from here on.
  void StartWorker();
  // False once a stop is requested.
  bool KeepRunning() const { return m_runState.load() == RunRunning; }
  // Sleeps about that long on the device clock, in slices, and returns
  // early when a stop is requested; false then.
  bool Pause(uint32_t ms) const;
  // The loop's end: the worker's last act.
  void WorkerEnded() { m_runState.store(RunEnded); }
  // Runs the work (a full-frame capture) with the live view paused on its
  // last frame: its next preview grab would abort the capture. The live
  // view runs again afterwards when it ran before.
  void RunWithLivePaused(const std::function<void()>& work);

 private:
  std::atomic<int32_t> m_runState{RunStopRequested};
};

// Source name of the factory panels' log lines.
constexpr const char FactoryLogSource[] = "factory/KMPanelFactoryFrame";

}  // namespace km
