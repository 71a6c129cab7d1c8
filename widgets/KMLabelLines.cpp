/*
 * Splits a label into lines, measures them, places them and draws them. The lines, their sizes and
 * their positions are parallel lists: entry i of each belongs to the same line, so sizes and
 * positions must be worked out again when the lines change.
 */
#include "widgets/KMLabelLines.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/tokenzr.h>

namespace km {

wxArrayString SplitLabel(const wxString& label) {
  return wxStringTokenize(label, "\n", wxTOKEN_STRTOK);
}

wxSize BlockSize(const std::vector<wxSize>& lineSizes) {
  wxSize total(0, 0);
  for (const wxSize& size : lineSizes) {
    total.x = std::max(total.x, size.x);
    total.y += size.y;
  }
  return total;
}

wxSize MeasureLines(wxDC& dc, const wxArrayString& lines) { return BlockSize(LineSizes(dc, lines)); }

wxSize MeasureLines(const wxFont& font, const wxArrayString& lines) {
  if (lines.empty()) return wxSize(0, 0);
  // A memory context needs a bitmap selected before it can measure text; the bitmap's size does
  // not limit the extents.
  wxBitmap bitmap(100, 100);
  wxMemoryDC dc(bitmap);
  dc.SetFont(font);
  return MeasureLines(dc, lines);
}

std::vector<wxSize> LineSizes(wxDC& dc, const wxArrayString& lines) {
  std::vector<wxSize> sizes;
  sizes.reserve(lines.size());
  for (const wxString& line : lines) {
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(line, &w, &h);
    sizes.emplace_back(w, h);
  }
  return sizes;
}

std::vector<wxPoint> PlaceLines(const std::vector<wxSize>& lineSizes, int width, int firstY,
                                LineAlign align, int fixedX) {
  int widest = 0;
  for (const wxSize& size : lineSizes) widest = std::max(widest, size.x);
  std::vector<wxPoint> places;
  places.reserve(lineSizes.size());
  int y = firstY;
  for (const wxSize& size : lineSizes) {
    int x = fixedX;
    if (align == LineAlign::CentreEachLine) x = CentreStart(width, size.x);
    if (align == LineAlign::CentreBlock) x = CentreStart(width, widest);
    places.emplace_back(x, y);
    y += size.y;
  }
  return places;
}

void DrawLines(wxDC& dc, const wxArrayString& lines, const std::vector<wxPoint>& places) {
  // Stops at the shorter list, so lists of different length are never read past their end.
  for (size_t i = 0; i < lines.size() && i < places.size(); ++i) {
    dc.DrawText(lines[i], places[i]);
  }
}

}  // namespace km
