/*
 * Builds the white panel of fixed size and gives its hooks empty bodies, so that a derived panel
 * overrides only those it needs.
 */
#include "widgets/KMPanelBase.h"

namespace km {

KMPanelBase::KMPanelBase(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(PanelWidth, PanelHeight),
              wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
  SetBackgroundColour(wxColour(255, 255, 255));
}

KMPanelBase::~KMPanelBase() = default;

void KMPanelBase::OnPanelEnter() {}
void KMPanelBase::OnPanelLeave() {}
void KMPanelBase::OnLiveFrame(const wxImage&) {}
void KMPanelBase::DrawLiveOverlay(wxDC&) {}
void KMPanelBase::StopWorkers() {}

}  // namespace km
