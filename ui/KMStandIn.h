// The least that the main frame needs of the screens and dialogs that are
// still to come: a full-screen panel that shows its class name, and a modal
// dialog that ends at once. Each screen and dialog replaces its stand-in.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

#include "widgets/KMPanelBase.h"

namespace km {

class KMStandInPanel : public KMPanelBase {
 public:
  KMStandInPanel(wxWindow* parent, const wxString& className);
  const wxString& ClassName() const { return m_className; }

 private:
  void OnPaint(wxPaintEvent& event);
  wxString m_className;
};

class KMStandInDialog : public wxDialog {
 public:
  KMStandInDialog(wxWindow* parent, const wxString& caption, const wxPoint& position,
                  const wxSize& size);
  // Ends at once with wxID_OK (modal-dialog hooks see it as a modal run).
  int ShowModal() override;
};

}  // namespace km
