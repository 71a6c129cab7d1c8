// One cycle of the EMI stress test on the devices: a full-size
// lens-corrected capture, every lens motor, the filter wheel and the light
// one step on (KMFactoryCycle.h), and the frame saved as "emi.tif" into the
// data folder and onto each removable drive that mounts.
#pragma once

#include "image/image.h"

namespace km {

// The test image's name in each place it is written to.
constexpr const char EmiImageName[] = "emi.tif";
// The removable drives' mount point.
constexpr const char EmiDriveFolder[] = "./storage/usb";

// The capture into the image (mode 0, lens correction on, no resize), the
// wanted and the driven lens positions, filter and light one step on, then
// SaveEmiImage. Failures of the capture, the moves and the saves are not
// reported: the next cycle goes on.
void RunEmiCycle(wxImage& capture);
// "emi.tif" into the data folder, then onto the drive MountUsb mounts and
// onto drives 1 and 2, each unmounted after its save; a drive that does not
// mount is skipped.
void SaveEmiImage(const wxImage& image);

}  // namespace km
