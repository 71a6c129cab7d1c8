/*
 * Runs a camera preview that a worker thread fills and the window thread paints. The worker grabs
 * into m_frame, lets the owner see the raw frame, corrects and crops it in place, and Render then
 * resamples and colours it into m_shown. The refresh timer finds newPicture raised and asks for a
 * repaint, and OnPaint composes picture, overlay and waiting sign in a memory bitmap before
 * copying it to the screen. Where both locks are needed, the hand-off lock is taken before the
 * picture lock.
 */
#include "ui/KMPanelLive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <wx/dcclient.h>
#include <wx/font.h>

#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMDefine.h"
#include "KMFrameGeometry.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMUSBIOBoard.h"
#include "alg/FactoryProcessTest.h"
#include "alg/LensCorrection.h"
#include "data/KMState.h"
#include "image/imagedraw.h"
#include "ui/KMCaptureGeometry.h"
#include "ui/KMImageProcess.h"
#include "widgets/KMWidgetKit.h"

namespace km {

namespace {

constexpr char Source[] = "ui/KMPanelLive";

// The longest single sleep of the worker: a stop request is seen within it.
constexpr uint32_t PauseStepMs = 100;

// The mutex and the string below are allocated once and not deleted, so a thread still running
// while static objects are destroyed can go on using them.
std::mutex& SerialFallbackMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

wxString& SerialFallback() {
  static wxString* serial = new wxString;
  return *serial;
}

}  // namespace

// Centred in the 640 x 480 focus picture: (640 - 400) / 2 = 120 and (480 - 300) / 2 = 90. A change
// of FocusWidth or FocusHeight needs new values here.
const wxRect KMPanelLive::FocusRect(120, 90, 400, 300);

// Recursive, so a thread that already holds the lock can push a frame, where Render takes it
// again, without blocking itself.
wxMutex& LiveHandOffMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex;
  return *mutex;
}

// Clone gives the stored text a buffer of its own, so that the setter's string and a reader's copy
// share no data once the lock is released.
void SetLiveSerialFallback(const wxString& serial) {
  std::lock_guard<std::mutex> lock(SerialFallbackMutex());
  SerialFallback() = serial.Clone();
}

wxString LiveSerialFallback() {
  std::lock_guard<std::mutex> lock(SerialFallbackMutex());
  return SerialFallback().Clone();
}

// When the correction leaves no valid picture the frame stays as it was, and the caller goes on
// with the uncorrected one.
void CorrectFrame(wxImage& frame, bool full) {
  wxImage corrected;
  corrected.Create(frame.GetWidth(), frame.GetHeight(), false, frame.GetChannels(), frame.GetBits());
  RunImageCorrection(frame, corrected, full);
  if (corrected.IsOk()) frame = corrected;
}

wxBEGIN_EVENT_TABLE(KMPanelLive, wxPanel)
  EVT_PAINT(KMPanelLive::OnPaint)
  EVT_SIZE(KMPanelLive::OnSize)
  EVT_TIMER(wxID_ANY, KMPanelLive::OnTimer)
  EVT_LEFT_DOWN(KMPanelLive::OnMouse)
  EVT_LEFT_UP(KMPanelLive::OnMouse)
  EVT_MOTION(KMPanelLive::OnMouse)
  EVT_MOUSEWHEEL(KMPanelLive::OnMouse)
  EVT_ERASE_BACKGROUND(KMPanelLive::OnEraseBackground)
wxEND_EVENT_TABLE()

