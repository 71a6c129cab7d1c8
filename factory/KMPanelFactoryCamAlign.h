// The camera alignment panel: the live preview under epi-white light with a
// blue crosshair through its centre and a green box for each alignment
// region of the factory settings file, each labelled in red with the
// region's sharpness in the latest preview frame. It has the frame's
// controls without an action button and changes no stored data.
#pragma once

#include <wx/dc.h>

#include "factory/KMFactoryCrop.h"
#include "factory/KMPanelFactoryFrame.h"

namespace km {

class KMPanelFactoryCamAlign : public KMPanelFactoryFrame {
 public:
  // The frame, then the regions of the factory settings file, read once.
  explicit KMPanelFactoryCamAlign(wxWindow* parent);

  // Live running, the exposure, the arrows, epi-white light, the labels,
  // the timer.
  void OnPanelEnter() override;
  // The frame's leave steps; the focus mode and tables stay as they are.
  void OnPanelLeave() override;
  // On the live view's worker: the sharpness of each region in the frame.
  void OnLiveFrame(const wxImage& frame) override;
  // The crosshair, the boxes and their scores over the picture.
  void DrawLiveOverlay(wxDC& dc) override;

  const CropList& Crops() const { return m_crops; }

 protected:
  // Epi-white light again, every tick.
  void OnTick() override;

 private:
  CropList m_crops;
};

}  // namespace km
