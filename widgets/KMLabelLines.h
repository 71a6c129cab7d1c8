// Labels of the kit's controls: split at line feeds, measured once when the
// label or the font changes, and laid out by integer halves truncated toward
// zero.
#pragma once

#include <vector>

#include <wx/arrstr.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

namespace km {

// The label's lines at line feeds; empty pieces (a leading, trailing or
// doubled line feed) are dropped, so a label of line feeds has no lines.
wxArrayString SplitLabel(const wxString& label);

// Width of the widest line and the sum of the line heights, measured with
// the font in a memory drawing context on a 100 x 100 bitmap of the
// screen's depth; 0 x 0 for no lines.
wxSize MeasureLines(const wxFont& font, const wxArrayString& lines);

// The same on a drawing context that already has its font.
wxSize MeasureLines(wxDC& dc, const wxArrayString& lines);

// Widest of the sizes and the sum of their heights.
wxSize BlockSize(const std::vector<wxSize>& lineSizes);

// The start of a length centred in another: (outer - inner) / 2, truncated
// toward zero, so content larger than its room starts at a negative
// coordinate.
inline int CentreStart(int outer, int inner) { return (outer - inner) / 2; }

// The position of each line of a block of lines: the first at firstY, each
// next one lower by the height of the line before it; x per line as the
// alignment gives it.
enum class LineAlign {
  CentreEachLine,  // each line at (width - its own width) / 2
  CentreBlock,     // every line at (width - widest line) / 2
  Fixed,           // every line at the given x
};
std::vector<wxPoint> PlaceLines(const std::vector<wxSize>& lineSizes, int width, int firstY,
                                LineAlign align, int fixedX = 0);

// The sizes of the lines as the drawing context measures them.
std::vector<wxSize> LineSizes(wxDC& dc, const wxArrayString& lines);

// Draws each line at its place.
void DrawLines(wxDC& dc, const wxArrayString& lines, const std::vector<wxPoint>& places);

}  // namespace km