KMPanelLive::KMPanelLive(wxWindow* parent, const wxPoint& position, const wxSize& size,
                         KMPanelBase* owner)
    : wxPanel(parent, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      m_refreshTimer(this, wxID_ANY),
      m_owner(owner) {
  wxImage waiting;
  if (LoadControlPicture(ControlImagePath("waiting"), waiting)) m_waiting = ToBitmap(waiting);
  wxFont font = GetFont();
  font.SetPointSize(14);
  font.SetWeight(wxFONTWEIGHT_BOLD);
  SetFont(font);
  m_frame.Create(PreviewWidth, PreviewHeight, true, 1, 8);
  // A size of 0 or the default -1 becomes 1, since a bitmap needs at least one pixel each way.
  const wxSize view(std::max(size.x, 1), std::max(size.y, 1));
  m_viewMono.Create(view.x, view.y, true, 1, 8);
  m_shown.Create(view.x, view.y, true, 3, 8);
  m_viewBuffer.Create(view.x, view.y);
  m_memoryDC.SelectObject(m_viewBuffer);
  m_viewWidth.store(view.x);
  m_viewHeight.store(view.y);

  // m_runState begins as RunStopRequested, so it must say running before m_start is raised;
  // ThreadMain would otherwise leave its loop at the first test.
  m_runState.store(RunRunning);
  {
    AutoMutex lock(m_pictureLock);
    if (m_shown.IsOk()) memset(m_shown.GetData(), 0, size_t(m_shown.GetDataSize()));
  }
  m_start.store(true);
  m_refreshTimer.Start(RefreshMs, wxTIMER_CONTINUOUS);
}

KMPanelLive::~KMPanelLive() {
  // The worker uses this object's images and locks, so it has to end before any member is
  // destroyed. The bitmap is deselected because it must not go while a device context still holds
  // it.
  StopThread();
  m_refreshTimer.Stop();
  m_memoryDC.SelectObject(wxNullBitmap);
}

void KMPanelLive::StopThread() { StopWorker(m_runState); }

// A wait of 250 ms is slept as 100, 100 and 50, with a look at the stop request before each step.
bool KMPanelLive::Pause(uint32_t ms) {
  while (ms > 0 && !Stopping()) {
    const uint32_t step = std::min(ms, PauseStepMs);
    SleepMs(step);
    ms -= step;
  }
  return !Stopping();
}

// Stop, enable state and live running are tested in that order on each pass. Ending live running
// drops the sweep's best, so the next sweep chooses afresh, whereas a disabled panel just waits
// and keeps it.
void KMPanelLive::ThreadMain() {
  FocusSweepBest best;
  bool sweeping = false;
  while (!Stopping()) {
    if (!m_enabled.load()) {
      Pause(DisabledPauseMs);
      continue;
    }
    if (!liveRunning.load()) {
      sweeping = false;
      if (m_frame.IsOk()) RenderPaused();
      Pause(FramePauseMs);
      continue;
    }
    const uint32_t start = GetTickMs();
    if (g_bAutoFocus.load()) {
      if (!sweeping) best = FocusSweepBest();
      sweeping = true;
      // SweepStep returns false only on a stop request, so leaving the loop here loses no retry.
      if (!SweepStep(best)) break;
    } else {
      sweeping = false;
      if (!KMHwIF::Capture(1, m_frame, true, false)) {
        Pause(GrabRetryMs);
        continue;
      }
      // Measuring and the owner's look come before PrepareForDisplay, which overwrites m_frame
      // with the corrected and cropped picture.
      if (mtfOn.load()) MeasureMtf();
      if (m_owner) m_owner->OnLiveFrame(m_frame);
    }
    PrepareForDisplay();
    // At least 1 ms, so the division below cannot be by zero. A frame that took 40 ms to grab and
    // prepare gives a rate of 25; rendering and the pause are not counted.
    const uint32_t elapsed = std::max<uint32_t>(GetTickMs() - start, 1);
    framesPerSecond.store(int32_t(1000.0 / double(elapsed)));
    frameCount.fetch_add(1);
    PushLiveFrame(m_frame);
    Pause(FramePauseMs);
  }
  m_runState.store(RunEnded);
}

// A grab that succeeds after a stop was requested still gives false, so the caller does not start
// work on that frame.
bool KMPanelLive::GrabUntilDone(uint32_t retryMs) {
  while (!KMHwIF::Capture(1, m_frame, true, false)) {
    if (!Pause(retryMs)) return false;
  }
  return !Stopping();
}

// Each call handles one focus position: move the motor to g_iFocus, grab, score, then advance by
// one. The move must precede the grab, or the score would be booked to the wrong position. With
// g_iFocusHigh at 30, the frame scored at 30 is the last.
bool KMPanelLive::SweepStep(FocusSweepBest& best) {
  KMHwIF::MoveFocus();
  if (!GrabUntilDone(SweepRetryMs)) return false;
  if (m_owner) m_owner->OnLiveFrame(m_frame);
  m_focusPicture.ResampleNearest(m_frame, FocusWidth, FocusHeight, 8);
  const int score = int(SharpnessScore(m_focusPicture, FocusRect.x, FocusRect.y, FocusRect.width,
                                       FocusRect.height));
  const int32_t focus = g_iFocus.load();
  best.Offer(score, focus);
  if (focus >= g_iFocusHigh.load()) {
    // The sweep's end: the best position is stored for this zoom step and
    // plate, and the motor goes there before the sweep counts as done.
    g_iFocus.store(best.position);
    best = FocusSweepBest();
    KMHwIF::StoreFocusForZoom();
    KMHwIF::MoveFocus();
    g_bAutoFocus.store(false);
  } else {
    g_iFocus.store(focus + 1);
  }
  return true;
}

void KMPanelLive::MeasureMtf() {
  const int width = m_frame.GetWidth();
  const int height = m_frame.GetHeight();
  if (width <= 0 || height <= 0) return;
  // With a firmware version of 0 no exposure search is made. Otherwise each frame does one search
  // step, and no contrast is measured until a step passes.
  if (g_fCameraFWVersion.load() == 0.0f) exposureSettled.store(true);
  if (!exposureSettled.load()) {
    SampleRect search;
    // Multiplying before dividing keeps the integer percentages exact enough: a 2000 x 1600 frame
    // gives a 100 x 80 rectangle at (700, 128).
    search.x = width * 35 / 100;
    search.y = height * 8 / 100;
    search.width = width * 5 / 100;
    search.height = height * 5 / 100;
    int32_t exposureMs = 0;
    if (ExposureSearchStep(m_frame, search, g_iExposureLevel.load(), exposureMs) == TEST_PASS) {
      exposureSettled.store(true);
    }
  }
  if (!exposureSettled.load()) return;

  const double scaleX = double(m_viewWidth.load()) / double(width);
  const double scaleY = double(m_viewHeight.load()) / double(height);
  const int cx = width / 2;
  const int cy = height / 2;
  // Upper left, upper right, lower left and lower right, as offsets from the frame's centre. For
  // 640 x 480 the first is (320 - 83, 240 - 95) = (237, 145). All four fit in any frame of 476 x
  // 240 or more.
  const wxPoint corners[4] = {{cx - 83, cy - 95}, {cx + 168, cy - 95}, {cx - 175, cy + 60},
                              {cx + 77, cy + 60}};
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    m_mtfRects[i] = wxRect(corners[i].x, corners[i].y, MtfRectWidth, MtfRectHeight);
    // With a view half as wide as the frame, x 237 becomes 118, the fraction being cut off.
    m_mtfViewRects[i] = wxRect(int(corners[i].x * scaleX), int(corners[i].y * scaleY),
                               int(MtfRectWidth * scaleX), int(MtfRectHeight * scaleY));
    SampleRect rect;
    rect.x = corners[i].x;
    rect.y = corners[i].y;
    rect.width = MtfRectWidth;
    rect.height = MtfRectHeight;
    float value = 0.0f;
    ContrastMetric(m_frame, rect, value, true);
    mtfValue[i].store(value);
    sum += value;
    if (value > maximumMtf.load()) maximumMtf.store(value);
  }
  averageMtf.store(sum / 4.0f);
  if (mtfSaveRequest.load()) SaveMtf();
}

