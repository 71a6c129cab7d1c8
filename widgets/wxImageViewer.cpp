/*
 * Shows a picture centred in a black frame and lets taps place text boxes on it. SetImage keeps a
 * private copy and a grey one under imageLock, and Draw picks between them by the enabled state.
 * Box k and record k belong together: a tap fixes the record's position, and CommitAnnotations
 * later copies the box's text into it. annotationCount is the number of boxes in use and decides
 * whether a tap may open another, so code that shows or hides a box must keep it in step.
 */
#include "widgets/wxImageViewer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <wx/arrstr.h>
#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/pen.h>

#include "KMCameraIF.h"
#include "data/KMState.h"
#include "image/imagedraw.h"
#include "ui/KMShellValues.h"
#include "widgets/KMLabelLines.h"
#include "widgets/KMWidgetKit.h"

namespace km {

static_assert(ViewerAnnotationCount == AnnotationCount,
              "every box of the viewer has its entry in the program-wide annotations");

namespace {

// An annotation box: 100 x 18 until its text is committed, then as wide as
// its text plus the font's point size.
constexpr int BoxWidth = 100;
constexpr int BoxHeight = 18;

}  // namespace

wxPoint ViewToImage(const wxPoint& tap, int zoomLevel, float zoomFactor, int originX,
                    int originY) {
  // A factor of 0 (the grab has not yet delivered a zoomed preview) is no
  // zoom: the picture shown is still the unzoomed one.
  if (zoomLevel == 0 || !(zoomFactor > 0) || !std::isfinite(zoomFactor)) return tap;
  // The tap is scaled back, then moved by the origin of the zoomed section: with factor 2 and
  // origin (100, 50), a tap at (40, 30) becomes (120, 65).
  return wxPoint(TruncateToInt(tap.x / double(zoomFactor)) + originX,
                 TruncateToInt(tap.y / double(zoomFactor)) + originY);
}

wxImageViewer::wxImageViewer(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, -1, position, size, 0, "panel") {
  for (wxTextCtrl*& box : annotationBoxes) {
    // Hidden between construction and Create, so the box never appears on screen. The other two
    // constructors make no boxes, which is why the methods below test for null.
    box = new wxTextCtrl();
    box->Hide();
    box->Create(this, wxID_ANY, wxString(), wxPoint(150, 150), wxSize(BoxWidth, BoxHeight), 0,
                wxDefaultValidator, "text");
  }
  BindEvents();
  // Needs the boxes to exist. It also empties the program-wide annotation texts, so creating a
  // viewer of this kind discards them.
  ClearAnnotations();
}

wxImageViewer::wxImageViewer(wxWindow* parent, const wxImage& picture, const wxPoint& position)
    : wxPanel(parent, -1, position, wxSize(picture.GetWidth(), picture.GetHeight()), 0,
              "panel") {
  SetImage(picture);
  BindEvents();
}

wxImageViewer::wxImageViewer(wxWindow* parent, const wxString& fileName, const wxPoint& position)
    : wxPanel(parent, -1, position, wxDefaultSize, 0, "panel") {
  if (LoadFile(fileName)) SetSize(image.GetWidth(), image.GetHeight());
  BindEvents();
}

void wxImageViewer::BindEvents() {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &wxImageViewer::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &wxImageViewer::OnEraseBackground, this);
  Bind(wxEVT_LEFT_DOWN, &wxImageViewer::OnLeftDown, this);
  // The second of two quick taps arrives as a double click instead of a press and would otherwise
  // be lost.
  Bind(wxEVT_LEFT_DCLICK, &wxImageViewer::OnLeftDown, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &wxImageViewer::OnCaptureLost, this);
}

bool wxImageViewer::LoadFile(const wxString& fileName) {
  // Loaded into a local image, so a failed load leaves the current picture in place.
  wxImage loaded;
  if (!loaded.LoadFile(fileName, wxBITMAP_TYPE_ANY)) return false;
  SetImage(loaded);
  return true;
}

// Does not repaint; the caller has to ask for that. If the picture is invalid or the copy cannot
// be created, both images are dropped and Draw shows the frame alone.
void wxImageViewer::SetImage(const wxImage& picture) {
  AutoMutex lock(imageLock);
  if (!picture.IsOk() || !image.Create(picture.GetWidth(), picture.GetHeight(), false,
                                       picture.GetChannels(), picture.GetBits())) {
    image.Destroy();
    greyImage.Destroy();
    return;
  }
  // The sizes agree because the copy was just created with the same dimensions, channels and bits.
  std::memcpy(image.GetData(), picture.GetData(), size_t(picture.GetDataSize()));
  // Made for 3-channel 8-bit pictures; any other gives no grey copy.
  greyImage = picture.ConvertToGreyscale(0.299, 0.587, 0.114);
}

