/*
 * Keeps shared values in function-local statics, each built once by its first caller even when
 * threads race. The folder paths and image name are returned as writable references, so a change
 * reaches every later caller.
 */
#include "KMGlobals.h"

#include "KMThread.h"

namespace km {

// Deliberately never destroyed: threads that log late in the shutdown still
// find them.
wxString& UsbExportFolder() {
  static wxString* value = new wxString("./storage/usb/Corvo");
  return *value;
}

wxString& UsbVendorFolder() {
  static wxString* value = new wxString("./storage/usb/OKRA");
  return *value;
}

wxString& CorrectionFolder() {
  static wxString* value = new wxString("./correction");
  return *value;
}

const wxString* LightNames() {
  // "Trans-W" stands at both 0 and 8, so a name alone does not identify an index.
  static const wxString* names = new wxString[LightNameCount]{
      "Trans-W", "None",    "EPI-B",   "EPI-G",   "EPI-R",   "Trans-UV",  "EPI-C",
      "EPI-CR",  "Trans-W", "Trans-B", "Trans-G", "Trans-R", "Trans-RGB",
  };
  return names;
}

wxMutex& LogMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex;
  return *mutex;
}

wxMutex& AuxMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex;
  return *mutex;
}

wxString& CurrentImageName() {
  // Starts empty and stays so until a caller assigns through the reference.
  static wxString* value = new wxString;
  return *value;
}

const wxString& SoftwareVersion() {
  static const wxString* value = new wxString("1.1.7");
  return *value;
}

const wxString& FactoryVersion() {
  static const wxString* value = new wxString("1.0.0.7");
  return *value;
}

}  // namespace km