// Runs from MeasureMtf, so a request raised during the exposure search waits until values exist.
// The file is opened for appending, and each request adds its own heading and value lines.
void KMPanelLive::SaveMtf() {
  const wxString folder = mtfFolder.Clone();
  if (!m_frame.SaveFile(folder + "/MTF_Preview.tif")) {
    WriteLog(LOG_ERROR, Source, __LINE__, "MTF preview not saved in %s", ToCString(folder));
  }
  wxString serial;
  KMUSBIOBoard::GetSerialNo(serial);
  // The board's serial comes first, then the text the screen copied, then a fixed name, so the
  // file name is not empty.
  if (serial.empty()) serial = LiveSerialFallback();
  if (serial.empty()) serial = "NoSerielNumber";
  const wxString path = folder + "/" + SafePathComponent(serial) + ".csv";
  if (FILE* file = fopen(path.utf8_str(), "a")) {
    const std::string text =
        FormatCLocale("Seriel Number:,%s\n", static_cast<const char*>(serial.utf8_str())) +
        "MTF_1,MTF_2,MTF_3,MTF_4,Max MTF,Average MTF,Exposure Time\n" +
        FormatCLocale("%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%d\n", double(mtfValue[0].load()),
                      double(mtfValue[1].load()), double(mtfValue[2].load()),
                      double(mtfValue[3].load()), double(maximumMtf.load()),
                      double(averageMtf.load()), int(g_iExposureLevel.load())) +
        "\n";
    if (fputs(text.c_str(), file) < 0) {
      WriteLog(LOG_ERROR, Source, __LINE__, "MTF file %s not written", ToCString(path));
    }
    fclose(file);
  }
  // Lowered after a failed write too: a request gets one attempt and is not repeated on every
  // frame.
  mtfSaveRequest.store(false);
}

