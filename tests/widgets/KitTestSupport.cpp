/*
 * Drives real windows for the widget tests and turns what they draw or send into values a test can
 * compare. KitTest puts a shown frame with a coloured panel on the screen; widgets are then drawn
 * into a bitmap or read back from the screen, and their pixels examined. No event loop runs during
 * a test body, so queued events and repaints arrive only when a test pumps them through the
 * waiting helpers here.
 */
#include "KitTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/panel.h>

#include "image/imageinit.h"
#include "tools/gallery/ScreenGrab.h"

namespace km {
namespace test {

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. It is also tested once more after the last sleep, before the call gives up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    usleep(5000);
  }
  return true;
}

void Settle(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    usleep(5000);
  }
}

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb PixelAt(const ::wxImage& image, int x, int y) {
  return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

Rgb FromColour(const wxColour& colour) { return {colour.Red(), colour.Green(), colour.Blue()}; }

// The area is clipped to the picture first, so it may reach past the edges. Differing pixels in
// columns 5 to 9 give x 5 and width 9 - 5 + 1 = 5; if none differs, x1 stays -1 and the result is
// an empty rectangle.
wxRect InkBounds(const ::wxImage& image, const wxRect& area, const Rgb& background) {
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
  const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
  for (int y = clipped.y; y < clipped.GetBottom() + 1; ++y) {
    for (int x = clipped.x; x < clipped.GetRight() + 1; ++x) {
      if (PixelAt(image, x, y) == background) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return wxRect();
  return wxRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

::wxImage RenderButton(ButtonCore& button, wxWindow& window) {
  wxBitmap bitmap(window.GetClientSize());
  {
    // The inner scope ends the DC's hold on the bitmap before its pixels are converted.
    wxMemoryDC dc(bitmap);
    button.Draw(dc);
  }
  return bitmap.ConvertToImage();
}

::wxImage ScreenArea(const wxRect& area) {
  ::wxImage image = GrabScreen(area);
  if (!image.IsOk()) ADD_FAILURE() << "the screen cannot be read";
  return image;
}

::wxImage Screenshot(wxWindow& window) {
  return ScreenArea(wxRect(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize()));
}

void WritePicture(const std::string& name, const wxImage& image) {
  std::filesystem::create_directories("res/pie");
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_TRUE(image.SaveFile(wxString::FromUTF8("res/pie/" + name + ".tif"))) << name;
}

wxImage SolidImage(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  wxImage image(width, height, false, 3, 8);
  image.FillRect(wxRect(0, 0, 0, 0), r, g, b);
  return image;
}

// Handlers run before this returns, but events they queue wait for FlushQueuedEvents().
void SendMouse(wxWindow& window, wxEventType type) {
  wxMouseEvent event(type);
  event.SetEventObject(&window);
  event.SetId(window.GetId());
  window.GetEventHandler()->ProcessEvent(event);
}

void FlushQueuedEvents() { wxTheApp->ProcessPendingEvents(); }

EventRecorder::EventRecorder(wxWindow& receiver, const wxEventTypeTag<wxCommandEvent>& type)
    : m_receiver(receiver), m_type(type) {
  m_receiver.Bind(m_type, &EventRecorder::OnEvent, this);
}

// The receiver must outlive the recorder, because it is used here.
EventRecorder::~EventRecorder() { m_receiver.Unbind(m_type, &EventRecorder::OnEvent, this); }

std::vector<bool> EventRecorder::Values() const {
  std::vector<bool> values;
  for (const Entry& e : m_entries) values.push_back(e.value);
  return values;
}

void EventRecorder::OnEvent(wxCommandEvent& event) {
  const ButtonCore* button = dynamic_cast<const ButtonCore*>(event.GetEventObject());
  // The button's value is copied now, so later toggles don't alter the entry; senders that are no
  // ButtonCore record false.
  m_entries.push_back({event.GetId(), event.GetEventObject(), button && button->GetValue()});
  event.Skip();  // the window's own handlers still see it
}

void KitTest::SetUp() {
  TempDirTest::SetUp();
  InitAllImageHandlers();
  std::filesystem::create_directories("res/pie");
  m_frame = new wxFrame(nullptr, wxID_ANY, "kit test", wxPoint(0, 0), wxSize(600, 400));
  m_panel = new wxPanel(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(600, 400));
  m_panel->SetBackgroundColour(wxColour(10, 200, 10));
  m_frame->Show();
  Settle(30);
}

void KitTest::TearDown() {
  if (m_frame) m_frame->Destroy();
  // wxWidgets deletes a destroyed frame later, from event processing, hence the pumping.
  Settle(10);
  TempDirTest::TearDown();
}

}  // namespace test
}  // namespace km
