// The correction front: the one entry into the correction flow that the
// rest of the system uses, the capture screen's shortcut into it, and the
// start-up check that ties the correction tables to this board.
#pragma once

#include <functional>

#include <wx/string.h>

#include "image/image.h"
#include "imageprocess/ImageProcessAlgo.h"

namespace km {

// Runs the selected correction steps on a copy of the source and stores the
// result in the output (which may be the source). True when every selected
// step succeeded; the output holds the flow's image in every case.
bool ImageCorrectionRun(const wxImage& source, wxImage& output, ProcessFlowMode mode,
                        CaptureInfo info);

// The capture screen's and the live views' entry: dark subtraction and noise
// reduction when correct is set (a plain copy otherwise), with the tables of
// the wanted exposure level g_iExposureLevel.
bool RunImageCorrection(const wxImage& source, wxImage& output, bool correct);

// Texts the start-up check hands to its notice (the main frame shows them
// in a message box captioned "Message", OK button, centred).
extern const char* const SerialMissingNotice;
extern const char* const CorrectionMissingNotice;
using CorrectionNotice = std::function<void(const wxString& text)>;

// Start-up check, once in the main frame's constructor: CorrectionFolder
// becomes itself, "/" and the IO board's serial (reduced to one safe path
// component) and that folder is created; then "./correction/SerialNo.txt"
// is compared with the serial. True when the tables of this board are
// missing (no such file, or another serial in it). Notices are given only
// while a camera is open.
bool CheckCorrectionTable(const CorrectionNotice& notice = CorrectionNotice());

// The serial check file the capture screen's Correction action writes.
extern const char* const SerialCheckPath;

}  // namespace km
