// Base of every full-screen panel (the capture, image review, settings,
// thumbnail and network screens and the five factory panels): a white
// 1024 x 700 panel with the four operations through which the main frame's
// panel switch and the live view call into whichever panel is concerned.
#pragma once

#include <wx/dc.h>
#include <wx/panel.h>

#include "image/image.h"

namespace km {

// The cabinet's screen.
constexpr int PanelWidth = 1024;
constexpr int PanelHeight = 700;

class KMPanelBase : public wxPanel {
 public:
  // A child of the parent: id -1, at (0, 0), 1024 x 700, tab traversal and
  // no border, window name "panel", white background.
  explicit KMPanelBase(wxWindow* parent);
  ~KMPanelBase() override;

  // Called by the panel switch right after it has shown this panel.
  virtual void OnPanelEnter();
  // Called by the panel switch right after it has hidden this panel.
  virtual void OnPanelLeave();
  // Called on the live view's worker thread with each new raw frame, before
  // the frame is converted for display: an override computes from the frame
  // and stores what its paint code reads later; it touches no control.
  virtual void OnLiveFrame(const wxImage& frame);
  // Called by the live view's paint handler with its memory drawing context,
  // after the frame was drawn into it and before it goes to the screen.
  virtual void DrawLiveOverlay(wxDC& dc);
  // Called by the main frame before any panel is destroyed: stops and joins
  // every worker of the panel (its live view, its procedure's thread), so
  // that no worker outlives what it uses.
  virtual void StopWorkers();
};

}  // namespace km
