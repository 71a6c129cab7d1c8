// The display-level control of the image review screen: the histogram of
// the current mono image over a grey ramp, with a lower and an upper level
// marker that the finger drags. Its own worker thread rebuilds the
// histogram every 500 ms and, in automatic mode, moves the levels to the
// 0.2 % tails; the owner reads the levels whenever it renders.
//
// Levels are fractions of the 16-bit full scale (0.0 is 0, 1.0 is 65535)
// for the owner, and ratios within the visible range for the markers:
// level = visibleStart + (visibleEnd - visibleStart) x ratio.
//
// Threads: the worker works on copies made under imageLock and hands its
// pictures (plot and ramp) over under pictureLock; the toolkit is called on
// the GUI thread only, where the 1000 ms timer turns the plot into a bitmap
// and repaints. The levels, the visible range, the statistics, the scale
// and the flags are atomic words: each reader sees the old or the new value.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "KMThread.h"
#include "image/image.h"

namespace km {

// Layouts of the control.
enum : int32_t {
  CONTRAST_MODE_COMPACT = 0,       // the data bar alone
  CONTRAST_MODE_COMPACT_RAMP = 1,  // the data bar over the ramp with handles
  CONTRAST_MODE_FULL = 2,          // the histogram over the ramp with handles
};

class wxContrastAdj : public wxPanel, public wxThreadAdv {
 public:
  wxContrastAdj(wxWindow* parent, const wxPoint& position, const wxSize& size);
  // Stops the worker and waits for its end before anything is released.
  ~wxContrastAdj() override;

  // Takes a copy of a 1-channel image; any other image is ignored and the
  // previous one stays. No repaint. Any thread.
  void SetImage(const wxImage& image);
  // The levels as full-scale fractions.
  float GetLower() const;
  float GetUpper() const;
  // A level as a full-scale fraction: its ratio within the visible range
  // (the fraction itself when the range has no width), limited to 0 .. 1
  // and then to the other level. No repaint; automatic mode stays.
  void SetLower(float fraction);
  void SetUpper(float fraction);

  // Asks the worker to run a pass now instead of at the end of its wait;
  // returns a ticket that PassDone reports once a pass begun after the
  // request has ended. GUI thread.
  uint64_t RequestPass();
  bool PassDone(uint64_t ticket) const { return m_passesDone.load() >= ticket; }

  // Every 1000 ms: the plot becomes a bitmap, the control repaints.
  void OnTimer(wxTimerEvent& event);
  // Paints the whole control for the current mode.
  void Draw(wxDC& dc);

  void ThreadMain() override;

  // The worker's pictures and counts.
  wxImage columnImage;  // histogram columns before scaling
  wxImage plotImage;    // the histogram at plot size (pictureLock)
  wxBitmap plotBitmap;  // made from plotImage on the GUI thread
  wxImage rampImage;    // the grey ramp at bar size (pictureLock)
  std::array<wxBitmap, 2> handleBitmaps;  // lower "op_l", upper "op_r"
  std::vector<uint32_t> histogram;
  std::atomic<int32_t> runState{RunRunning};
  wxTimer repaintTimer;
  std::atomic<float> lowerRatio{0.0f};
  std::atomic<float> upperRatio{1.0f};
  std::array<wxRect, 2> handleRects;
  std::atomic<float> visibleStart{0.0f};
  std::atomic<float> visibleEnd{1.0f};
  std::atomic<float> tailLow{0.0f};
  std::atomic<float> tailHigh{1.0f};
  std::atomic<float> dataMin{0.0f};
  std::atomic<float> dataMax{1.0f};
  int32_t dragHandle = -1;  // -1 none, 0 lower, 1 upper
  wxPoint grabOffset{0, 0};
  bool mouseCaptured = false;
  wxBitmap backBuffer;
  wxMemoryDC bufferDC;
  std::atomic<bool> logScale{false};
  std::atomic<bool> autoLevel{true};
  // 10 / the gamma slider's value, kept by the contrast panel.
  std::atomic<float> gamma{1.0f};
  // The count that fills the plot height.
  std::atomic<uint32_t> yScaleMax{1};
  // The largest display count of the last pass.
  std::atomic<uint32_t> countMax{0};
  // The owner's screen is live; the worker works only while it is set.
  std::atomic<bool> active{false};
  RecursiveMutex imageLock;
  std::atomic<bool> invert{false};
  wxImage rampSource;  // 256 x 1: entry i is the grey of ramp position i
  bool rampShownInvert = false;
  float rampShownLower = 0.0f;
  float rampShownUpper = 1.0f;
  RecursiveMutex pictureLock;
  const int32_t fullScale = 65535;
  wxImage sourceImage;  // imageLock
  std::atomic<int32_t> displayMode{CONTRAST_MODE_FULL};
  std::atomic<bool> handlesShown{true};

 private:
  // One pass of the worker.
  void Pass();
  // The 500 ms wait between passes; ends early for a stop or a request.
  void WaitBetweenPasses();
  // Takes over the window state the worker reads: shown (with its parent)
  // and the width. GUI thread.
  void MirrorWindowState();
  int PlotWidth();
  // Where the handles stand: lower at trunc(plot width x ratio), upper 33
  // further right.
  void PlaceHandles(int y);
  void DrawHandles(wxDC& dc);
  void DrawDataBar(wxDC& dc, int y, int height, int width);
  void DrawFull(wxDC& dc, const wxSize& size);
  void DrawCompactRamp(wxDC& dc, const wxSize& size);
  void DrawCompact(wxDC& dc, const wxSize& size);
  void ReleaseHeldCapture();

  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnEnterWindow(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnShowOrSize(wxEvent& event);

  // The worker's copy of the image, reused between passes.
  wxImage m_passImage;
  // Window state for the worker (MirrorWindowState).
  std::atomic<bool> m_shown{false};
  std::atomic<int> m_width{0};
  // Pass requests and the passes that served them.
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
  bool m_passRequested = false;
  std::atomic<uint64_t> m_requests{0};
  std::atomic<uint64_t> m_passesDone{0};
};

}  // namespace km
