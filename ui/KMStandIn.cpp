/*
 * Paints a panel's class name in the middle of its client area, and lets a dialog report wxID_OK
 * without being shown. KMPanelImage builds on that panel and publishes itself through gPanelImage
 * while it lives.
 */
#include "ui/KMStandIn.h"

#include <wx/dcclient.h>
#include <wx/modalhook.h>

#include "ui/KMPanelImage.h"

namespace km {

KMStandInPanel::KMStandInPanel(wxWindow* parent, const wxString& className)
    : KMPanelBase(parent), m_className(className) {
  Bind(wxEVT_PAINT, &KMStandInPanel::OnPaint, this);
}

void KMStandInPanel::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetFont(wxFont(wxFontInfo(24).Family(wxFONTFAMILY_SWISS)));
  dc.SetTextForeground(*wxBLACK);
  const wxSize text = dc.GetTextExtent(m_className);
  const wxSize client = GetClientSize();
  dc.DrawText(m_className, (client.x - text.x) / 2, (client.y - text.y) / 2);
}

KMStandInDialog::KMStandInDialog(wxWindow* parent, const wxString& caption,
                                 const wxPoint& position, const wxSize& size)
    : wxDialog(parent, wxID_ANY, caption, position, size, 0, "dialog") {}

KMPanelImage* gPanelImage = nullptr;

KMPanelImage::KMPanelImage(wxWindow* parent) : KMStandInPanel(parent, "KMPanelImage") {
  gPanelImage = this;
}

KMPanelImage::~KMPanelImage() {
  // Cleared only while it still points here, so destroying an older panel leaves a newer one's
  // pointer alone.
  if (gPanelImage == this) gPanelImage = nullptr;
}

int KMStandInDialog::ShowModal() {
  // A registered modal hook may answer first; its code is then returned instead.
  WX_HOOK_MODAL_DIALOG();
  return wxID_OK;
}

}  // namespace km