void wxImageViewer::Draw(wxDC& dc) {
  const wxSize size = GetClientSize();
  {
    AutoMutex lock(imageLock);
    // A picture without a grey copy leaves a disabled viewer with nothing but its frame.
    const wxImage& shown = IsEnabled() ? image : greyImage;
    if (shown.IsOk()) {
      DrawImage(dc, shown, CentreStart(size.x, shown.GetWidth()),
                CentreStart(size.y, shown.GetHeight()), true);
    }
  }
  wxPen pen(*wxBLACK, frameWidth > 0 ? frameWidth : 1);
  pen.SetJoin(wxJOIN_MITER);
  dc.SetPen(pen);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(0, 0, size.x, size.y);
}

void wxImageViewer::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc);
}

// Never erased: a repaint draws the picture over the old one.
void wxImageViewer::OnEraseBackground(wxEraseEvent&) {}

// The viewer takes no capture; one lost by a box it holds needs nothing.
void wxImageViewer::OnCaptureLost(wxMouseCaptureLostEvent&) {}

void wxImageViewer::OnLeftDown(wxMouseEvent& event) {
  PostControlEvent(this, wxEVT_COMMAND_BUTTON_CLICKED, GetId());
  // Comes before the count is checked: when all boxes are in use and one has been emptied, the
  // commit frees it and this same tap can take it. It runs outside annotation mode too.
  CommitAnnotations();
  if (!annotationMode || annotationCount >= ViewerAnnotationCount) return;
  for (int k = 0; k < ViewerAnnotationCount; ++k) {
    wxTextCtrl* box = annotationBoxes[size_t(k)];
    // The lowest hidden box is reused, so one given up in the middle is filled before later ones.
    if (!box || box->IsShown()) continue;
    const wxPoint tap = event.GetPosition();
    box->Show();
    box->SetSize(tap.x, tap.y, BoxWidth, BoxHeight);
    box->SetFocus();
    // The box stands at view coordinates while the record keeps image coordinates, computed with
    // the zoom in force at the tap. Text and shown flag follow at the next commit.
    annotations[size_t(k)].position =
        ViewToImage(tap, g_iDigitalZoom, g_fDigitalZoomFactor, g_iZoomOriginX, g_iZoomOriginY);
    ++annotationCount;
    return;
  }
}

void wxImageViewer::CommitAnnotations() {
  if (annotationCount <= 0) return;
  for (int k = 0; k < ViewerAnnotationCount; ++k) {
    wxTextCtrl* box = annotationBoxes[size_t(k)];
    ImageAnnotation& record = annotations[size_t(k)];
    if (!box) continue;
    const wxString text = box->GetValue();
    if (box->IsShown() && text.empty()) {
      // Emptied by the user: the box is given up.
      box->Hide();
      record.shown = false;
      record.text.clear();
      if (--annotationCount <= 0) {
        annotationCount = 0;
        return;
      }
      continue;
    }
    wxArrayString line;
    if (!text.empty()) line.push_back(text);
    // Measured in the viewer's font, not the box's. Hidden boxes pass here too, but OnLeftDown
    // sizes a box anew before use.
    box->SetSize(MeasureLines(GetFont(), line).x + GetFont().GetPointSize(), BoxHeight);
    record.shown = box->IsShown();
    record.text = text;
  }
}

void wxImageViewer::ClearAnnotations() {
  KMAnnotationTexts& texts = AnnotationTexts();
  for (int k = 0; k < ViewerAnnotationCount; ++k) {
    if (wxTextCtrl* box = annotationBoxes[size_t(k)]) {
      box->SetValue(wxString());
      box->Hide();
    }
    texts[size_t(k)].clear();
    annotations[size_t(k)].text.clear();
    annotations[size_t(k)].shown = false;
  }
  annotationCount = 0;
  annotationMode = false;
}

// Moves records with text to the front in their order and frees the rest, so that taps can open
// boxes again. It judges by the records, not the boxes: text typed since the last
// CommitAnnotations counts as empty and is erased, so commit first. While a box is still unused
// there is nothing to do.
void wxImageViewer::PackAnnotations() {
  if (annotationCount < ViewerAnnotationCount) return;
  std::vector<size_t> order, emptied;
  for (size_t k = 0; k < annotations.size(); ++k) {
    (annotations[k].text.empty() ? emptied : order).push_back(k);
  }
  const int kept = int(order.size());
  order.insert(order.end(), emptied.begin(), emptied.end());
  // Copies, because the loop overwrites entries it still has to read. For texts "a", "" and "c"
  // the order is 0, 2, 1 and two are kept; each box moves with its record, so the pairs stay
  // intact.
  const auto records = annotations;
  const auto boxes = annotationBoxes;
  for (size_t k = 0; k < order.size(); ++k) {
    annotations[k] = records[order[k]];
    annotationBoxes[k] = boxes[order[k]];
    if (int(k) < kept) continue;
    annotations[k].shown = false;
    if (wxTextCtrl* box = annotationBoxes[k]) {
      // Unlike SetValue, ChangeValue sends no text event.
      box->ChangeValue(wxString());
      box->Hide();
    }
  }
  annotationCount = kept;
}

}  // namespace km
