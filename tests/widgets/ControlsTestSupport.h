// What the tests of the kit's second part add to the kit's test support:
// mouse events at a point, a recorder of scroll events, and a control's
// drawing over a background of a known colour.
#pragma once

#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/window.h>

#include "KitTestSupport.h"

namespace km {
namespace test {

// Sends a mouse event of that type at the point (window coordinates) to
// the window, as the toolkit would, with the left button down for presses
// and motion.
inline void SendMouseAt(wxWindow& window, wxEventType type, const wxPoint& at) {
  wxMouseEvent event(type);
  event.SetEventObject(&window);
  event.SetId(window.GetId());
  event.SetPosition(at);
  event.SetLeftDown(type != wxEVT_LEFT_UP);
  window.GetEventHandler()->ProcessEvent(event);
}

// Records the scroll events of one type that reach a window through the
// toolkit's scroll handlers, with the sender's value as the handler reads it.
template <class Control>
class ScrollRecorder {
 public:
  struct Entry {
    int id;
    wxObject* object;
    int value;
    wxEventType type;
  };
  ScrollRecorder(wxWindow& receiver, const wxEventTypeTag<wxScrollEvent>& type)
      : m_receiver(receiver), m_type(type) {
    m_receiver.Bind(m_type, &ScrollRecorder::OnEvent, this);
  }
  ~ScrollRecorder() { m_receiver.Unbind(m_type, &ScrollRecorder::OnEvent, this); }
  ScrollRecorder(const ScrollRecorder&) = delete;
  ScrollRecorder& operator=(const ScrollRecorder&) = delete;

  const std::vector<Entry>& Entries() const { return m_entries; }
  std::vector<int> Values() const {
    std::vector<int> values;
    for (const Entry& e : m_entries) values.push_back(e.value);
    return values;
  }
  size_t Count() const { return m_entries.size(); }
  void Clear() { m_entries.clear(); }

 private:
  void OnEvent(wxScrollEvent& event) {
    const auto* control = dynamic_cast<const Control*>(event.GetEventObject());
    m_entries.push_back({event.GetId(), event.GetEventObject(), control ? control->GetValue() : 0,
                         event.GetEventType()});
    event.Skip();
  }
  wxWindow& m_receiver;
  wxEventTypeTag<wxScrollEvent> m_type;
  std::vector<Entry> m_entries;
};

// A control's Draw over a field of one colour (what the toolkit's erase
// leaves under controls that paint only part of their area).
template <class Control>
::wxImage RenderOver(Control& control, const wxColour& background) {
  wxBitmap bitmap(control.GetClientSize());
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    control.Draw(dc);
  }
  return bitmap.ConvertToImage();
}

}  // namespace test
}  // namespace km