// Correction applies at any firmware version, the crop only at a version other than 0. A crop that
// yields no valid picture leaves the whole frame in place.
void KMPanelLive::PrepareForDisplay() {
  if (g_bCorrection.load()) CorrectFrame(m_frame, false);
  if (g_fCameraFWVersion.load() == 0.0f) return;
  const wxRect crop = LiveCropRect(m_frame.GetWidth(), m_frame.GetHeight(), KMUSBIOBoard::GetLight(),
                                   mtfOn.load(), g_ucBoardModelID.load(), true);
  const wxImage cut = m_frame.GetSubImage(crop);
  if (cut.IsOk()) m_frame = cut;
}

// The flag goes up after the picture is complete, so the repaint it triggers finds the new
// content.
void KMPanelLive::PushLiveFrame(const wxImage& frame) {
  Render(frame, g_bStatusFlag.load());
  newPicture.store(true);
}

void KMPanelLive::RenderPaused() { Render(m_frame, false); }

// The hand-off lock also guards m_viewMono and m_viewColour, since frames may be pushed from
// several threads. The picture lock is taken just for the final copy, so painting does not wait
// for the resampling.
void KMPanelLive::Render(const wxImage& frame, bool fine) {
  AutoMutex handOff(LiveHandOffMutex());
  const int width = m_viewWidth.load();
  const int height = m_viewHeight.load();
  if (width <= 0 || height <= 0 || !frame.IsOk()) return;
  const bool resampled = fine ? m_viewMono.ResampleNearestFine(frame, width, height, 8)
                              : m_viewMono.ResampleBilinearWide(frame, width, height, 8);
  if (!resampled) return;
  if (!MapMonoToRgb(m_viewMono, m_viewColour, g_bInvert.load(), g_bSaturation.load(), 0.0f, 1.0f)) {
    return;
  }
  AutoMutex lock(m_pictureLock);
  if (!m_shown.Create(m_viewColour.GetWidth(), m_viewColour.GetHeight(), false,
                      m_viewColour.GetChannels(), m_viewColour.GetBits())) {
    return;
  }
  memcpy(m_shown.GetData(), m_viewColour.GetData(), size_t(m_viewColour.GetDataSize()));
}

wxImage KMPanelLive::ShownPicture() {
  AutoMutex lock(m_pictureLock);
  return m_shown.Copy();
}

void KMPanelLive::OnTimer(wxTimerEvent&) {
  // The toolkit tells a window of its own enable changes only; a parent's
  // (which disables this window as well) is picked up here.
  m_enabled.store(IsEnabled());
  // Exchange reads and lowers the flag in one step; a frame arriving right after it raises the
  // flag again for the next tick.
  if (newPicture.exchange(false)) Refresh(false);
}

// The old bitmap must be deselected before it is recreated. The mirrored sizes change last, and
// the worker picks them up at its next Render.
void KMPanelLive::MakeViewBuffer() {
  const wxSize client = GetClientSize();
  const int width = std::max(client.x, 1);
  const int height = std::max(client.y, 1);
  m_memoryDC.SelectObject(wxNullBitmap);
  m_viewBuffer.Create(width, height);
  m_memoryDC.SelectObject(m_viewBuffer);
  m_viewWidth.store(width);
  m_viewHeight.store(height);
}

void KMPanelLive::OnSize(wxSizeEvent& event) {
  MakeViewBuffer();
  event.Skip();
}

void KMPanelLive::OnPaint(wxPaintEvent&) {
  // The paint context must be made even when nothing is drawn, because it is what marks the area
  // as repainted.
  wxPaintDC dc(this);
  if (!m_memoryDC.IsOk()) return;
  {
    AutoMutex lock(m_pictureLock);
    DrawImage(m_memoryDC, m_shown, 0, 0, false);
  }
  if (m_owner) m_owner->DrawLiveOverlay(m_memoryDC);
  if (waitingOn.load()) {
    if (waitingPhase && m_waiting.IsOk()) {
      m_memoryDC.DrawBitmap(m_waiting, GetClientSize().x - m_waiting.GetWidth(), 0);
    }
    // The phase flips once per paint, so the blinking follows the rate of repaints and has no
    // timer of its own.
    waitingPhase = !waitingPhase;
  }
  dc.Blit(0, 0, m_viewBuffer.GetWidth(), m_viewBuffer.GetHeight(), &m_memoryDC, 0, 0);
}

void KMPanelLive::DoEnable(bool enable) {
  wxPanel::DoEnable(enable);
  m_enabled.store(enable);
}

}  // namespace km
