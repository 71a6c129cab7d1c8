// What the rest of the program uses of the lens-distortion engines and of
// mono images: starting and releasing both engines with the sensor
// geometry, correcting a frame in place with the table of its zoom step,
// mapping a one-channel image for display between a black and a white
// level, and scoring the sharpness of a region for focusing.
#pragma once

#include "image/image.h"

namespace km {

// Folder of the lens-distortion tables.
extern const char* const LensTableFolder;  // "./storage/ldc"

// Starts the correction engine, then the calibration engine, each once per
// run; ReleaseLensCorrection releases both.
void InitLensCorrection();
void ReleaseLensCorrection();
// Corrects a one-channel frame in place with the table of the zoom index
// (interpolation threshold 1, cut-out on): 0, or 108 without a table (the
// frame unchanged). A frame that is not one channel is refused with 1005
// and left unchanged; an image without data gives 1002.
int ApplyLensCorrection(wxImage& image, int zoom);

void FactoryLdcCalibrationInit();
void FactoryLdcCalibrationRelease();
int FactoryLdcCorrectionInit();
void FactoryLdcCorrectionRelease();
int FactoryLdcApply(wxImage& image, int zoom);
bool LensCalibrationReady();
bool LensCorrectionReady();

// destination = the one-channel source mapped between the black level lo
// and the white level hi (fractions of full scale): one channel of the
// source's depth (Gray) or three (Rgb); with markSaturated, samples at full
// scale become yellow. False, destination untouched, for a source that is
// not one channel.
bool MapMonoToGray(const wxImage& source, wxImage& destination, bool invert, float lo, float hi);
bool MapMonoToRgb(const wxImage& source, wxImage& destination, bool invert, bool markSaturated,
                  float lo, float hi);
// The display rendering of a one-channel 16-bit source in one pass: three
// channels of 8 bits holding the high bytes of MapMonoToRgb's samples, the
// same image that MapMonoToRgb followed by an 8-bit resample to the same
// size gives. False, destination untouched, for any other source.
bool MapMonoToRgbHighBytes(const wxImage& source, wxImage& destination, bool invert,
                           bool markSaturated, float lo, float hi);

// About 100 times the mean largest-neighbour difference of the strongest
// 2 % of edge pixels of the rectangle (clipped to one pixel inside the
// image) of an 8-bit image; -1 for any other image.
float SharpnessScore(const wxImage& image, int left, int top, int width, int height);

}  // namespace km
