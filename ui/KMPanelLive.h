// The live camera preview of the capture screen and the factory panels: a
// panel with a worker that grabs preview frames while its owner lets it
// run, performs the autofocus sweep and the centre/corner contrast (MTF)
// measurement on request, hands every raw frame to its owner, corrects and
// crops the frame for display and maps it into an RGB picture that a 100 ms
// timer repaints. The owner may draw over the picture (DrawLiveOverlay) and
// look at each raw frame on the worker (OnLiveFrame).
//
// The worker touches no window: the panel mirrors its enable state and its
// view size into values the worker reads. Destroying the panel (on the
// main thread) stops the worker and waits for its end.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "KMThread.h"
#include "image/image.h"
#include "widgets/KMPanelBase.h"

namespace km {

// The lock shared by all live views around the conversion of a frame for
// display: two live views never convert at the same time.
wxMutex& LiveHandOffMutex();

// The text the MTF file names the cabinet by when the board has no serial:
// the capture screen's serial field, which the screen copies here (a worker
// reads no control).
void SetLiveSerialFallback(const wxString& serial);
wxString LiveSerialFallback();

// The capture screen's correction (RunImageCorrection, full or not) of a
// frame into a temporary image of its size and format, whose result then
// replaces the frame.
void CorrectFrame(wxImage& frame, bool full);

// The autofocus sweep's choice: the best score so far and where it was.
// The first frame of a sweep always counts, so that the choice lies in the
// window even when no frame could be scored.
struct FocusSweepBest {
  int score = -1;
  int position = -1;
  // A score above the best replaces it; of equal scores the first stays.
  void Offer(int frameScore, int framePosition) {
    if (position < 0 || frameScore > score) {
      score = frameScore;
      position = framePosition;
    }
  }
};

class KMPanelLive : public wxPanel, public wxThreadAdv {
 public:
  // Timings of the worker (on the replaceable clock) and of the repaint.
  static constexpr uint32_t FramePauseMs = 100;
  static constexpr uint32_t GrabRetryMs = 33;
  static constexpr uint32_t SweepRetryMs = 200;
  static constexpr uint32_t DisabledPauseMs = 1000;
  static constexpr int RefreshMs = 100;
  // The sweep scores the centre of a 640 x 480 copy of the frame.
  static constexpr int FocusWidth = 640;
  static constexpr int FocusHeight = 480;
  static const wxRect FocusRect;  // x 120, y 90, 400 x 300
  // Size of each of the four MTF rectangles, in frame pixels.
  static constexpr int MtfRectWidth = 70;
  static constexpr int MtfRectHeight = 60;

  // A child of the parent (id -1, tab traversal, no border, name "panel");
  // the owner receives OnLiveFrame and DrawLiveOverlay. The worker starts
  // at once, paused until live running is set.
  KMPanelLive(wxWindow* parent, const wxPoint& position, const wxSize& size, KMPanelBase* owner);
  ~KMPanelLive() override;

  // Converts a frame for display (resample to the view, map, copy into the
  // shown picture under the picture lock, raise new picture) under the
  // hand-off lock. The worker calls it; any thread may.
  void PushLiveFrame(const wxImage& frame);

  // Stops the worker and waits until it has ended; nothing when it has.
  void StopThread();
  bool IsThreadEnded() const { return m_runState.load() == RunEnded; }

  // A copy of the picture the paint handler draws.
  wxImage ShownPicture();
  // The four MTF rectangles in frame and in view coordinates (worker's
  // values; read them while the worker is paused).
  const wxRect* MtfRects() const { return m_mtfRects; }
  const wxRect* MtfViewRects() const { return m_mtfViewRects; }

  // Written directly by owners.
  std::atomic<bool> liveRunning{false};
  // Raised by every hand-off, lowered by the refresh timer.
  std::atomic<bool> newPicture{true};
  // Frames handed to the display, and the rate of the last one.
  std::atomic<int32_t> frameCount{0};
  std::atomic<int32_t> framesPerSecond{0};
  // The MTF measurement (the capture screen's toggle), its exposure search
  // done, and the request to write the measurement to the MTF folder.
  std::atomic<bool> mtfOn{false};
  std::atomic<bool> exposureSettled{false};
  std::atomic<bool> mtfSaveRequest{false};
  // Where the MTF file goes (set before raising the request).
  wxString mtfFolder;
  // The four contrast values, their mean and the largest value since the
  // view was built.
  std::atomic<float> mtfValue[4] = {{0.0f}, {0.0f}, {0.0f}, {0.0f}};
  std::atomic<float> averageMtf{0.0f};
  std::atomic<float> maximumMtf{0.0f};
  // The blinking waiting sign at the top right.
  bool waitingPhase = false;
  std::atomic<bool> waitingOn{false};

 private:
  void ThreadMain() override;
  // One step of the autofocus sweep; false when the worker is to stop.
  bool SweepStep(FocusSweepBest& best);
  // Grabs a preview into the frame, again every retryMs until it works;
  // false when the worker is asked to stop first.
  bool GrabUntilDone(uint32_t retryMs);
  void MeasureMtf();
  void SaveMtf();
  // The frame through the correction flow and the display crop.
  void PrepareForDisplay();
  // The last frame, resampled and mapped again (paused).
  void RenderPaused();
  // Resample, map and copy into the shown picture, under the hand-off lock.
  void Render(const wxImage& frame, bool fine);
  // Sleeps in short steps; false when the worker is asked to stop meanwhile.
  bool Pause(uint32_t ms);
  bool Stopping() const { return m_runState.load() == RunStopRequested; }

  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnMouse(wxMouseEvent&) {}
  void OnEraseBackground(wxEraseEvent&) {}
  void DoEnable(bool enable) override;
  // The view buffer at the client size, selected into the memory context.
  void MakeViewBuffer();

  wxBitmap m_waiting;
  wxBitmap m_viewBuffer;
  wxMemoryDC m_memoryDC;
  wxTimer m_refreshTimer;
  std::atomic<int32_t> m_runState{RunStopRequested};
  wxImage m_frame;
  wxImage m_focusPicture;
  wxImage m_viewMono;
  wxImage m_viewColour;
  wxImage m_shown;
  RecursiveMutex m_pictureLock;
  KMPanelBase* m_owner;
  wxRect m_mtfRects[4];
  wxRect m_mtfViewRects[4];
  // Mirrors of the window for the worker.
  std::atomic<bool> m_enabled{true};
  std::atomic<int> m_viewWidth{0};
  std::atomic<int> m_viewHeight{0};

  wxDECLARE_EVENT_TABLE();
};

}  // namespace km
