// Printing: an image fitted into the print page with up to three blocks of
// text stamped on it, kept as the one print image of the system, saved as
// "print.tif" in the working folder and handed to the printer hook. Prints
// are at least PrintIntervalMs apart (the screens ask IsPrintReady).
//
// The page is PrintPageWidth wide with the source's proportions, or
// PrintPageMaxHeight high when that would be higher. Without text it keeps
// the source's channels at 8 bits; with text it is grey at 8 bits: the text
// is drawn black on white in a 25-point font, top-left from (25, 25), the
// bottom blocks ending 60 pixels above the lower edge, the right one 25
// pixels before the right edge. The text is drawn through the toolkit on
// the main thread; a composition on another thread hands the drawing over
// and waits for it (at most PrintDrawWaitMs).
//
// PrintMutex guards the print image, its canvas and the last print's time;
// it is taken alone and never held while the drawing is handed over.
#pragma once

#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdint>

#include "image/image.h"

namespace km {

constexpr int PrintPageWidth = 1280;
constexpr int PrintPageMaxHeight = 960;
constexpr int PrintFontPoints = 25;
// The text blocks' distance from the left, top and right edge, and from the
// lower edge.
constexpr int PrintTextMargin = 25;
constexpr int PrintTextBottomMargin = 60;
constexpr uint32_t PrintIntervalMs = 5000;
constexpr uint32_t PrintDrawWaitMs = 10000;
constexpr const char* PrintFileName = "print.tif";

// The last composed page, and the 3-channel copy its text was drawn on (both
// built on first use, never destroyed). Use them under PrintMutex.
wxImage& PrintImage();
wxImage& PrintCanvas();
wxMutex& PrintMutex();
// GetTickMs of the last print; 0 until the first.
extern std::atomic<uint32_t> g_iLastPrintTick;

namespace KMHwIF {

// Builds the print image from the source and the three texts (lines split
// at "\n", empty lines dropped). False, with the print image unchanged, when
// the printer is not ready, the source has no pixels, the page would have a
// side of 0, or the text could not be drawn.
bool ComposePrintImage(const wxImage& source, const wxString& bottomLeft, const wxString& bottomRight,
                       const wxString& topLeft);
// Saves the print image as "print.tif" in the working folder; false (and a
// log line) when there is none or the save failed. The save is one step:
// the print dialog's progress is not advanced.
bool SavePrintImage(float* progress);
// Stamps the time of the print and hands the print image to the printer
// hook, whose result it returns. There is no printer behind the hook: a
// print ends with "print.tif".
bool Print();
// True before the first print and once more than PrintIntervalMs have
// passed since the last.
bool IsPrintReady();

}  // namespace KMHwIF

}  // namespace km
