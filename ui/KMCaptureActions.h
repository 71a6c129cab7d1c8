// The capture screen's capture tools: Save, Print, the correction-table runs
// (Correction, Dark Image, Flat Field, Distortion), the lens, filter and
// preset dialogs (Iris, Zoom, Focus, Filter, Memory), Auto Exposure and the
// MTF switch. The screen's button handler hands every click here first.
#pragma once

#include <wx/object.h>

namespace km {

class KMPanelCapture;

// Carries out the action of the clicked control when it is one of the
// buttons above; false for any other control.
bool RunCaptureAction(KMPanelCapture& screen, const wxObject* control);

namespace CaptureActions {

// The texts the actions show.
extern const char* const CorrectionQuestion;
extern const char* const DarkImageQuestion;
extern const char* const ChartQuestion;
extern const char* const TablesDone;
extern const char* const InsertUsbNotice;
extern const char* const SaveFailNotice;
extern const char* const NoPrinterNotice;
extern const char* const CaptureFailNotice;
// The wait on each exposure level of a correction-table run before its
// capture, for the camera to take the exposure.
constexpr uint32_t LevelSettleMs = 2000;

void Save(KMPanelCapture& screen);
void Print(KMPanelCapture& screen);
// Correction (correction true, also writes the serial check file) and Dark
// Image: the dark tables of the 24 exposure levels.
void DarkTables(KMPanelCapture& screen, bool correction);
void FlatField(KMPanelCapture& screen);
void Distortion(KMPanelCapture& screen);
void AutoExposure(KMPanelCapture& screen);
void Mtf(KMPanelCapture& screen);
void Filter(KMPanelCapture& screen);
void Memory(KMPanelCapture& screen);
void Iris(KMPanelCapture& screen);
void Zoom(KMPanelCapture& screen);
void Focus(KMPanelCapture& screen);

}  // namespace CaptureActions

}  // namespace km
