// A painted multi-line label in bold "Liberation Sans" that can size itself
// to its text: drawn from its top-left corner or centred as a block of
// left-aligned lines.
#pragma once

#include <wx/arrstr.h>
#include <wx/dc.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/string.h>

namespace km {

class wxStaticTextFix : public wxPanel {
 public:
  // 14 points, drawn from the top-left corner. The id is not used: the
  // label's window id is always -1.
  wxStaticTextFix(wxWindow* parent, int id, const wxString& label, const wxPoint& position,
                  const wxSize& size);
  // At the given size, centred.
  wxStaticTextFix(wxWindow* parent, const wxString& label, const wxPoint& position,
                  const wxSize& size, int fontSize);

  // A text equal to the label is ignored. Otherwise the label and its lines
  // are replaced and, with fit, the control takes the size of its lines
  // (widest, summed heights) at its position; then it repaints.
  virtual void SetLabel(const wxString& text, bool fit);
  // The same; the message dialogs and most screens call this one.
  virtual void SetText(const wxString& text, bool fit);
  // The toolkit's form: the label without resizing.
  void SetLabel(const wxString& text) override { SetLabel(text, false); }
  wxString GetLabel() const override { return label; }

  // Paints the whole control: the background, then the lines.
  void Draw(wxDC& dc);

  wxString label;
  bool alignTopLeft;
  wxArrayString textLines;

 private:
  // Colours from the parent, the font, the label, its measure and the size.
  void Build(wxWindow* parent, const wxString& text, const wxSize& size);
  void OnPaint(wxPaintEvent& event);
};

}  // namespace km
