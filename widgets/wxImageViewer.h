// The picture area of the capture and image review screens: its own copy
// of the picture it is given, drawn centred and unscaled inside a 3-pixel
// frame (a greyscale copy while disabled). A tap posts a button click to
// the owner; in annotation mode it also opens a small text box at the tap
// point for a label, up to 30 per viewer. The boxes' texts and positions in
// image coordinates (through the screens' digital zoom) are kept in 30
// records that the image review screen copies into the annotations burnt
// into exported and printed images.
#pragma once

#include <array>
#include <cstdint>

#include <wx/dc.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/textctrl.h>

#include "KMThread.h"
#include "image/image.h"

namespace km {

// The number of annotation boxes of a viewer.
constexpr int ViewerAnnotationCount = 30;

struct ImageAnnotation {
  wxString text;
  wxPoint position{0, 0};  // image coordinates
  bool shown = false;
};

// Where a tap at a point of the view lies in the image: with the digital
// zoom on (level not 0) and a factor above 0, trunc(x / factor) + origin x
// and the same for y; otherwise the point itself.
wxPoint ViewToImage(const wxPoint& tap, int zoomLevel, float zoomFactor, int originX,
                    int originY);

class wxImageViewer : public wxPanel {
 public:
  // The viewer with its 30 hidden annotation boxes; the program-wide
  // annotation texts are emptied.
  wxImageViewer(wxWindow* parent, const wxPoint& position, const wxSize& size);
  // A viewer of the picture's size showing it, and one of the size of the
  // picture in a file; neither has annotation boxes.
  wxImageViewer(wxWindow* parent, const wxImage& picture, const wxPoint& position);
  wxImageViewer(wxWindow* parent, const wxString& fileName, const wxPoint& position);

  // Takes a copy of the picture (and its greyscale copy for 3-channel 8-bit
  // pictures); an invalid picture empties the viewer. No repaint. Any
  // thread.
  void SetImage(const wxImage& picture);
  // Loads the picture from a file (any type); false when it cannot be read.
  bool LoadFile(const wxString& fileName);
  void SetAnnotationMode(bool on) { annotationMode = on; }
  // Brings the records up to date with the boxes: a box in use that the
  // user emptied is given up, every other box shrinks to its text and its
  // record takes its text.
  void CommitAnnotations();
  // Empties every box, record and program-wide annotation text and leaves
  // annotation mode.
  void ClearAnnotations();
  // Once every box is in use: the records with text (and their boxes) move
  // to the front in their order, the empty ones are given up.
  void PackAnnotations();

  // Paints the picture and the frame.
  void Draw(wxDC& dc);

  wxImage image;
  wxImage greyImage;
  int32_t frameWidth = 3;
  RecursiveMutex imageLock;  // guards image and greyImage
  std::array<wxTextCtrl*, ViewerAnnotationCount> annotationBoxes{};
  std::array<ImageAnnotation, ViewerAnnotationCount> annotations;
  bool annotationMode = false;
  int32_t annotationCount = 0;

 private:
  void BindEvents();
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
};

}  // namespace km
