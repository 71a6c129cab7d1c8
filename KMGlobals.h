// Program-wide values of the core: folder paths, the light-source names, the
// log lock, version texts and the name of the image on display. Each is built
// on first use and lives until the process ends (no thread outlives them).
#pragma once

#include <wx/string.h>
#include <wx/thread.h>

namespace km {

wxString& UsbExportFolder();   // "./storage/usb/Corvo"
wxString& UsbVendorFolder();   // "./storage/usb/OKRA"
// "./correction"; start-up appends "/" and the IO board's serial once.
wxString& CorrectionFolder();
// Light-source names by index 0 to 12.
constexpr int LightNameCount = 13;
const wxString* LightNames();
wxMutex& LogMutex();           // recursive; serialises WriteLog
wxMutex& AuxMutex();           // recursive
wxString& CurrentImageName();  // "%04d%02d%02d%03dc" of the image on review
const wxString& SoftwareVersion();  // "1.1.7"
const wxString& FactoryVersion();   // "1.0.0.7"

}  // namespace km
