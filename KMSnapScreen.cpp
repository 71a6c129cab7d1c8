#include "KMSnapScreen.h"

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/gdicmn.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "KMLog.h"
#include "data/KMState.h"
#include "image/image.h"
#include "image/jpeghandler.h"
#include "image/toolkitbridge.h"

namespace km {

namespace KMSnapScreen {

std::atomic<bool> streamMode{false};

namespace {

const char* const Source = "KMSnapScreen";
using Steady = std::chrono::steady_clock;
constexpr size_t RgbBufferSize = size_t(ScreenWidth) * ScreenHeight * 3;
constexpr auto GrabInterval = std::chrono::milliseconds(1000 / MaxGrabsPerSecond);
// How often an idle thread looks whether a browser started viewing.
constexpr auto IdlePoll = std::chrono::milliseconds(20);

#ifdef KM_CABINET
constexpr bool ClickDeliveryDefault = true;
#else
constexpr bool ClickDeliveryDefault = false;
#endif

// One copy of the screen asked of the main thread; the thread that asked
// gives it up when it waits too long or is stopped.
struct CopyRequest {
  bool done = false;
  bool ok = false;
  bool abandoned = false;
};

struct State {
  // The thread's waits (the pace, the main thread's copy) and its stop.
  std::mutex waitLock;
  std::condition_variable wake;
  bool stopping = false;
  // One grab at a time.
  std::mutex grabLock;

  std::atomic<KMSnapScreenThread*> thread{nullptr};
  std::atomic<bool> firstGrabPending{false};
  std::atomic<bool> released{true};

  // Main thread only: the target of the screen copy and its conversion.
  std::unique_ptr<wxBitmap> bitmap;
  wxImage image;  // read by the grabbing thread once the copy is done

  // The grabbing thread's: the pixels in the encoder's byte order and the
  // encoder's output.
  std::unique_ptr<unsigned char[]> rgb;
  std::unique_ptr<unsigned char[]> work;

  // Under jpegLock.
  wxMutex jpegLock{wxMUTEX_RECURSIVE};
  std::unique_ptr<unsigned char[]> jpeg;
  int32_t jpegLength = 0;

  std::atomic<bool> remoteControl{false};
  std::atomic<bool> clickDelivery{ClickDeliveryDefault};
  std::atomic<bool> clickPending{false};
  std::atomic<bool (*)()> viewing{nullptr};

  std::atomic<uint64_t> grabs{0};
  std::atomic<uint64_t> clicks{0};
  std::atomic<uint64_t> mainThreadMicros{0};
};

State& TheState() {
  static State* state = new State;  // outlives every thread that uses it
  return *state;
}

// Allocates the published and the work buffer (under jpegLock).
bool EnsureJpegBuffers(State& s) {
  if (!s.jpeg) s.jpeg.reset(new (std::nothrow) unsigned char[JpegBufferSize]);
  if (!s.work) s.work.reset(new (std::nothrow) unsigned char[JpegBufferSize]);
  return s.jpeg && s.work;
}

// The screen position of the main frame's client area: the top-left corner
// of the screen on the cabinet.
wxPoint ScreenOrigin() {
  wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  return top ? top->ClientToScreen(wxPoint(0, 0)) : wxPoint(0, 0);
}

// Main thread: the screen into the bitmap, the bitmap into the image. The
// screen context is opened for each copy: the toolkit's context keeps the
// picture of the moment it was opened.
bool CopyScreen(State& s) {
  if (!s.bitmap || !s.bitmap->IsOk()) return false;
  const Steady::time_point start = Steady::now();
  const wxPoint origin = ScreenOrigin();
  bool ok;
  {
    wxScreenDC screen;
    wxMemoryDC memory(*s.bitmap);
    ok = memory.Blit(0, 0, ScreenWidth, ScreenHeight, &screen, origin.x, origin.y);
  }
  ok = ok && FromBitmap(*s.bitmap, s.image);
  s.mainThreadMicros.fetch_add(
      uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start).count()));
  return ok;
}

// Asks the main thread for the copy and waits for it, bounded; false when
// it did not come (in time) or the module is being released.
bool CopyOnMainThread(State& s) {
  if (wxThread::IsMain()) return CopyScreen(s);
  if (!wxTheApp) return false;
  auto request = std::make_shared<CopyRequest>();
  wxTheApp->CallAfter([request] {
    State& st = TheState();
    {
      std::lock_guard<std::mutex> lock(st.waitLock);
      if (request->abandoned || st.released.load()) return;
    }
    const bool ok = CopyScreen(st);
    {
      std::lock_guard<std::mutex> lock(st.waitLock);
      request->done = true;
      request->ok = ok;
    }
    st.wake.notify_all();
  });
  std::unique_lock<std::mutex> lock(s.waitLock);
  s.wake.wait_for(lock, std::chrono::milliseconds(MainThreadWaitMs),
                  [&] { return request->done || s.stopping; });
  if (!request->done) {
    request->abandoned = true;
    return false;
  }
  return request->ok;
}

// The grabbing thread's wait: ends early when the module is released.
void Pause(State& s, Steady::duration d) {
  std::unique_lock<std::mutex> lock(s.waitLock);
  s.wake.wait_for(lock, d, [&] { return s.stopping; });
}

bool Stopping(State& s) {
  std::lock_guard<std::mutex> lock(s.waitLock);
  return s.stopping;
}

bool Viewing(State& s) {
  bool (*viewing)() = s.viewing.load();
  return viewing && viewing();
}

// Main thread: one press and release at the point of the screen.
void DeliverClick(int x, int y) {
  State& s = TheState();
  if (!s.released.load()) {
    const wxPoint at = ScreenOrigin() + wxPoint(x, y);
    wxUIActionSimulator input;
    input.MouseMove(at);
    input.MouseDown();
    input.MouseUp();
    s.clicks.fetch_add(1);
  }
  s.clickPending.store(false);
}

}  // namespace

