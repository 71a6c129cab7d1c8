// The cabinet's screen for a browser: the 1024 x 700 pixels at the main
// frame's origin, grabbed by the snapshot thread, encoded as a JPEG of
// quality 100 and published in jpegBuffer, from which every screen request
// copies the newest one. Also the remote click of mousedown.cgi and the
// question whether saves are staged for the browser.
//
// The screen is read on the main thread only (DESIGN: windows, contexts and
// bitmaps belong to it): the snapshot thread hands the copy over with
// CallAfter, waits for it (bounded; Release wakes it), then swaps the
// colour bytes, encodes and publishes on its own. It grabs at most
// MaxGrabsPerSecond times a second and only while a browser is viewing,
// plus once after Init so that the first screen request is answered with a
// picture.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include <wx/thread.h>

#include "KMThread.h"

namespace km {

// The snapshot thread: grabs while wanted, sleeps otherwise; the destructor
// stops it and waits for its end.
class KMSnapScreenThread : public wxThreadAdv {
 public:
  KMSnapScreenThread();
  ~KMSnapScreenThread() override;
  void ThreadMain() override;

 private:
  std::atomic<int32_t> m_runState{RunRunning};
};

namespace KMSnapScreen {

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 700;
// Room for any JPEG of the largest frame: 2 x 2736 x 1920 + 1024 bytes.
constexpr size_t JpegBufferSize = 10507264;
constexpr int JpegQuality = 100;
constexpr int MaxGrabsPerSecond = 10;
// How long the thread waits for the main thread's copy of the screen; a
// main thread busy for longer skips that grab.
constexpr uint32_t MainThreadWaitMs = 2000;
// The thread's pause while the stream mode holds the grabbing.
constexpr uint32_t StreamPauseMs = 1000;

// Sets the module up once (main thread): the buffers, the bitmap of the
// screen copy and the thread. A second call does nothing.
void Init();
// Stops and joins the thread (at once, also while it waits for the main
// thread), then frees the bitmap and the buffers. Main thread.
void Release();
// Grabs, encodes and publishes one picture; false when the module is not
// set up, the main thread did not copy the screen in time, or the encoder
// failed (the published picture then stays). On the main thread it copies
// the screen itself, and gives up at once while the thread's grab runs.
bool Grab();

// The remote click: counts as user activity, which wakes a sleeping
// cabinet. When the cabinet was awake, the caller may click (the admin
// may), remote clicks are delivered (SetClickDelivery) and (x, y) lies in
// the 1024 x 700 screen, one press and release at that point of the screen
// is handed to the main thread, through the window system's test input, so
// that every control gets a real tap. At most one click waits at a time;
// further ones only count as activity.
void MouseDown(int x, int y, bool mayClick);
// Whether the capture screen's saves are staged for the browser. This
// platform answers false; the tests' hook turns it on.
bool IsRemoteControl();
void SetRemoteControlForTesting(bool on);

// Delivery of remote clicks: on in the cabinet's build, off on a desktop
// (a click moves the real pointer) unless the program option
// "--remote-click" turns it on.
void SetClickDelivery(bool on);
bool ClickDelivery();
// Takes "--remote-click"; true when the argument was it.
bool ParseProgramOption(const char* argument);

// Who watches: the web server tells the thread whether a browser is
// viewing the screen (KMWeb::remoteViewActive); null: nobody is.
void SetViewingQuery(bool (*viewing)());

// Holds the grabbing while on (the stream command set); nothing in the
// system sets it.
extern std::atomic<bool> streamMode;

// The published picture: its bytes and length, read under jpegLock. The
// length is 0 until the first picture is published.
wxMutex& jpegLock();
const unsigned char* jpegBuffer();
int32_t jpegLength();
// Publishes a finished JPEG (the grab's own publishing swaps its buffers
// instead of copying); false when it is larger than JpegBufferSize.
bool Publish(const unsigned char* jpeg, size_t length);

// Counts since the program's start: pictures published by grabs, clicks
// handed to the window system, and the main thread's time spent copying
// the screen (microseconds), for the tests and the benchmark.
uint64_t GrabCount();
uint64_t ClickCount();
uint64_t MainThreadMicros();

}  // namespace KMSnapScreen
}  // namespace km
