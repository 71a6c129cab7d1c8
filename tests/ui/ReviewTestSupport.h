// What the review screen's tests share: a library of captures written into
// the test's data folder (the reduced copy, the capture and the record file
// of each), scanned as at start-up; the review screen on a shown frame of
// its own; the display rendering the screen must show; the shared zoom and
// annotation values put back afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "KMGuiTestSupport.h"
#include "KMTestSupport.h"
#include "data/KMCaptureRecord.h"
#include "image/image.h"
#include "ui/KMPanelImage.h"

namespace km {
namespace test {

// The shared zoom, annotation and display values the screen changes, put
// back between tests.
void ResetReviewValues();

// One capture of the test library.
struct ReviewCapture {
  uint16_t number = 1;
  bool ctauto = false;
  float ctmin = 0.0f;
  float ctmax = 1.0f;
  bool invert = false;
  int exptime = 11;
  const char* name = nullptr;  // the stem and "H" when null
  int seed = 0;                // varies the reduced copy's pattern
  bool reducedCopy = true;     // write "c.tif"
};

// The reduced copy of a capture: 712 x 500 at 16 bits, a ramp from 0 to
// full scale with a pattern of the seed, full scale at (0, 0).
wxImage ReducedCopy(int seed);
// A record of 2024-05-06 07:08:09 with that number of the day.
KMCaptureRecord TestRecord(int number);
// Writes the files of the captures (all of 2024-05-06) and scans the data
// folder: newest (highest number) first in the library.
void WriteLibrary(const std::vector<ReviewCapture>& captures);
std::string StemOf(int number);  // "./storage/sd/data/20240506NNN"
// The record file of a capture as it is on disk now.
KMCaptureRecord ReadRecord(int number);
// The rendering of the reduced copy the screen must show: the mono map into
// 16-bit colour, then the 8-bit resample to the same size.
wxImage ExpectedDisplay(const wxImage& reduced, bool invert, bool saturation, float lower,
                        float upper);
// Index of the first sample where two images differ by more than the
// tolerance; -1 when they are alike (same size and format).
int64_t FirstDifference(const wxImage& a, const wxImage& b, int tolerance = 0);
// Mean absolute difference of the samples of two images of one size and
// format (a large number otherwise).
double MeanDifference(const wxImage& a, const wxImage& b);
// A copy of what a viewer holds.
wxImage ViewerImage(wxImageViewer& viewer);

// The review screen alone on a frame, in the test's working folder.
class ReviewTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Builds the screen on its frame (shown, not yet entered).
  void BuildScreen();
  // Shows the screen and enters it, as the panel switch does.
  void Enter();
  void Leave();
  // A click of the screen's control, as the control posts it.
  void Click(wxWindow* control);
  // The screen's timer once.
  void Tick();
  // Waits until the render thread rendered a pass anew after now.
  bool WaitForPass(int timeoutMs = 3000);

  wxFrame* frame = nullptr;
  KMPanelImage* screen = nullptr;
};

}  // namespace test
}  // namespace km
