// One cycle of the EMI stress test on the devices, after its full-size
// lens-corrected capture: every lens motor, the filter wheel and the light
// one step on (KMFactoryCycle.h), and the frame saved as "emi.tif" into the
// data folder and onto each removable drive that mounts.
#pragma once

#include "image/image.h"

namespace km {

// The test image's name in each place it is written to.
constexpr const char EmiImageName[] = "emi.tif";
// The removable drives' mount point.
constexpr const char EmiDriveFolder[] = "./storage/usb";

// The wanted and the driven lens positions, the filter and the light one
// step on (the IO-board thread turns the wheel and switches the light).
// The moves' results are not read.
void AdvanceEmiCycle();
// "emi.tif" into the data folder, then onto the drive MountUsb mounts and
// onto drives 1 and 2, each unmounted after its save; a drive that does not
// mount is skipped.
void SaveEmiImage(const wxImage& image);

}  // namespace km