void Init() {
  State& s = TheState();
  if (s.thread.load()) return;
  WriteLog(LOG_MESSAGE, Source, __LINE__, "KMSnapScreen::Init-Start");
  {
    AutoMutex lock(s.jpegLock);
    if (!EnsureJpegBuffers(s)) {
      WriteLog(LOG_ERROR, Source, __LINE__, "KMSnapScreen::Init no memory for the pictures");
      return;
    }
  }
  int width = 0, height = 0, depth = 24;
  {
    wxScreenDC screen;
    screen.GetSize(&width, &height);
    depth = screen.GetDepth();
  }
  // No alpha: the copy is read as plain colour bytes.
  s.bitmap = std::make_unique<wxBitmap>(ScreenWidth, ScreenHeight, depth > 0 && depth < 24 ? depth : 24);
  WriteLog(LOG_MESSAGE, Source, __LINE__, "Screen Width=%d Height=%d", width, height);
  s.image.Create(ScreenWidth, ScreenHeight, true, 3, 8);
  s.rgb.reset(new (std::nothrow) unsigned char[RgbBufferSize]);
  if (!s.bitmap->IsOk() || !s.image.IsOk() || !s.rgb) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMSnapScreen::Init no bitmap or buffer for the screen");
    s.bitmap.reset();
    s.rgb.reset();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(s.waitLock);
    s.stopping = false;
  }
  s.released.store(false);
  s.firstGrabPending.store(true);
  s.thread.store(new KMSnapScreenThread);
  WriteLog(LOG_MESSAGE, Source, __LINE__, "KMSnapScreen::Init-End");
}

void Release() {
  State& s = TheState();
  {
    std::lock_guard<std::mutex> lock(s.waitLock);
    s.stopping = true;
    s.released.store(true);
  }
  s.wake.notify_all();
  delete s.thread.exchange(nullptr);
  {
    // No grab runs any more: a main-thread Grab takes the lock too.
    std::lock_guard<std::mutex> grab(s.grabLock);
    s.bitmap.reset();
    s.image.Destroy();
    s.rgb.reset();
  }
  AutoMutex lock(s.jpegLock);
  s.jpeg.reset();
  s.work.reset();
  s.jpegLength = 0;
}

