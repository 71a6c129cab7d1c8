/*
 * Shows the alignment regions over the live preview. The constructor loads the list once, the live
 * view's worker refreshes the scores in it, and the overlay reads them when drawing.
 */
#include "factory/KMPanelFactoryCamAlign.h"

#include <wx/brush.h>
#include <wx/pen.h>

#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "ui/KMPanelLive.h"

namespace km {

KMPanelFactoryCamAlign::KMPanelFactoryCamAlign(wxWindow* parent) : KMPanelFactoryFrame(parent, wxString()) {
  const wxSize view = liveView->GetSize();
  // The boxes are scaled to the view's size at this moment, so the base class must have built
  // liveView first.
  m_crops = LoadCropList(FactorySettingPath(), view.x, view.y);
}

void KMPanelFactoryCamAlign::OnPanelEnter() {
  EnterFrame(false, true);
}

void KMPanelFactoryCamAlign::OnPanelLeave() {
  LeaveFrame(false);
}

// Storing the light on every tick overrides a change made elsewhere.
void KMPanelFactoryCamAlign::OnTick() { g_iLight.store(LIGHT_EPI_WHITE); }

void KMPanelFactoryCamAlign::OnLiveFrame(const wxImage& frame) { MeasureCropSharpness(frame, m_crops); }

void KMPanelFactoryCamAlign::DrawLiveOverlay(wxDC& dc) {
  const wxSize size = liveView->GetSize();
  dc.SetPen(wxPen(wxColour(0, 0, 255), 3, wxPENSTYLE_SOLID));
  dc.DrawLine(size.x / 2, 0, size.x / 2, size.y);
  dc.DrawLine(0, size.y / 2, size.x, size.y / 2);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.SetPen(wxPen(wxColour(0, 255, 0), 3, wxPENSTYLE_SOLID));
  wxFont font = GetFont();
  font.SetPointSize(14);
  dc.SetFont(font);
  dc.SetTextForeground(wxColour(255, 0, 0));
  for (const CropRecord& crop : m_crops) {
    dc.DrawRectangle(crop.viewX, crop.viewY, crop.viewW, crop.viewH);
    // The score is cut to a whole number, so 12.9 shows as 12.
    dc.DrawText(wxString::Format("%d", int(crop.sharpness.load())), crop.viewX, crop.viewY);
  }
}

}  // namespace km
