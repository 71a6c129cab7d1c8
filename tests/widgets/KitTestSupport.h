// What the kit's display tests share: a shown frame in a temporary working
// folder with its own "./res/pie", control pictures written there, drawing
// a control into a bitmap or reading it back from the screen, synthetic
// mouse input, and a recorder of the command events a window receives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/window.h>

#include "KMTestSupport.h"
#include "image/image.h"
#include "widgets/KMButtonCore.h"

namespace km {
namespace test {

// Runs the toolkit until the predicate holds or the time is up; returns
// the predicate's last answer.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 3000);
// Lets the toolkit handle what is waiting (paints, moves, queued events).
void Settle(int milliseconds = 50);

// A colour read back from a drawing.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);
Rgb PixelAt(const ::wxImage& image, int x, int y);
Rgb FromColour(const wxColour& colour);

// The smallest rectangle holding every pixel of the area that differs from
// the colour; empty (width 0) when there is none.
wxRect InkBounds(const ::wxImage& image, const wxRect& area, const Rgb& background);

// A button's whole paint, drawn into a bitmap of the control's size.
::wxImage RenderButton(ButtonCore& button, wxWindow& window);
// Any control with a Draw(wxDC&).
template <class Control>
::wxImage RenderControl(Control& control) {
  wxBitmap bitmap(control.GetClientSize());
  {
    wxMemoryDC dc(bitmap);
    control.Draw(dc);
  }
  return bitmap.ConvertToImage();
}
// What the screen shows now: an area of it, or a window's client area.
::wxImage ScreenArea(const wxRect& area);
::wxImage Screenshot(wxWindow& window);

// Test images written as "./res/pie/<name>.tif".
void WritePicture(const std::string& name, const wxImage& image);
// A 3-channel 8-bit image of one colour.
wxImage SolidImage(int width, int height, unsigned char r, unsigned char g, unsigned char b);

// Sends a mouse event of that type to the window, as the toolkit would.
void SendMouse(wxWindow& window, wxEventType type);
// Handles the events queued so far.
void FlushQueuedEvents();

// Records the command events of one type that reach a window, with the
// value of the sending button as the handler sees it.
class EventRecorder {
 public:
  struct Entry {
    int id;
    wxObject* object;
    bool value;
  };
  EventRecorder(wxWindow& receiver, const wxEventTypeTag<wxCommandEvent>& type);
  ~EventRecorder();
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  const std::vector<Entry>& Entries() const { return m_entries; }
  std::vector<bool> Values() const;
  size_t Count() const { return m_entries.size(); }
  void Clear() { m_entries.clear(); }

 private:
  void OnEvent(wxCommandEvent& event);
  wxWindow& m_receiver;
  wxEventTypeTag<wxCommandEvent> m_type;
  std::vector<Entry> m_entries;
};

// Counts the repaint requests of a control.
template <class Control>
class Counting : public Control {
 public:
  using Control::Control;
  void Refresh(bool erase = true, const wxRect* rect = nullptr) override {
    ++refreshes;
    Control::Refresh(erase, rect);
  }
  int refreshes = 0;
};

// A test with its own working folder (holding "./res/pie"), the image
// handlers registered and a shown frame with a panel to put controls on.
class KitTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  wxFrame* Frame() const { return m_frame; }
  wxWindow* Panel() const { return m_panel; }

 private:
  wxFrame* m_frame = nullptr;
  wxWindow* m_panel = nullptr;
};

}  // namespace test
}  // namespace km
