// What the export makes of each selected capture before the image library
// writes it (KMImageStore::ExportSelected: names, save type, trailer): the
// full-resolution capture mapped through the levels shown on the image
// review screen (or the full range), the review screen's annotations burnt
// in, cut to the digital zoom, and the information stamp (date, time and
// exposure) in the bottom-right corner.
//
// Annotations and the stamp are drawn black on white in a 25-point font on
// an 8-bit copy, which then stands for the capture: the file keeps 8
// significant bits (a 16-bit TIFF holds them x 256). The text is drawn by a
// KMTextDrawer: the toolkit's drawing runs on the main thread only, so an
// export on a worker hands each drawing over.
#pragma once

#include <array>
#include <functional>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "data/KMImageStore.h"
#include "data/KMState.h"
#include "image/image.h"

namespace km {

// The point size of annotations and stamp, and the stamp's distance from
// the right and the bottom edge.
constexpr int ExportTextPoints = 25;
constexpr int StampRightMargin = 25;
constexpr int StampBottomMargin = 60;

// The process-wide values an export reads, taken on the main thread when
// the export is set up.
struct KMExportSettings {
  // From the image review screen's Save: the record's levels and invert
  // flag; from the thumbnail screen: the full range, not inverted.
  bool fromImageScreen = false;
  bool info = false;     // g_bInfo: the information stamp
  int saveType = 0;      // g_iSaveType
  KMAnnotationTexts annotationTexts;
  KMAnnotationPositions annotationPositions;
  float zoomFactor = 0;  // g_fDigitalZoomFactor, 0 while the zoom is off
  wxPoint zoomOrigin;    // g_iZoomOriginX, g_iZoomOriginY in display pixels

  static KMExportSettings Current(bool fromImageScreen);
};

// One block of text: its lines (split at line feeds) drawn one below the
// other from at, or, with fromBottomRight, placed so that the block (the
// widest line + StampRightMargin by the summed line heights +
// StampBottomMargin) ends at the image's bottom-right corner.
struct KMTextStamp {
  wxString text;
  wxPoint at;
  bool fromBottomRight = false;
};

// Draws the block black on a white text background into an 8-bit
// one-channel image, through its three-channel copy work: main thread
// only. False, the image unchanged, when it is no such image or the drawing
// could not be made.
bool DrawTextStamp(wxImage& image, wxImage& work, const KMTextStamp& stamp);
// How an export has the text drawn (DrawTextStamp, or a hand-over of it to
// the main thread).
using KMTextDrawer = std::function<bool(wxImage& image, wxImage& work, const KMTextStamp& stamp)>;

// Every destination sample := source sample x 256: the 16-bit one-channel
// image of the 8-bit one-channel source's size. False for another source.
bool Expand8To16(const wxImage& source, wxImage& destination);
// Non-empty annotation texts.
int CountAnnotations(const KMAnnotationTexts& texts);
// "%d/%d/%d %02d:%02d:%02d %s": the record's date, time and exposure label.
wxString InfoStampText(const KMCaptureRecord& record);
// The part of a capture of that size that the digital zoom shows: scale =
// width / ViewWidth for both axes; size truncated(ViewWidth / factor x
// scale) by truncated(ViewHeight / factor x scale), corner the display
// origin x scale, truncated; the whole limited into the image.
wxRect ExportZoomCut(int width, int height, float factor, const wxPoint& origin);

// One export run: the preparation of each capture, with the work images
// that it keeps from one capture to the next.
class KMExportRun {
 public:
  KMExportRun(const KMExportSettings& settings, KMTextDrawer drawer);

  // The image to write for the loaded capture; null when it cannot be
  // mapped (no one-channel image).
  const wxImage* Prepare(const KMCaptureRecord& record, const wxImage& loaded);
  // Exports the selected records, then clears every selected flag; returns
  // the number of files written.
  int Run(KMProgress& progress);

  // The annotations, then the stamp, burnt into stampImage from an 8-bit
  // copy of the capture.
  void DrawAnnotations(const wxImage& eightBit);
  void DrawInfoStamp(const wxImage& eightBit, const wxString& text);

  wxImage stampImage;  // 8 bits, one channel: what the text is drawn on
  wxImage workImage;   // its three-channel copy, drawn through the toolkit

 private:
  bool Draw(const KMTextStamp& stamp);

  KMExportSettings m_settings;
  KMTextDrawer m_drawer;
  wxImage m_mapped;
  wxImage m_eightBit;
};

}  // namespace km
