// The progress dialog that fills one page of the thumbnail screen: its
// worker builds the pages for the screen's grid size when needed, takes
// the page asked for (the last one when there are fewer), gives the day
// headers their labels, values and places and the cells their records,
// places and pictures, and reports the page shown back to the screen. The
// screen shows the boxes and cells after the modal run.
//
// 924 x 50, centred on the screen, gauge x 99, no sleep reset. The header
// boxes are windows: their labels, values and sizes are set on the main
// thread; the cells' records, places and pictures are plain data under
// each cell's lock.
#pragma once

#include "image/image.h"
#include "ui/KMProgressDialog.h"

namespace km {

class KMPanelThumbnail;

class KMDialogThumbnailUpdate : public KMProgressDialog {
 public:
  KMDialogThumbnailUpdate(KMPanelThumbnail* parent, int page);
  ~KMDialogThumbnailUpdate() override;

  // The page asked for; the worker clamps it to the pages there are.
  int pageIndex;

 private:
  void Work() override;

  KMPanelThumbnail* m_panel;
  // The loaded preview and the reduced picture, kept from one record to
  // the next.
  wxImage m_loaded;
  wxImage m_picture;
};

}  // namespace km