bool Grab() {
  State& s = TheState();
  std::unique_lock<std::mutex> grab(s.grabLock, std::defer_lock);
  if (wxThread::IsMain()) {
    // The thread's grab may be waiting for this very thread.
    if (!grab.try_lock()) return false;
  } else {
    grab.lock();
  }
  if (s.released.load() || !s.rgb || !s.work) return false;
  if (!CopyOnMainThread(s)) return false;
  if (s.image.GetWidth() != ScreenWidth || s.image.GetHeight() != ScreenHeight || s.image.GetChannels() != 3 ||
      s.image.GetBits() != 8) {
    return false;
  }
  // The image holds red, green, blue; the encoder takes blue, green, red.
  const unsigned char* in = s.image.GetData();
  unsigned char* out = s.rgb.get();
  for (size_t i = 0; i < RgbBufferSize; i += 3) {
    out[i] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i];
  }
  size_t length = 0;
  if (!EncodeJpegToMemory(ScreenWidth, ScreenHeight, out, JpegQuality, s.work.get(), JpegBufferSize, length)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "KMSnapScreen::Grab the screen was not encoded");
    return false;
  }
  {
    AutoMutex lock(s.jpegLock);
    std::swap(s.jpeg, s.work);
    s.jpegLength = int32_t(length);
  }
  s.grabs.fetch_add(1);
  return true;
}

void MouseDown(int x, int y, bool mayClick) {
  State& s = TheState();
  const bool asleep = KMState::IsSleepTime();
  KMState::ResetSleepTimer();
  // A sleeping cabinet only wakes: the tap that woke it is no click.
  if (asleep || !mayClick || !s.clickDelivery.load() || s.released.load() || !wxTheApp) return;
  if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return;
  bool idle = false;
  if (!s.clickPending.compare_exchange_strong(idle, true)) return;
  wxTheApp->CallAfter([x, y] { DeliverClick(x, y); });
}

bool IsRemoteControl() { return TheState().remoteControl.load(); }

void SetRemoteControlForTesting(bool on) { TheState().remoteControl.store(on); }

void SetClickDelivery(bool on) { TheState().clickDelivery.store(on); }

bool ClickDelivery() { return TheState().clickDelivery.load(); }

bool ParseProgramOption(const char* argument) {
  if (!argument || strcmp(argument, "--remote-click") != 0) return false;
  SetClickDelivery(true);
  return true;
}

void SetViewingQuery(bool (*viewing)()) { TheState().viewing.store(viewing); }

wxMutex& jpegLock() { return TheState().jpegLock; }

const unsigned char* jpegBuffer() { return TheState().jpeg.get(); }

int32_t jpegLength() { return TheState().jpegLength; }

bool Publish(const unsigned char* jpeg, size_t length) {
  State& s = TheState();
  if (length > JpegBufferSize) return false;
  AutoMutex lock(s.jpegLock);
  if (!EnsureJpegBuffers(s)) return false;
  if (length > 0) memcpy(s.jpeg.get(), jpeg, length);
  s.jpegLength = int32_t(length);
  return true;
}

uint64_t GrabCount() { return TheState().grabs.load(); }

uint64_t ClickCount() { return TheState().clicks.load(); }

uint64_t MainThreadMicros() { return TheState().mainThreadMicros.load(); }

}  // namespace KMSnapScreen

KMSnapScreenThread::KMSnapScreenThread() { m_start.store(true); }

KMSnapScreenThread::~KMSnapScreenThread() { StopWorker(m_runState); }

void KMSnapScreenThread::ThreadMain() {
  using namespace KMSnapScreen;
  State& s = TheState();
  Steady::time_point lastGrab = Steady::now() - GrabInterval;
  while (m_runState.load() == RunRunning && !Stopping(s)) {
    if (streamMode.load()) {
      Pause(s, std::chrono::milliseconds(StreamPauseMs));
      continue;
    }
    if (!s.firstGrabPending.load() && !Viewing(s)) {
      Pause(s, IdlePoll);
      continue;
    }
    const Steady::time_point now = Steady::now();
    if (now - lastGrab < GrabInterval) {
      Pause(s, GrabInterval - (now - lastGrab));
      continue;
    }
    lastGrab = now;
    if (Grab()) s.firstGrabPending.store(false);
    Pause(s, std::chrono::milliseconds(1));
  }
  m_runState.store(RunEnded);
}

}  // namespace km
