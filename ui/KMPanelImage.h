// Stand-in of the image review screen (panel 1 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here. It holds
// what the capture screen and its dialog hand to it already: the reduced copy
// of the newest capture under the render lock, and the reload that the
// continuous series asks for after each shot.
#pragma once

#include "KMThread.h"
#include "image/image.h"
#include "ui/KMStandIn.h"

namespace km {

class KMPanelImage : public KMStandInPanel {
 public:
  explicit KMPanelImage(wxWindow* parent);
  ~KMPanelImage() override;

  // The review of the current image again (the stand-in shows none).
  void ReloadCurrentImage() {}

  // Guards sourceImage.
  RecursiveMutex renderMutex;
  // The reduced 16-bit one-channel copy of the current capture.
  wxImage sourceImage;
};

// The one image review screen; set by its constructor, cleared by its
// destructor.
extern KMPanelImage* gPanelImage;

}  // namespace km
